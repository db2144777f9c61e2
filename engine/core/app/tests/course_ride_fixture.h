#pragma once

#include "engine/core/app/tests/engine_start_fixture.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/frame_helpers.h"

#include <cstdint>
#include <functional>

namespace mv2::core::testing {

// A ride of a sample course through the engine's start and frames: the user alone in
// slot 0 on a machine that reports its speed (the recording equipment's), frames of
// `frameMs` on the fake clock.
class CourseRideTest : public EngineStartTest {
protected:
    // Writes the sample course of the sport and the settings of such a ride.
    void prepareRide(int sport) {
        useOneAdapter();
        course = useSampleCourse(sport);
        storeSettings([sport](MV2Game& e) {
            e.GameData->Sport = sport;
            e.GameData->CourseID = 0;
            e.GameData->OwnSlot = 0;
            e.GameData->Sound = 0;
            e.GameData->ScreenRes = 0;
            e.GameData->GradeType = 0;
            e.GlobalData->LockFrameRate = 0;
            e.EquipData->EquipID = 5;
        });
        mv2::testing::recordingEquipment().reset();
        mv2::testing::recordingEquipment().equipmentId = 7;  // a machine that reports its speed
    }
    // Frames until the condition holds (asked before each), for at most `ms` of the
    // clock and while the ride goes on; whether it holds.
    bool framesUntil(uint64_t ms, const std::function<bool()>& done) {
        for (uint64_t t = 0; t < ms && form() && !form()->endRequested; t += frameMs) {
            if (done()) return true;
            clock.advanceMs(frameMs);
            form()->DoFrame(101);
        }
        return done();
    }
    void frames(uint64_t ms) {
        framesUntil(ms, [] { return false; });
    }
    EIBike* ownBike() { return MV2Game::GetBike(engine()->GameData->OwnSlot); }
    // Where the own rider's vehicle stands, and where its spline puts the distance it
    // has ridden round the lap (with its side offset), on the ground.
    scene::V3d vehicleAt() { return ownBike()->vehicleClump->frame()->ltm().pos; }
    scene::V3d groundAtLapDistance() {
        EIBike& bike = *ownBike();
        auto scratch = scene::Frame::create();
        const float length = engine()->GetCourseLength(bike.bikeIndex);
        EXPECT_TRUE(mv2::world::PositionFrameOnSpline(scratch.get(), bike.spline, length, bike.lapDistance,
                                                      bike.lateralOffset, false, true));
        EXPECT_TRUE(mv2::world::PlaceFrameOnGround(scratch.get(), bike.world, 0, false));
        return scratch->ltm().pos;
    }

    uint64_t frameMs = 40;
    mv2::coursegen::GeneratedCourse course;
};

}  // namespace mv2::core::testing
