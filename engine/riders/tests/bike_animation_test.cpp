/*
 * Pins how a rider's clips are timed, chosen and switched. The first two tests call the free
 * functions for rates and clip spans directly; the others build a rider through the BikeAnimation
 * fixture, set the fields a decision reads, run one of its animation steps and check what that
 * left behind. Choosing and switching are separate: ChooseAnimation leaves its choice in
 * requestedAnim, and UpdateAnimation carries a request out while it moves the clip time.
 */
#include "engine/riders/frame_turns.h"
#include "engine/riders/rider_clips.h"
#include "engine/riders/stroke_sync.h"
#include "engine/riders/tests/bike_fixture.h"
#include "platform/scene/spline.h"
#include "platform/scene/uv_anim.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv2::riders {
namespace {
using testing::EmptyBikeRecords;
using testing::FakeBikeServices;

TEST(RiderClips, PlaybackRatesBySportKindAndSpeed) {
    struct Case {
        const char* name;
        RateInputs in;
        int rate;
        float divisor;
    };
    // The inner braces fill RateInputs by position: sport, kind, cadence, speed, autoRideSpeed,
    // animIndex, bikeIndex. So a tail of 10, 0, 1, 4 is speed 10, auto ride speed 0, clip 1, slot
    // 4. A new field in the middle of RateInputs would shift these values.
    const Case cases[] = {
        {"bike at 15 mph without cadence", {0, VehicleKind::RoadBike, 0, 15}, 80, 45},
        {"bike at 30 mph", {0, VehicleKind::RoadBike, 0, 30}, 100, 45},
        {"bike with cadence 90", {0, VehicleKind::RoadBike, 90, 30}, 90, 45},
        {"bike drinking with cadence", {0, VehicleKind::RoadBike, 90, 30, 0, 9}, 45, 45},
        {"bike standing", {0, VehicleKind::RoadBike, 0, 0}, 45, 45},
        {"runner at 12 mph", {1, VehicleKind::Runner, 0, 12}, 77, 45},
        {"runner at 30 mph", {1, VehicleKind::Runner, 0, 30}, 120, 45},
        {"skater of slot 4 starting", {1, VehicleKind::SpeedSkater, 0, 10, 0, 1, 4}, 52, 45},
        {"skater of slot 1 stroking", {1, VehicleKind::SpeedSkater, 0, 10, 0, 6, 1}, 45, 45},
        {"rowing shell standing in clip 0", {2, VehicleKind::RowingShell, 0, 0}, 5, 18},
        {"kayak at 10 mph", {2, VehicleKind::Kayak, 0, 10}, 80, 56},
        {"rower with a stroke rate", {2, VehicleKind::RowingShell, 28, 10}, 28, 18},
        {"pedal car reversing at 10 mph", {3, VehicleKind::PedalCar, 0, -10}, -70, 45},
        {"pedal car at 30 mph", {3, VehicleKind::PedalCar, 0, 30}, 100, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaybackRate(c.in), c.rate);
        EXPECT_FLOAT_EQ(RateDivisor(c.in), c.divisor);
    }
    EXPECT_EQ(RateFromSpeed(3, VehicleKind::PedalCar, -10, 0), -70);
    EXPECT_EQ(RateFromSpeed(2, VehicleKind::SurfSki, 0.5f, 0), 60);
    EXPECT_EQ(RateFromSpeed(0, VehicleKind::RoadBike, 15, 0), 80);
}

TEST(RiderClips, OneFileLayoutPlacesClipsBackToBackAndNeverReadsPastItsDurations) {
    const std::vector<float> runner{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Clip 7 starts after the first seven durations, 28 s in.
    EXPECT_FLOAT_EQ(ClipSpanOf(1, 7, runner, true).start, 1 + 2 + 3 + 4 + 5 + 6 + 7);
    EXPECT_FLOAT_EQ(ClipSpanOf(1, 10, runner, true).length, 9) << "clip 10 is as long as the ninth";
    const std::vector<float> one{2};
    EXPECT_FLOAT_EQ(ClipSpanOf(0, 3, one, true).start, 6);
    // Starts are not simply index times length: with 2 s for each duration, clip 8 starts after
    // six lengths (12) and clip 11 after ten (20).
    EXPECT_FLOAT_EQ(ClipSpanOf(0, 8, one, true).start, 12);
    EXPECT_FLOAT_EQ(ClipSpanOf(0, 8, one, true).length, 2) << "a duration not listed reads as the first";
    EXPECT_FLOAT_EQ(ClipSpanOf(0, 11, one, true).start, 20);
    EXPECT_FLOAT_EQ(ClipSpanOf(3, 1, one, true).start, 2);
    EXPECT_FLOAT_EQ(ClipSpanOf(0, 4, runner, false).length, 5);
    EXPECT_FLOAT_EQ(ClipSpanOf(0, 4, runner, false).start, 0);
    EXPECT_STREQ(ClipName(3, 2), "undefined");
    EXPECT_STREQ(ClipName(3, 1), "VELKART_ANIM_PEDALING");
    EXPECT_STREQ(ClipName(2, 11), "BIKE_ANIM_STOPPED");
}

// A rider with a vehicle model of one bone and clips of 1 s in files of their own.
class BikeAnimation : public ::testing::Test {
protected:
    BikeAnimation() { records.game.OwnSlot = 0; }

    // Builds a rider in slot 0, the own slot, and replaces the one from the call before, so an
    // earlier reference dangles. `clips` must be at least 1 because clip 0 becomes the current
    // one. As many files as clips means that each clip starts at 0 in its own file.
    EIBike& rider(int sport, int style, int boatType, BikeControlMode mode, int clips, float duration = 1) {
        bike = records.make(sport, style, boatType, 0, mode);
        bike->vehicleClump = scene::Clump::create();
        bike->vehicleClump->setFrame(scene::Frame::create());
        bike->vehicleHierarchy = scene::HAnimHierarchy::create({scene::HAnimNode{}});
        bike->animDurations.assign(static_cast<std::size_t>(clips), duration);
        for (int i = 0; i < clips; ++i)
            bike->vehicleAnims.push_back(scene::AnimClip::create(duration, {{scene::AnimKey{}}}));
        bike->vehicleAnimCount = bike->vehicleAnimFiles = clips;
        bike->riderAnimCount = clips;
        bike->vehicleHierarchy->setCurrentAnim(bike->vehicleAnims[0]);
        return *bike;
    }
    float clipTime() const { return bike->vehicleHierarchy->currentTime(); }

    FakeBikeServices services;
    testing::ScriptedRandom random;
    EmptyBikeRecords records;
    // Declared last so that it is destroyed first, while the records it points to and the
    // installed fakes still exist.
    std::unique_ptr<EIBike> bike;
};

TEST_F(BikeAnimation, ARequestWaitsForTheEndOfTheCycleAndKeepsTheOffsetAnImmediateOneSwitchesAtOnce) {
    EIBike& b = rider(0, 1, 0, BikeControlMode::BySpeed, 6);
    b.speed = 15;  // rate 80: 80 x 0.1 / 45 s of clip a frame
    const float t = 80 * 0.1f / 45;
    b.animIndex = 2;
    b.vehicleHierarchy->setCurrentAnim(b.vehicleAnims[2]);
    b.vehicleHierarchy->setCurrentTime(0.5f);
    ASSERT_TRUE(b.RequestAnimation(4, false));
    b.animDecided = true;
    b.UpdateAnimation(0.1f, 0);
    EXPECT_EQ(b.animIndex, 2) << "mid-cycle the clip plays on";
    EXPECT_NEAR(clipTime(), 0.5f + t, 1e-5f);
    // A frame adds about 0.178 s, so the time runs 0.5, 0.678, 0.856 and then 1.033. The third
    // frame passes the end of the 1 s clip, and the switch keeps the 0.033 s left over.
    b.UpdateAnimation(0.1f, 0);
    b.UpdateAnimation(0.1f, 0);
    EXPECT_EQ(b.animIndex, 4) << "switched at the wrap";
    EXPECT_EQ(b.vehicleHierarchy->currentAnim(), b.vehicleAnims[4]);
    EXPECT_NEAR(clipTime(), 0.5f + 3 * t - 1, 1e-5f) << "at the same offset into the new clip";
    EXPECT_FALSE(b.animDecided);

    // An immediate request is stored as the clip index plus 1000, here 1003. Carrying it out
    // strips the 1000 again, which is why requestedAnim reads 3 afterwards.
    ASSERT_TRUE(b.RequestAnimation(3, true));
    EXPECT_EQ(b.requestedAnim, 1003);
    b.UpdateAnimation(0.1f, 0);
    EXPECT_EQ(b.animIndex, 3);
    EXPECT_FLOAT_EQ(clipTime(), 0) << "an immediate switch starts the clip at its start";
    EXPECT_EQ(b.requestedAnim, 3);

    // Six clips are 0 to 5, so 6 is refused and the earlier request stays as it was.
    EXPECT_FALSE(b.RequestAnimation(6, false)) << "a clip the model lacks";
    EXPECT_EQ(b.requestedAnim, 3);
}

TEST_F(BikeAnimation, APedalCarInReversePlaysItsClipBackwardsAcrossTheStart) {
    EIBike& b = rider(3, 301, 0, BikeControlMode::BySpeed, 2);
    b.speed = -10;
    b.vehicleHierarchy->setCurrentTime(0.05f);
    b.UpdateAnimation(0.1f, 0);
    // Speed -10 gives rate -70, a step of about -0.156 s. From 0.05 that falls below 0, and adding
    // the clip's 1 s brings it to about 0.894.
    EXPECT_NEAR(clipTime(), 0.05f - 70 * 0.1f / 45 + 1, 1e-5f);
}

TEST_F(BikeAnimation, ACyclistDrinksThroughItsClipsOnlyInTheRidersView) {
    EIBike& b = rider(0, 1, 0, BikeControlMode::BySpeed, 12);
    b.animIndex = 2;
    b.drinkClock = b.drinkInterval + 1;
    b.ChooseAnimation(0.1f, 20);
    EXPECT_EQ(b.requestedAnim, 8);
    EXPECT_FLOAT_EQ(b.drinkClock, 0);

    // The follow-up of clips 8, 9 and 10 in turn: drinking runs 8, 9, 10 and then returns to
    // riding clip 2. Each round first tries camera mode 2, which must leave requestedAnim at -1,
    // and then mode 1, which lets the sequence go on.
    const int expected[] = {9, 10, 2};
    for (int i = 0; i < 3; ++i) {
        b.animIndex = 8 + i;
        b.animDecided = false;
        b.cameraMode = 2;
        b.requestedAnim = -1;
        b.ChooseAnimation(0.1f, 20);
        EXPECT_EQ(b.requestedAnim, -1) << "another view holds clip " << b.animIndex;
        b.cameraMode = 1;
        b.ChooseAnimation(0.1f, 20);
        EXPECT_EQ(b.requestedAnim, expected[i]);
    }
}

TEST_F(BikeAnimation, ClipChoicesBySportAndSpeed) {
    struct Case {
        const char* name;
        int sport, style, clips, from;
        float speed;
        int requested;  // -1: nothing asked
    };
    // Values from 1000 up ask for an immediate switch: 1001 is clip 1 at once, 1000 clip 0 at
    // once, while 11 waits for the cycle to end. The clip count matters too: with 12 clips a
    // stopping cyclist gets clip 11, with 6 that clip is absent and clip 0 is asked instead. The
    // runner rows on clip 2 show a band around 3.8 mph in which the clip is kept.
    const Case cases[] = {
        {"cyclist standing starts at once", 0, 1, 12, 0, 10, 1001},
        {"cyclist stopping with a stopped clip", 0, 1, 12, 2, 0, 11},
        {"cyclist stopping without one stands", 0, 1, 6, 2, 0, 0},
        {"cyclist standing up to pass", 0, 1, 12, 3, 10, 4},
        {"runner at 3.0 mph on clip 2", 1, 100, 14, 2, 3.0f, 12},
        {"runner at 5.0 mph on clip 2", 1, 100, 14, 2, 5.0f, 8},
        {"runner at 3.8 mph on clip 2", 1, 100, 14, 2, 3.8f, -1},
        {"runner stopping on clip 4", 1, 100, 14, 4, 0, 13},
        {"skier speeding up on clip 7", 1, 101, 10, 7, 9, 8},
        {"rower starting", 2, 201, 12, 0, 5, 1001},
        {"pedal car stopping", 3, 301, 4, 1, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EIBike& b = rider(c.sport, c.style, 0, BikeControlMode::BySpeed, c.clips);
        b.animIndex = c.from;
        b.requestedAnim = -1;
        b.ChooseAnimation(0.1f, c.speed);
        EXPECT_EQ(b.requestedAnim, c.requested);
    }
}

TEST_F(BikeAnimation, TheKeyboardRiderStoppingDeadFromSpeedCrashes) {
    // b.speed still holds the speed before the stop, and the 0 passed to ChooseAnimation is the
    // new one. A drop from 12 crashes the rider; one from 9 does not.
    for (const float before : {12.0f, 9.0f}) {
        SCOPED_TRACE(before);
        EIBike& b = rider(0, 1, 0, BikeControlMode::OwnRider, 12);
        b.animIndex = 2;
        b.speed = before;
        b.ChooseAnimation(0.1f, 0);
        EXPECT_EQ(b.crashed, before > 10);
    }
}

TEST_F(BikeAnimation, WithoutAFrameTimeTheUVAnimationsStandAtTime0) {
    EIBike& b = rider(0, 1, 0, BikeControlMode::BySpeed, 1);
    b.uvAnimDictionary = scene::UVAnimDictionary::create();
    b.uvAnims.push_back(std::make_shared<scene::UVAnim>("spokes", 2.0f, std::vector<scene::UVKey>{}));
    b.wheelCircumference = 7;
    b.speed = 20;
    b.AnimateAfterMotion(0.1f, true);
    EXPECT_GT(b.uvAnims[0]->time(), 0);
    // The first call moved the time off 0, so this one shows that a zero frame time resets the
    // animation instead of leaving it where it stood.
    b.AnimateAfterMotion(0, true);
    EXPECT_FLOAT_EQ(b.uvAnims[0]->time(), 0);
}

TEST_F(BikeAnimation, ASkaterCrossesOverWhereTheCourseBends24FtAhead) {
    std::vector<scene::V3d> points;
    // A straight course along +z from -10 to 100. Lap distance 20 therefore lies at z = 10, where
    // the vehicle is placed below.
    for (int k = 0; k < 12; ++k) points.push_back({0, 0, -10 + 10 * static_cast<float>(k)});
    auto straight = scene::Spline::create(scene::SplineType::Open, points);
    records.game.Length = straight->length();
    struct Case {
        const char* name;
        int from;
        float headingDegrees;  // off the course's direction
        int requested;
    };
    const Case cases[] = {
        {"on a straight", 6, 0, -1},
        {"6 degrees off: the curve begins", 6, 6, 7},
        {"crossing over while it still bends", 8, 6, -1},
        {"out of the curve", 8, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EIBike& b = rider(1, 102, 0, BikeControlMode::Network, 12);  // a skater on another computer
        b.spline = straight.get();
        b.lapDistance = 20;
        scene::Frame& vehicle = *b.vehicleClump->frame();
        vehicle.matrix().pos = {0, 0, 10};
        // The course itself stays straight; turning the vehicle 6 degrees off it stands in for a
        // bend, since the choice depends on the angle between the two.
        TurnAboutWorldUp(vehicle, c.headingDegrees);
        vehicle.updateObjects();
        b.animIndex = c.from;
        b.requestedAnim = -1;
        b.ChooseAnimation(0.1f, 10);
        EXPECT_EQ(b.requestedAnim, c.requested);
    }
}

// The own rower on a rowing machine stroking 30 times a minute: the machine marks
// each stroke with 999 in its gear value, and the boat's clip comes into step with
// the marks from either side.
TEST_F(BikeAnimation, ARowersStrokeFollowsTheMachinesStrokeMarks) {
    constexpr float dt = 1.0f / 60;
    constexpr int cadence = 30;
    constexpr float period = 60.0f / cadence;         // s between the machine's strokes
    // 2 s x 30 / 18 is about 3.33 s, which puts the stroke mark, at 0.6 of the clip, 2 s in.
    constexpr float clip = period * cadence / 18.0f;  // the clip plays once per stroke at this rate
    for (const float offset : {0.12f, -0.12f}) {
        SCOPED_TRACE(offset);
        // The stroke state is shared by the whole process, so the first pass would otherwise leak
        // its phase into the second.
        SharedStroke() = {};
        EIBike& b = rider(2, 201, 1, BikeControlMode::OwnRider, 3, clip);  // a rowing shell
        ASSERT_EQ(b.vehicleKind, VehicleKind::RowingShell);
        b.speed = 8;
        const float mark = 0.6f * clip;
        b.vehicleHierarchy->setCurrentTime(mark + offset);
        float gap = offset;
        float nextStroke = 0;
        // Two minutes hold 60 strokes. A mark shifts the clip by at most a fifth of dt, about
        // 0.0033 s, so closing 0.12 s to within one dt takes some 31 strokes. The gap is sampled
        // at a stroke, before the update that consumes the mark.
        for (int frame = 0; frame < 60 * 120; ++frame) {
            const float now = static_cast<float>(frame) * dt;
            if (now >= nextStroke) {
                records.game.Gear = kRightStrokeMark;
                nextStroke += period;
                gap = clipTime() - mark;
            }
            b.UpdateAnimation(dt, cadence);
            EXPECT_NE(records.game.Gear, kRightStrokeMark) << "each mark is read once";
        }
        EXPECT_LT(std::fabs(gap), 2 * dt) << "the picture meets the machine's stroke";
    }
}

}  // namespace
}  // namespace mv2::riders
