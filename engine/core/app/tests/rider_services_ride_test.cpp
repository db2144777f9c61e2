// Rides of the sample courses through the engine's start and frames, with the
// engine's own services to its riders: an interval course's warm-up and repeats, a
// speed skater on the machine's reading, a first-person ride, the own multiplayer
// slot, the forward-collision switch and the riders' physics step.

#include "engine/core/app/tests/course_ride_fixture.h"
#include "engine/core/form/engine_mp_services.h"
#include "engine/core/form/engine_world_services.h"
#include "engine/mp/client_peer.h"
#include "engine/mp/mp_exports.h"
#include "engine/mp/mp_manager.h"
#include "engine/mp/tests/fake_mp_engine.h"
#include "engine/riders/bike_services.h"
#include "engine/world/ei_terrain.h"
#include "online/core/endpoints.h"
#include "platform/ini/ini.h"
#include "platform/physics/body.h"
#include "platform/physics/shape.h"
#include "platform/physics/world.h"
#include "platform/scene/atomic.h"
#include "tools/coursegen/catalogue_writer.h"
#include "tools/coursegen/interval_course.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

namespace mv2::core::testing {
namespace {

using mv2::testing::recordingEquipment;

// Frames of 100 ms: the rendering of every frame makes these rides slow.
constexpr uint64_t kFrameMs = 100;
constexpr uint64_t kCountdownMs = 5000;

class RiderServicesRide : public CourseRideTest {
protected:
    RiderServicesRide() { frameMs = kFrameMs; }
    // The ride of the sample course of the sport; `courseSettings` changes the rider's
    // course settings.
    void prepare(int sport, const std::function<void(_CourseDataStruct&)>& courseSettings = {}) {
        prepareRide(sport);
        if (courseSettings) {
            MV2Game& e = *MV2Game::Instance();
            e.ReadRegistryCourseData(nullptr);
            e.ReadRegistryCharacterData();
            courseSettings(*e.CourseData);
            e.WriteRegistryCourseData(true);
        }
        recordingEquipment().keepOnly = {"MovantrisComStop"};
    }
    bool start() {
        if (MV2EngineStart(host, nullptr, nullptr, 0) != 0 || !form() || !ownBike()) return false;
        frames(kCountdownMs);
        return engine()->FrameTimer && engine()->FrameTimer->running;
    }
    _GameStruct& game() { return *engine()->GameData; }
    float offTheLine() {
        const scene::V3d at = vehicleAt(), expected = groundAtLapDistance();
        return std::hypot(at.x - expected.x, at.z - expected.z);
    }
};

// One warm-up lap of the road loop, then two repeats of the smaller loop: the rider
// moves onto the repeat line once it has ridden the warm-up, counts its laps by the
// repeat's length, finishes after the second repeat and cools down on the warm-up line.
TEST_F(RiderServicesRide, AnIntervalCourseRidesTheWarmupThenItsRepeatsAndCountsThemByTheirLength) {
    prepare(0, [](_CourseDataStruct& c) {
        c.WarmupLaps = 1;
        c.Reps = 2;
        c.Laps = 0;
    });
    const mv2::coursegen::IntervalCourse interval = mv2::coursegen::writeIntervalCourse(root.path(), course.courseId);
    ASSERT_TRUE(interval.ok);
    recordingEquipment().speed = 400;  // 587 ft a second: the laps go by in seconds
    ASSERT_TRUE(start());
    EIBike& bike = *ownBike();
    ASSERT_TRUE(game().HasWarmupAndRep && game().WarmupSpline && game().RepSpline);
    const float W = interval.warmupLength, R = interval.repLength;
    EXPECT_NEAR(game().WarmupLength, W, 0.01f);
    EXPECT_NEAR(game().RepLength, R, 0.01f);
    EXPECT_TRUE(bike.onWarmup);
    EXPECT_EQ(bike.spline, game().WarmupSpline.get());
    EXPECT_FLOAT_EQ(game().Length, game().WarmupLength);

    ASSERT_TRUE(framesUntil(10000, [&] { return bike.onRepeat; })) << "at " << bike.courseDistance << " ft";
    EXPECT_GT(bike.courseDistance, W);
    EXPECT_FALSE(bike.onWarmup);
    EXPECT_EQ(bike.spline, game().RepSpline.get());
    EXPECT_EQ(bike.lap, 1);
    EXPECT_NEAR(bike.lapDistance, bike.courseDistance - W, 0.5f) << "the repeat starts where the warm-up ended";

    frames(kFrameMs);
    EXPECT_FLOAT_EQ(game().Length, game().RepLength) << "the course is the repeat's from the next frame on";
    EXPECT_LT(offTheLine(), 1.0f) << "the vehicle rides the repeat line";
    ASSERT_TRUE(framesUntil(10000, [&] { return bike.lap == 2; }));
    EXPECT_GT(bike.courseDistance - W, R) << "a lap of the repeat is its own length";
    EXPECT_LT(bike.courseDistance - W, R + 60) << "within a frame of it";
    EXPECT_EQ(bike.finishTime, 0);
    EXPECT_LT(offTheLine(), 1.0f);

    ASSERT_TRUE(framesUntil(10000, [&] { return bike.finishTime > 0; }));
    EXPECT_EQ(bike.lap, 3) << "finished after the second repeat";
    EXPECT_GT(bike.courseDistance - W, 2 * R);
    frames(kFrameMs);
    EXPECT_EQ(bike.spline, game().WarmupSpline.get()) << "the cool-down rides the warm-up line";
    EXPECT_FLOAT_EQ(game().Length, game().WarmupLength);
}

// A speed skater on a skating course takes its strokes while the machine says it
// skates, and stops stroking once the machine says 0 while its speed coasts down.
TEST_F(RiderServicesRide, ASpeedSkaterStrokesThroughItsClipsOnTheMachinesReading) {
    prepare(1);
    // The sample run course made a skating oval, skated by the runners' models.
    const std::filesystem::path catalogue = root.path() / "Courses.txt";
    const ini::IniFile ini = ini::IniFile::load(catalogue);
    mv2::coursegen::IniSection skaters{"CharStyle0102", {}};
    for (const std::string& key : ini.keys("CharStyle0100"))
        skaters.second.push_back({key, *ini.find("CharStyle0100", key)});
    ASSERT_FALSE(skaters.second.empty());
    ASSERT_TRUE(mv2::coursegen::mergeIniSections(catalogue, {skaters}, {course.courseId, {{"CharStyle", "102"}}}));

    recordingEquipment().speed = 15;
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_NE(ownBike(), nullptr);
    EIBike& skater = *ownBike();
    ASSERT_EQ(skater.vehicleKind, VehicleKind::SpeedSkater);
    // It takes its first strokes at the start line already (the machine says it
    // skates), and strokes on along the straight once the race runs.
    std::set<int> clips;
    const auto racing = [&] { return engine()->FrameTimer && engine()->FrameTimer->running; };
    ASSERT_TRUE(framesUntil(kCountdownMs + 20000,
                            [&] {
                                clips.insert(skater.animIndex);
                                return racing() && skater.animIndex == 6;
                            }))
        << "clip " << skater.animIndex;
    EXPECT_FLOAT_EQ(engine()->SkateReading, 15);
    for (int clip : {1, 2, 3, 4, 5}) EXPECT_TRUE(clips.count(clip)) << "clip " << clip << " was skated";
    EXPECT_GT(skater.rideDistance, 50);

    recordingEquipment().speed = 0;
    clips.clear();
    ASSERT_TRUE(framesUntil(5000,
                            [&] {
                                clips.insert(skater.animIndex);
                                return skater.animIndex == 12;
                            }))
        << "clip " << skater.animIndex;
    EXPECT_TRUE(clips.count(10)) << "the last stroke";
    EXPECT_GT(skater.speed, 0) << "it stands upright while it coasts";
}

// In the first-person view the frame update leaves the clips to the handlebars'
// placing: the rider pedals, the handlebars' clip runs, and the drinking key is served.
TEST_F(RiderServicesRide, AFirstPersonRidePedalsAndMovesTheHandlebars) {
    prepare(0, [](_CourseDataStruct& c) { c.POV = 0; });
    recordingEquipment().speed = 20;
    ASSERT_TRUE(start());
    EIBike& bike = *ownBike();
    ASSERT_TRUE(bike.handlebarsClump && bike.handlebarsHierarchy) << "the road bike's own rider has handlebars";
    ASSERT_EQ(bike.cameraMode, 0);
    ASSERT_TRUE(framesUntil(3000, [&] { return bike.animIndex == 2; })) << "clip " << bike.animIndex;

    const float bars = bike.handlebarsHierarchy->currentTime(), clip = bike.vehicleHierarchy->currentTime();
    frames(3 * kFrameMs);
    EXPECT_NE(bike.handlebarsHierarchy->currentTime(), bars) << "the handlebars' clip runs";
    EXPECT_NE(bike.vehicleHierarchy->currentTime(), clip) << "the bike's clip runs";
    const scene::Matrix& camera = EngineImplementation::GetInstance()->camera->GetRwCamera()->frame()->ltm();
    const scene::V3d expected = camera.pos + camera.at * 2 - camera.up * 0.5f;
    EXPECT_LT(scene::length(bike.handlebarsClump->frame()->ltm().pos - expected), 0.01f)
        << "2 ft ahead of the camera and half a foot down";

    form()->drinkRequest = true;
    EXPECT_TRUE(framesUntil(5000, [&] { return bike.animIndex == 8; })) << "clip " << bike.animIndex;
    EXPECT_FALSE(form()->drinkRequest);
}

// The X key switches the walls ahead off and on for the riders, and the heads-up
// display shows the switch.
TEST_F(RiderServicesRide, TheXKeySwitchesForwardCollisionsForTheRidersAndTheDisplay) {
    prepare(0);
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_NE(form(), nullptr);
    EXPECT_TRUE(EIBikeServices::Get().ForwardCollisions());
    form()->OnKeyUp('X', static_cast<int32_t>(0xC0000001u));
    frames(kFrameMs);
    EXPECT_FALSE(EIBikeServices::Get().ForwardCollisions());
    EXPECT_FALSE(MV2EngineWorldServices::Instance().HudFrame().forwardCollisions);
    form()->OnKeyUp('X', static_cast<int32_t>(0xC0000001u));
    frames(kFrameMs);
    EXPECT_TRUE(EIBikeServices::Get().ForwardCollisions());
    EXPECT_TRUE(MV2EngineWorldServices::Instance().HudFrame().forwardCollisions);
}

// After the riders' physics of a frame the course's physics world steps once more by
// 0.01 s: a body let go there falls for that long.
TEST_F(RiderServicesRide, TheRidersPhysicsStepTheCoursesWorldByOneHundredthOfASecond) {
    prepare(0);
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_NE(ownBike(), nullptr);
    physics::World* world = engine()->Terrain ? engine()->Terrain->GetPhysicsWorld() : nullptr;
    ASSERT_NE(world, nullptr);
    physics::Matrix at;
    at.pos = vehicleAt() + scene::V3d{0, 50, 0};
    physics::Body* ball = world->createBody(physics::Shape::sphere(1, 1, 1), at);
    ASSERT_NE(ball, nullptr);
    ball->setMassMatrix(1, 0.4f, 0.4f, 0.4f);
    engine()->InitiateBikePhysics();
    EXPECT_NEAR(ball->velocity().y, -physics::World::kGravity * 0.01f, 0.01f);
    world->destroyBody(ball);
}

// The own slot of a multiplayer race, as the manager tells it, is drawn half
// transparent: this engine joins a host on loopback and loads the course for the race.
class OwnMultiplayerSlot : public RiderServicesRide {
protected:
    OwnMultiplayerSlot() {
        online::OnlineEndpoints e = online::OnlineDefaultEndpoints();
        e.masterHost = "127.0.0.1";
        e.masterPort = 9;  // nothing listens
        online::OnlineSetEndpoints(e);
    }
    ~OwnMultiplayerSlot() override {
        MV2EngineMPEnd();
        mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &engineClock());
        online::OnlineResetEndpoints();
    }
    // Runs both managers' passes until the condition holds (bounded in real time).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            hostManager->ProcessPackets();
            if (mv2::mp::MV2MPManager* mine = mv2::mp::MV2MPManager::Instance()) mine->ProcessPackets();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    mv2::mp::MPEndpoints loopback() const {
        mv2::mp::MPEndpoints e;
        e.bindAddress = "127.0.0.1";
        e.anyClientPort = true;
        e.broadcastAddress = "127.0.0.1";
        return e;
    }
    mv2::mp::testing::FakeMPEngine hostEngine;
    std::unique_ptr<mv2::mp::MV2MPManager> hostManager;
};

TEST_F(OwnMultiplayerSlot, IsDrawnHalfTransparent) {
    prepare(0);
    hostEngine.global.GSGameName = "Loopback race";
    hostEngine.global.GSHostPort = 0;  // any free port
    hostManager = std::make_unique<mv2::mp::MV2MPManager>(hostEngine, clock, loopback());
    ASSERT_TRUE(hostManager->Start(true, false, nullptr, 0, 0, false));
    storeSettings([&](MV2Game& e) {
        e.GlobalData->GSHostIP = "127.0.0.1";
        e.GlobalData->GSHostPort = hostEngine.global.GSHostPort;
        e.GlobalData->GSPlayerName = "Ann";
    });
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &clock, loopback());
    ASSERT_TRUE(MV2EngineMPStartHost(false, true, "", 0, 0));
    mv2::mp::MV2MPManager* mine = mv2::mp::MV2MPManager::Instance();
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return mine->MySlot() >= 0; })) << "the host took this engine in";
    const int slot = mine->MySlot();

    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_EQ(engine()->GameData->OwnSlot, slot);
    EIBike* own = MV2Game::GetBike(slot);
    ASSERT_TRUE(own && own->vehicleClump && own->riderClump);
    EXPECT_TRUE(EIBikeServices::Get().IsMyMultiplayerSlot(slot));
    EXPECT_FALSE(EIBikeServices::Get().IsMyMultiplayerSlot(slot + 1));
    const mv2::mp::MV2ClientPeer* peer = mine->ClientPeer(0);
    ASSERT_NE(peer, nullptr);
    const int ping = peer->GetAveragePing(peer->GetHostAddress());
    ASSERT_GT(ping, 0);
    EXPECT_EQ(EIBikeServices::Get().NetworkHalfPingMs(), ping / 2) << "half the own client's round trip";
    for (const scene::Clump* model : {own->vehicleClump.get(), own->riderClump.get()}) {
        for (const auto& atomic : model->atomics()) {
            ASSERT_TRUE(atomic->geometry());
            EXPECT_TRUE(atomic->geometry()->flags & scene::geometry_flag::ModulateMaterialColor);
            for (const auto& material : atomic->geometry()->materials) {
                ASSERT_TRUE(material);
                EXPECT_EQ(material->color.alpha, 127);
            }
        }
    }
}

}  // namespace
}  // namespace mv2::core::testing
