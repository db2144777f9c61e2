/*
 * Checks where the engine aims and places its camera: at a look-ahead point on the spline, behind
 * a bike, about a peloton's frame, or turned by an orbit. A test puts riders into slots, calls the
 * engine object, the form or the camera services, and reads the result from the spline search
 * state or the device's camera. The camera services and the script values are shared by the whole
 * process, so the fixture sets them up before each test and resets them after it. Tests that move
 * the camera must create the device's camera first.
 */
#include "engine/core/course_scripts.h"
#include "engine/core/form/engine_camera_services.h"
#include "engine/core/form/tests/form_fixture.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/peloton.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/hud_lines.h"
#include "engine/world/tests/fake_render_engine.h"
#include "engine/world/tests/world_fixtures.h"

namespace mv2::core::testing {
namespace {

using scene::Frame;
using scene::V3d;

// The engine's riders as the course gives them: real bikes, built without the
// rendering device, standing on a vehicle frame of their own, on the spline and the
// collision world the course world hands them. The device's camera is a real one.
class EngineCameraTest : public FormTest {
protected:
    EngineCameraTest() {
        mv2::world::CameraControlServices::Set(&MV2CameraControlServices::Instance());
        // Script values outlive a test, so an obstacle hold left by an earlier one would otherwise
        // turn the camera here.
        CourseScripts::Instance().values = {};
        // Every 10 ft from z -100 to 90, 30 ft above the floor and ramp of the world.
        std::vector<V3d> points;
        // Point i lies at z = -100 + 10 * i, so point 5 is at -50, point 11 at 10 and point 15 at
        // 50. The expected indexes below follow from this.
        for (int i = 0; i < 20; ++i) points.push_back({0, 30, -100.0f + 10.0f * static_cast<float>(i)});
        spline = scene::Spline::create(scene::SplineType::Open, points);
        // The target lies six points beyond the current one. A target of -1 means that none has
        // been found yet.
        game->GameData->SplineSearchState.lookAheadPoints = 6;
        game->GameData->SplineSearchState.targetPoint = -1;
        game->Bikes = bikes.data();
        withFrameTimer();
    }
    // The services are withdrawn and the count set to zero before the bikes go, so nothing can
    // reach a deleted rider through its slot.
    ~EngineCameraTest() override {
        mv2::world::CameraControlServices::Set(nullptr);
        CourseScripts::Instance().values = {};
        game->GameData->NumBikes = 0;
        riders.clear();
    }

    // A rider in the slot standing at `position` heading +z, on the course's world and spline.
    EIBike& riderIn(int slot, V3d position, bool onWorld = true) {
        // The bike only borrows the world, spline and character, which are declared before
        // `riders` and so outlive it. With `onWorld` false it has no collision world and can give
        // no ground.
        auto bike = std::make_unique<EIBike>(0, BikeControlMode::OwnRider, slot, nullptr, game->GameData.get(),
                                             game->CourseData.get(), &character, 0, false,
                                             onWorld ? world.get() : nullptr, spline.get(), "", nullptr);
        bike->vehicleClump = scene::Clump::create();
        bike->vehicleClump->setFrame(mv2::world::testing::frameAt(position));
        // The slot takes the plain pointer before the move below empties `bike`; moving the owner
        // leaves the object where it is.
        bikes[static_cast<std::size_t>(slot)] = bike.get();
        // The count covers the highest slot filled and never shrinks here. Filling slot 1 alone
        // gives a count of 2 with slot 0 empty.
        game->GameData->NumBikes = std::max(game->GameData->NumBikes, slot + 1);
        riders.push_back(std::move(bike));
        return *riders.back();
    }
    // The render engine is a fake without adapters, but the camera is a real one of 320 by 240. A
    // failed assertion leaves only this helper, not the test that called it.
    void withDeviceCamera() {
        device = std::make_unique<EngineImplementation>(
            std::make_unique<mv2::world::testing::FakeRenderEngine>(std::vector<mv2::world::testing::FakeAdapter>{}));
        device->camera = std::make_unique<EICamera>();
        ASSERT_TRUE(device->camera->Add(320, 240, 0, &lines, 1, true));
    }
    const _GameStruct::SplineSearch& search() const { return game->GameData->SplineSearchState; }

    std::unique_ptr<scene::World> world = mv2::world::testing::floorAndRampWorld();
    std::unique_ptr<scene::Spline> spline;
    _CharacterDataStruct character;
    std::vector<std::unique_ptr<EIBike>> riders;
    HudLines lines;
    std::unique_ptr<EngineImplementation> device;
};

// At z -48 the current point is 5, so the target is point 11 at z 10. The ramp rises 0.2 ft per
// foot there, which puts the ground at 2 ft. The height must come from the collision world, since
// the spline itself runs at 30 ft.
TEST_F(EngineCameraTest, TheCameraTargetRunsAlongTheBikesSplineOntoTheGroundItRidesOn) {
    riderIn(0, {0, 0, -48});
    game->UpdateCurrSplinePosAndCameraTarget(0, 0, 30, -48, true);
    EXPECT_EQ(search().targetPoint, -1) << "without the device's camera nothing moves";

    withDeviceCamera();
    game->UpdateCurrSplinePosAndCameraTarget(0, 0, 30, -48, true);
    EXPECT_EQ(search().currentPoint, 5);
    EXPECT_EQ(search().targetPoint, 11);
    EXPECT_NEAR(search().targetY, 2.0f, 1e-3) << "10 ft up the ramp, not the spline's 30 ft";
    EXPECT_NEAR(search().targetZ, 10.0f, 1e-3);

    // Ten feet further on, the current point becomes 6 and the target point 12 at z 20, where the
    // ramp is 4 ft high.
    game->UpdateCurrSplinePosAndCameraTarget(0, 0, 30, -38, false);
    EXPECT_EQ(search().currentPoint, 6);
    EXPECT_NEAR(search().targetY, 4.0f, 1e-3);

    // A spectator has no rider of its own: the riders' world still gives the ground.
    game->GameData->OwnSlot = -1;
    riders.clear();
    // Clearing the riders leaves old pointers in the slots, so the slots are emptied as well
    // before new bikes go in.
    bikes.fill(nullptr);
    // Slot 0 has no world, so only the rider in slot 1 can give the ground. From z -8 the current
    // point is 9 and the target point 15 at z 50, 10 ft up the ramp.
    riderIn(0, {0, 0, -48}, false);
    riderIn(1, {0, 0, -48});
    game->UpdateCurrSplinePosAndCameraTarget(1, 0, 30, -8, true);
    EXPECT_EQ(search().targetPoint, 15);
    EXPECT_NEAR(search().targetY, 10.0f, 1e-3);
}

TEST_F(EngineCameraTest, TheStaticCameraStandsBehindTheBikeOnTheFrameTimersClock) {
    withDeviceCamera();
    riderIn(0, {0, 0, 500});
    // A negative offset lies behind the bike, which heads along +z: 500 - 20 = 480. The switch
    // time is taken from the frame timer's clock, here 7.5.
    game->GameData->ChaseCam01AtOffset = -20;
    game->FrameTimer->clock = 7.5f;
    game->PositionStaticCamera(0);
    EXPECT_NEAR(device->camera->GetCameraPosition().z, 480.0f, 1e-3) << "20 ft behind the bike";
    EXPECT_EQ(game->GameData->ChaseCamSwitchTime, 7.5f);

    const V3d before = device->camera->GetCameraPosition();
    // Slot 3 is empty, so the camera must not move at all; that is why the positions are compared
    // exactly.
    game->PositionStaticCamera(3);
    EXPECT_EQ(device->camera->GetCameraPosition().z, before.z) << "no rider in the slot";
}

TEST_F(EngineCameraTest, InPelotonModeTheCameraMovesAboutThePelotonsFrameByItsDynamicCamera) {
    withDeviceCamera();
    riderIn(0, {0, 0, 500});
    game->GlobalData->PelotonMode = true;
    // The mode flag alone gives no peloton. The services report one only when the engine object
    // has it.
    EXPECT_EQ(MV2CameraControlServices::Instance().Peloton(), nullptr) << "no formation yet";

    // One move: 5 ft up and 20 ft back of the peloton's camera frame, 10 % further back a second.
    const auto config = root.writeFile("PelotonCameraConfig.xml", R"(<peloton><config productType="bike">
  <dynamic_cameras><camera id="1"><p name="startOffsetY" value="5"/><p name="startOffsetZ" value="-20"/>
    <p name="deltaZ" value="0.1"/><p name="duration" value="60"/></camera></dynamic_cameras>
</config></peloton>)");
    PelotonSetup setup;
    setup.global = game->GlobalData.get();
    setup.cameraConfig = config.string();
    auto peloton = std::make_unique<EIPeloton>(setup);
    // The engine only borrows the peloton here; the pointer is cleared at the end of the test,
    // before the owner deletes it.
    game->Peloton = peloton.get();
    // The frame stands at z 300, away from the rider at 500, so the two possible origins cannot be
    // confused. The start offsets of 5 up and -20 back give (0, 5, 280).
    peloton->GetCameraFrame()->translate({0, 0, 300}, scene::CombineOp::Replace);
    peloton->UpdateDynamicCamera(10, 0);

    game->PositionStaticCamera(0);
    EXPECT_NEAR(length(device->camera->GetCameraPosition() - V3d{0, 5, 280}), 0, 1e-3f)
        << "about the peloton's frame, not 20 ft behind the rider at 500 ft";

    // The hold is set and the camera positioned once before the peloton's time runs from 10 to 12.
    // Without the hold, two seconds at 10 % of 20 ft would carry the camera about 4 ft further
    // back, to about 276.
    device->camera->SetOrbitHeld(true);
    game->PositionStaticCamera(0);
    peloton->UpdateDynamicCamera(10, 0);
    peloton->UpdateDynamicCamera(12, 0);
    game->PositionStaticCamera(0);
    EXPECT_NEAR(device->camera->GetCameraPosition().z, 280, 1e-3f) << "the camera's hold holds the move";
    game->Peloton = nullptr;
}

// The return value says whether the followed rider is the one to watch: true for a riding user
// even without a camera, false for a spectator.
TEST_F(EngineCameraTest, TheTicksCameraWorkTakesTheWindowsOrbitAndTheObstacleHold) {
    riderIn(0, {0, 0, 0});
    EXPECT_TRUE(form->UpdateFollowedRiderCamera(0, false, 6000)) << "no camera: still the followed rider";
    game->GlobalData->GSSpectator = true;
    EXPECT_FALSE(form->UpdateFollowedRiderCamera(0, false, 6000));
    game->GlobalData->GSSpectator = false;

    withDeviceCamera();
    EICamera& camera = *device->camera;
    // The window keeps the orbit flags and the tick hands them to the camera, so setting them on
    // the form must show on the camera after one update.
    form->orbitHeld = true;
    form->orbiting = true;
    EXPECT_TRUE(form->UpdateFollowedRiderCamera(0, false, 6000));
    EXPECT_TRUE(camera.orbitHeld && camera.orbiting);
    form->orbitHeld = form->orbiting = false;

    // The orbit starts only when more than 200 ms have passed since the hold began at 6000: 6200
    // still leaves the camera alone, and 6201 turns it to 300 degrees.
    CourseScripts::Instance().values.obstacleHold = true;
    form->obstacleHoldStart = 6000;
    const struct Case {
        uint64_t now;
        bool orbit;
    } cases[] = {{6000, false}, {6200, false}, {6201, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        // The angle is reset for each case, so a value of 300 can only come from the call under
        // test.
        camera.SetOrbitAngle(0);
        EXPECT_TRUE(form->UpdateFollowedRiderCamera(0, false, c.now));
        EXPECT_EQ(camera.orbitAngle, c.orbit ? 300.0f : 0.0f);
        EXPECT_EQ(camera.orbitHeld, c.orbit);
    }

    game->GlobalData->GSSpectator = true;
    EXPECT_FALSE(form->UpdateFollowedRiderCamera(0, false, 7000)) << "a spectator watches from the course side";
}

// With no bike at all there is no world to ask, so the placement fails and must leave the frame at
// its height of 30.
TEST_F(EngineCameraTest, OnlyTheSlotsOfBikesHaveRidersAndNoBikeGivesNoGround) {
    MV2CameraControlServices& services = MV2CameraControlServices::Instance();
    auto frame = mv2::world::testing::frameAt({0, 30, -50});
    EXPECT_FALSE(services.PlaceFrameOnGround(*frame));
    EXPECT_EQ(frame->matrix().pos.y, 30.0f);

    EIBike& first = riderIn(0, {0, 0, 0});
    // One slot below the range, the first at the count, and two at or past the end of the slot
    // array all give no rider.
    for (int slot : {-1, 1, 32, 40}) EXPECT_EQ(services.Rider(slot), nullptr) << slot;
    EXPECT_EQ(services.Peloton(), nullptr);
    EXPECT_EQ(services.SplineForBike(1), nullptr);
    mv2::world::CameraRider* rider = services.Rider(0);
    ASSERT_NE(rider, nullptr);
    first.crashed = true;
    EXPECT_TRUE(rider->Crashed()) << "the rider is the bike itself";

    riders.clear();
    // The same slot now holds another bike. A service that kept the earlier rider would answer
    // with a deleted object.
    EIBike& second = riderIn(0, {0, 0, 0});
    second.crashed = false;
    ASSERT_NE(services.Rider(0), nullptr);
    EXPECT_FALSE(services.Rider(0)->Crashed()) << "a new bike in the slot is seen as itself";
}

}  // namespace
}  // namespace mv2::core::testing
