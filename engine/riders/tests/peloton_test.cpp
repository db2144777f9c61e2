/*
 * Runs a formation of riders on a clock moved by hand and checks its slots, group speed, swaps and
 * cameras. Riders join in order and take the next slot; each frame advances the clock and the race
 * time together, then Update moves the formation and sets every rider's course distance and side
 * offset from the slot. A rider fast enough starts a swap that takes many frames, so tests go on
 * calling frame until none is pending. The camera tests pass times directly to UpdateDynamicCamera
 * and need no riders.
 */
#include "engine/riders/peloton.h"
#include "engine/core/frame_timer.h"
#include "engine/riders/scene_collision_world.h"
#include "engine/riders/tests/traffic_fixture.h"
#include "testing/fake_clock.h"

#include <fstream>

namespace mv2::riders::testing {
namespace {

// Riders without models in peloton mode; the formation's clock and frame timer are
// the test's.
class Peloton : public ::testing::Test {
protected:
    Peloton() : timer(false, clock) {
        services.global.PelotonMode = true;
        // The same 50 ms by which frame() advances the clock.
        timer.frameDelta = 0.05f;
    }

    // The setup holds plain pointers to the fixture's settings, clock and collision world, so a
    // formation must not outlive the test.
    std::unique_ptr<EIPeloton> make(int passSide, int sport = 0, const std::string& config = {}) {
        PelotonSetup setup;
        setup.sport = sport;
        setup.passSide = passSide;
        setup.global = &services.global;
        setup.clock = &clock;
        setup.cameraConfig = config;
        setup.collisionWorld = collisionWorld.get();
        return std::make_unique<EIPeloton>(setup);
    }
    // A computer rider at a fixed speed, in the next slot of the ride and of the formation.
    EIBike& rider(EIPeloton& peloton, float speed) {
        // The index is the number of bikes made so far. A test that starts a second ride has to
        // clear bikes and services.bikes together, so that numbering starts at 0 again and no old
        // pointer is left.
        const int index = static_cast<int>(bikes.size());
        bikes.push_back(records.make(0, 1, 0, index, BikeControlMode::BySpeed));
        EIBike& bike = *bikes.back();
        bike.SetExternalSpeed(speed);
        services.bikes[static_cast<std::size_t>(index)] = &bike;
        peloton.AddRider(index, &bike);
        return bike;
    }
    void frame(EIPeloton& peloton) {
        clock.advanceMs(50);
        timer.raceTime += timer.frameDelta;
        peloton.Update(&timer);
    }

    mv2::testing::FakeClock clock{1000};
    FrameTimer timer;
    FakeBikeServices services;
    EmptyBikeRecords records;
    ScriptedRandom random;
    std::unique_ptr<scene::World> ground = flatGround(100);
    std::unique_ptr<SceneCollisionWorld> collisionWorld = std::make_unique<SceneCollisionWorld>(*ground);
    std::vector<std::unique_ptr<EIBike>> bikes;
};

TEST_F(Peloton, PassSideChoosesTheLayoutAndTheSportTheSpacing) {
    struct Case {
        const char* what;
        int passSide, sport, slot;
        float back;
        int column, row;
    };
    // On the bike a row is 6 ft and each column off the middle brings a rider 1.8 ft forward: row
    // 4, column -3 gives -24 + 5.4 = -18.6. In sport 1 rows take no length and each column is 4.2
    // ft back, so column 2 gives -8.4. Pass side 0 is one-sided and 1 its mirror; 2 and 5 both
    // give the symmetric layout.
    const Case cases[] = {
        {"one-sided", 0, 0, 4, -10.2f, 1, 2},         {"one-sided", 0, 0, 14, -28.2f, 1, 5},
        {"mirrored", 1, 0, 4, -10.2f, -1, 2},         {"mirrored", 1, 0, 10, -18.6f, -3, 4},
        {"symmetric", 2, 0, 7, -10.2f, -1, 2},        {"symmetric", 5, 0, 13, -18, 0, 3},
        {"one-sided off the bike", 0, 1, 5, 0, 0, 2}, {"one-sided off the bike", 0, 1, 7, -8.4f, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " slot " + std::to_string(c.slot));
        auto peloton = make(c.passSide, c.sport);
        ASSERT_EQ(peloton->Slots().size(), 16u);
        const PelotonSlot& slot = peloton->Slots().at(c.slot);
        EXPECT_NEAR(slot.distanceBack, c.back, 1e-4f);
        EXPECT_EQ(slot.column, c.column);
        EXPECT_EQ(slot.row, c.row);
        EXPECT_EQ(peloton->OneSided(), c.passSide == 0 || c.passSide == 1);
    }
}

TEST_F(Peloton, RidersTakeTheNextSlotAndCloseUpWhenOneLeaves) {
    auto peloton = make(2);
    for (int i = 0; i < 9; ++i) rider(*peloton, 20);
    EXPECT_EQ(peloton->FocusSlot(), 3) << "nine riders: the symmetric layout looks at slot 3";
    EXPECT_FLOAT_EQ(peloton->FocusDistanceOffset(), -6);
    EXPECT_EQ(peloton->GetFocusRiderIndex(), 3);
    EXPECT_FLOAT_EQ(bikes[2]->lateralOffset, -2) << "slot 2 stands one column to the left";
    // Row 1 is 6 ft back and one column brings it 1.8 ft forward, hence -4.2.
    EXPECT_FLOAT_EQ(bikes[2]->lapDistance, -4.2f);

    peloton->RemoveRider(1);
    EXPECT_EQ(peloton->Riders().size(), 8u);
    EXPECT_EQ(peloton->Riders().at(1).bikeIndex, 2) << "the riders behind move up one slot";
    EXPECT_EQ(peloton->Riders().at(7).bikeIndex, 8);
    // The focus depends on the number of riders: with eight left it goes back to the leader.
    EXPECT_EQ(peloton->FocusSlot(), 0);
    EXPECT_EQ(peloton->GetFocusRiderIndex(), 0);

    auto oneSided = make(0);
    // The same bikes join a second formation directly, since rider() would make new ones.
    for (int i = 0; i < 9; ++i) oneSided->AddRider(i, bikes[static_cast<std::size_t>(i)].get());
    EXPECT_EQ(oneSided->FocusSlot(), 1) << "the one-sided layout looks at slot 1";
    // Slot 1 itself stands 4.2 ft back; the focus distance is that of the whole row, 6 ft.
    EXPECT_FLOAT_EQ(oneSided->FocusDistanceOffset(), -6);
}

TEST_F(Peloton, TheGroupRidesAtItsMeanSpeedAndEachRiderAtItsSlot) {
    auto peloton = make(0);
    rider(*peloton, 20);
    rider(*peloton, 20.5f);
    rider(*peloton, 21);
    frame(*peloton);
    EXPECT_NEAR(peloton->GroupSpeed(), 20.5f, 1e-4f);
    // Speeds are in mph and distances in feet: 20.5 x 1.4666667 x 0.05 s is about 1.5 ft. The
    // rider in slot 1 is then at 1.5 - 4.2 = -2.7, still short of the start of the course.
    const float travelled = peloton->GroupSpeed() * 0.05f * 1.4666667f;
    EXPECT_NEAR(peloton->FormationDistance(), travelled, 1e-5f);
    EXPECT_NEAR(bikes[1]->courseDistance, travelled - 4.2f, 1e-4f);
    EXPECT_NEAR(bikes[2]->courseDistance, travelled - 6, 1e-4f);
    EXPECT_FLOAT_EQ(bikes[1]->lateralOffset, 2);
    EXPECT_EQ(bikes[1]->lane, 1);
    EXPECT_TRUE(peloton->PendingSwaps().empty()) << "half a mph faster is not enough";
}

TEST_F(Peloton, ARiderOneMphFasterAndAsFarOnStartsASwap) {
    for (const int passSide : {0, 2}) {
        SCOPED_TRACE(passSide);
        bikes.clear();
        // The table still points to the bikes just destroyed, so it is emptied before the next
        // layout adds its own.
        services.bikes = {};
        auto peloton = make(passSide);
        rider(*peloton, 20);
        rider(*peloton, 21);
        frame(*peloton);
        ASSERT_EQ(peloton->PendingSwaps().size(), 1u);
        EXPECT_EQ(peloton->PendingSwaps().at(0), 1);
        EXPECT_EQ(peloton->Riders().at(0).rowsAhead, 1) << "the leader makes room";
        EXPECT_EQ(peloton->SlotMoves().size(), 2u);
    }
}

// On the bike the formation makes room by rows; in the other sports it has no rows
// (row spacing 0) and the two riders change places all the same.
TEST_F(Peloton, ASwapRunsThroughToTheRidersChangingPlaces) {
    struct Case {
        int sport;
        float besideLeader;  // lateral offset of slot 1
    } cases[] = {{0, 2}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sport " << c.sport);
        bikes.clear();
        services.bikes = {};
        auto peloton = make(0, c.sport);
        EIBike& slow = rider(*peloton, 20);
        EIBike& fast = rider(*peloton, 22);
        frame(*peloton);
        ASSERT_EQ(peloton->PendingSwaps().size(), 1u);
        bool cameAcross = false;
        // The limit of 400 frames, 20 s of riding, makes a swap that never ends fail the test
        // instead of hanging it.
        for (int i = 0; i < 400 && !peloton->PendingSwaps().empty(); ++i) {
            frame(*peloton);
            // Half of the 2 ft offset means that the rider is nearer to the leader's line than to
            // its own. With an offset of 0 there is no way across, so that sport skips the check.
            cameAcross = cameAcross || fast.lateralOffset < c.besideLeader / 2;
        }
        EXPECT_TRUE(peloton->PendingSwaps().empty()) << "the swap finishes";
        EXPECT_TRUE(peloton->SwapLanes().empty());
        if (c.besideLeader > 0) {
            EXPECT_TRUE(cameAcross) << "the rider behind came across";
        }
        EXPECT_EQ(peloton->Riders().at(0).bike, &fast);
        EXPECT_EQ(peloton->Riders().at(1).bike, &slow);
        // The faster rider now has slot 0, right at the formation's distance, and the slower one
        // has slot 1, 4.2 ft behind.
        EXPECT_NEAR(fast.courseDistance, peloton->FormationDistance(), 1e-3f);
        EXPECT_NEAR(slow.courseDistance, peloton->FormationDistance() - 4.2f, 1e-3f);
        EXPECT_FLOAT_EQ(slow.lateralOffset, c.besideLeader);
    }
}

TEST_F(Peloton, TheDemoRegroupsAt16MphThenTheAttackKeySendsTheLastRiderPast) {
    services.global.PelotonDemo = true;
    auto peloton = make(0);
    EIBike& first = rider(*peloton, 15.95f);
    EIBike& last = rider(*peloton, 17);
    peloton->UpdateSpeeds(0.01f);
    // The speed changes by 2 mph per second: 0.01 s adds 0.02. The next 0.1 s would give 16.17, so
    // it stops at 16 and the regrouping ends.
    EXPECT_FLOAT_EQ(first.externalSpeed, 15.97f);
    EXPECT_TRUE(peloton->Regrouping());
    peloton->UpdateSpeeds(0.1f);
    EXPECT_FLOAT_EQ(first.externalSpeed, 16);
    EXPECT_FALSE(peloton->Regrouping());

    last.SetExternalSpeed(16);
    services.global.PelotonRegroup = true;
    peloton->UpdateSpeeds(0.1f);
    // 2 mph above the group, more than the 1 mph that starts a swap.
    EXPECT_FLOAT_EQ(last.externalSpeed, 18);
    EXPECT_FALSE(services.global.PelotonRegroup) << "the key is taken";
}

// A camera file with its cameras out of id order, and entries the reader passes over.
std::string writeCameraConfig(const std::filesystem::path& file) {
    std::ofstream out(file);
    // Camera 1 carries traps: StartOffsetX with a capital S must not be read as startOffsetX, and
    // the value without a name belongs to nothing. A later entry with the same id has a duration
    // of 50, which would show if it replaced the first.
    out << R"(<?xml version="1.0"?>
<root>
  <camera id="9"><v name="duration" value="1"/></camera>
  <peloton>
    <config productType="bike">
      <dynamic_cameras>
        <camera id="3"><v name="startOffsetY" value="2"/><v name="startOffsetZ" value="-30"/><v name="duration" value="1"/></camera>
        <camera id="1">
          <v name="startOffsetY" value="5"/><v name="startOffsetZ" value="-20"/>
          <v name="deltaX" value="3"/><v name="deltaZ" value="0.1"/>
          <v name="duration" value="2"/><v name="StartOffsetX" value="7"/><v value="4"/>
        </camera>
        <camera id="2"><v name="startOffsetY" value="-5"/><v name="duration"/></camera>
        <camera id="1"><v name="duration" value="50"/></camera>
        <camera><v name="duration" value="50"/></camera>
      </dynamic_cameras>
    </config>
  </peloton>
</root>)";
    return file.string();
}

TEST_F(Peloton, CamerasAreReadForTheBikeAndPlayInIdOrder) {
    mv2::testing::TempDataRoot root;
    const std::string file = writeCameraConfig(root.path() / "PelotonCameraConfig.xml");
    auto peloton = make(0, 0, file);
    ASSERT_EQ(peloton->Cameras().size(), 3u) << "before <peloton>, a repeated id and no id are passed over";
    const PelotonCamera& one = peloton->Cameras().at(1);
    EXPECT_EQ(one.startOffset, (V3d{0, 5, -20}));
    EXPECT_EQ(one.delta, (V3d{3, 0, 0.1f}));
    EXPECT_FLOAT_EQ(one.duration, 2);
    EXPECT_FLOAT_EQ(peloton->Cameras().at(2).duration, 0) << "a missing value reads as 0";
    ASSERT_TRUE(peloton->CurrentCamera());
    // Camera 3 comes first in the text, but the lowest id plays first.
    EXPECT_EQ(peloton->CurrentCamera()->id, 1);

    EXPECT_TRUE(make(0, 1, file)->Cameras().empty()) << "a rowing course reads no bike cameras";
    EXPECT_FALSE(make(0, 0, (root.path() / "none.xml").string())->CurrentCamera());
}

TEST_F(Peloton, TheCameraGrowsByItsDeltaHoldsAndSkipsMovesThroughTheGround) {
    mv2::testing::TempDataRoot root;
    auto peloton = make(0, 0, writeCameraConfig(root.path() / "PelotonCameraConfig.xml"));
    // The first call only starts the camera's time at 10, so the offset is the plain start offset.
    peloton->UpdateDynamicCamera(10, 0);
    EXPECT_EQ(peloton->GetCameraOffset(), (V3d{0, 5, -20}));
    peloton->UpdateDynamicCamera(11, 0);
    // The offset is start x (1 + delta x time): z = -20 x 1.1 = -22. As it is a product, a start
    // of 0 on x stays 0 in spite of its delta of 3.
    EXPECT_NEAR(length(peloton->GetCameraOffset() - V3d{0, 5, -22}), 0, 1e-4f)
        << "a second grows z by a tenth; x starts at 0 and stays there";

    peloton->SetCameraHold(true);
    // The hold takes effect at this update, after 1.5 s of play: -20 x 1.15 = -23.
    peloton->UpdateDynamicCamera(11.5f, 0);
    peloton->UpdateDynamicCamera(13, 0);
    EXPECT_NEAR(peloton->GetCameraOffset().z, -23, 1e-4f) << "held where the hold began";
    peloton->SetCameraHold(false);
    // The first update after the hold only takes up the time again; the next one, 0.4 s later,
    // makes it 1.9 s of play and -20 x 1.19 = -23.8.
    peloton->UpdateDynamicCamera(13.2f, 0);
    EXPECT_NEAR(peloton->GetCameraOffset().z, -23, 1e-4f) << "and goes on from there";
    peloton->UpdateDynamicCamera(13.6f, 0);
    EXPECT_NEAR(peloton->GetCameraOffset().z, -23.8f, 1e-4f);
    EXPECT_EQ(peloton->CurrentCamera()->id, 1) << "the held time does not count";

    // The way to camera 2 (below the ground) crosses it: camera 3 follows.
    peloton->UpdateDynamicCamera(13.8f, 0);
    EXPECT_EQ(peloton->CurrentCamera()->id, 3);
    EXPECT_EQ(peloton->GetCameraOffset(), (V3d{0, 2, -30}));
}

}  // namespace
}  // namespace mv2::riders::testing
