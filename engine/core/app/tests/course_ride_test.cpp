// A ride of the sample course through the engine's start, its frames and its end, on
// the fake clock and the recording equipment library: the rider's speed, what the
// machine is sent, and the ride saved at the end.

#include "engine/core/app/tests/course_ride_fixture.h"
#include "engine/core/course_scripts.h"
#include "engine/core/course_triggers.h"
#include "engine/core/ride_history.h"
#include "tools/coursegen/course_scripts.h"
#include "tools/coursegen/course_traffic.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace mv2::core::testing {
namespace {

using mv2::testing::recordingEquipment;
namespace fs = std::filesystem;

constexpr uint64_t kFrameMs = 40;

class CourseRide : public CourseRideTest {
protected:
    CourseRide() {
        prepareRide(0);
        recordingEquipment().keepOnly = {"HLDXSetGradeValue", "HLDXSetLeadRiderDist", "MovantrisComStop"};
    }
    std::string debugLog() const {
        CloseDebugLog();
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(root.path()))
            if (entry.path().filename() == "debug.txt") {
                std::ifstream in(entry.path());
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        return text;
    }
};

TEST_F(CourseRide, TwentyMilesAnHourMoveTheRider29FeetASecondAndTheMachineHearsTheCourse) {
    ASSERT_FALSE(course.courseId.empty());
    recordingEquipment().speed = 20;
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_NE(form(), nullptr);
    ASSERT_NE(engine()->Terrain, nullptr) << "the sample course's world loaded; " << debugLog();
    ASSERT_NE(ownBike(), nullptr);
    EXPECT_EQ(engine()->GameData->NumBikes, 1);

    frames(5000);  // the countdown and the first seconds
    ASSERT_TRUE(engine()->FrameTimer && engine()->FrameTimer->running) << "the race started at the go";
    const float d0 = ownBike()->rideDistance, t0 = engine()->FrameTimer->raceTime;
    frames(4000);
    const float feet = ownBike()->rideDistance - d0, seconds = engine()->FrameTimer->raceTime - t0;
    ASSERT_GT(seconds, 3.5f);
    EXPECT_NEAR(feet / seconds, 29.33f, 0.3f) << "20 mph is 29.33 ft a second";

    const auto& riders = *engine()->CharacterData;
    EXPECT_EQ(riders[0].RiderMatrix, &ownBike()->vehicleClump->frame()->matrix()) << "each record points at its rider";
    EXPECT_EQ(riders[1].RiderMatrix, nullptr) << "and past the riders at none";

    const auto grades = recordingEquipment().callsStartingWith("HLDXSetGradeValue(");
    EXPECT_FALSE(grades.empty()) << "the grade reaches the machine";
    EXPECT_TRUE(recordingEquipment().called("HLDXSetLeadRiderDist(65535)")) << "nobody rides ahead";

    // The ride's end saves it, and it reads back as a ride history.
    const fs::path saved = fs::path(engine()->GlobalData->DataPath) / "temp.m2p";
    fs::remove(saved);
    form()->endRequested = true;
    EXPECT_FALSE(MV2EngineDoGameLoop());
    EXPECT_EQ(engine()->Bikes, nullptr);
    ASSERT_TRUE(fs::exists(saved)) << saved;
    EIHistory history;
    ASSERT_EQ(history.Load(saved.string()), 1);
    ASSERT_NE(history.LastSample(), nullptr);
    EXPECT_GT(history.LastSample()->time, 5.0f) << "the whole race was recorded";
}

// Round the loop of the sample course with its scripts' two gates, 120 and 240 ft from
// its start: frame after frame the rider's vehicle stands where its distance puts it on
// the spline (its clips pose its parts and never move the vehicle itself), and it goes
// through the first gate, then the second, which finishes the goals.
TEST_F(CourseRide, TheOwnRidersVehicleFollowsTheCourseThroughItsGatesInTurn) {
    constexpr float kGateSpacing = 120;
    ASSERT_TRUE(mv2::coursegen::writeCourseScripts(course.courseFolder, 2, 1, 1.5f));
    ASSERT_TRUE(mv2::coursegen::writeScriptProps(root.path(), course.courseFolder, 2, kGateSpacing, 1));
    recordingEquipment().speed = 20;
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_NE(form(), nullptr);
    ASSERT_NE(ownBike(), nullptr);
    ASSERT_TRUE(ownBike()->vehicleClump && ownBike()->vehicleHierarchy) << "the sample bike plays its clips";
    ASSERT_NE(engine()->TriggerManager, nullptr) << debugLog();
    TriggerManager& triggers = *engine()->TriggerManager;
    ASSERT_EQ(triggers.triggerCount, 2);
    frames(5000);  // the countdown
    ASSERT_TRUE(engine()->FrameTimer && engine()->FrameTimer->running);
    ASSERT_EQ(triggers.currentTrigger, 0) << "the first gate is the goal";
    ASSERT_LT(ownBike()->lapDistance, kGateSpacing - 10) << "the start is short of the first gate";

    const float d0 = ownBike()->rideDistance;
    const scene::V3d start = vehicleAt();
    float farthest = 0;
    std::vector<float> passedAt;  // lap distance where each gate was taken
    for (int frame = 0; frame < 300 && form(); ++frame) {
        const int before = triggers.currentTrigger;
        const bool wasFinished = triggers.finished;
        frames(kFrameMs);
        const scene::V3d at = vehicleAt(), expected = groundAtLapDistance();
        ASSERT_LT(std::hypot(at.x - expected.x, at.z - expected.z), 1.0f)
            << "frame " << frame << " at " << ownBike()->lapDistance << " ft of the lap";
        ASSERT_LT(std::fabs(at.y - expected.y), 0.5f) << "frame " << frame << ": on the road";
        farthest = std::max(farthest, std::hypot(at.x - start.x, at.z - start.z));
        if (!wasFinished && (triggers.currentTrigger != before || triggers.finished))
            passedAt.push_back(ownBike()->lapDistance);
    }
    EXPECT_GT(ownBike()->rideDistance - d0, 300.0f) << "most of a lap of the loop";
    EXPECT_GT(farthest, 60.0f) << "the rider went round the loop, away from where it started";

    EXPECT_TRUE(triggers.finished) << "both gates passed";
    EXPECT_TRUE(CourseScripts::Instance().values.allGoalsFinished);
    ASSERT_EQ(passedAt.size(), 2u);
    for (std::size_t gate = 0; gate < 2; ++gate)
        EXPECT_NEAR(passedAt[gate], kGateSpacing * static_cast<float>(gate + 1), 6.0f) << "gate " << gate;
}

}  // namespace
}  // namespace mv2::core::testing
