/*
 * Each test here builds riders from a shared fixture, sets their fields by hand, runs one or a few
 * frames of `EIBike::Update` and checks speeds, distances and flags against numbers worked out
 * beforehand. The game record, the fake services and the timer are shared by the bikes of a test,
 * so a value set for one bike stays in force for the next until it is changed. Two derived
 * fixtures add to the base: one feeds encoded live states to a bike, the other places riders at a
 * chosen lead over a user at 1000 ft. Order matters where a test runs several frames, since each
 * frame starts from the distances and speed the last one left.
 */
#include "engine/core/frame_timer.h"
#include "engine/core/ride_history.h"
#include "engine/mp/game_messages.h"
#include "engine/riders/tests/bike_fixture.h"
#include "platform/physics/world.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mv2::riders {
namespace {
using testing::EmptyBikeRecords;
using testing::FakeBikeServices;

// One mile is 5280 ft and one hour 3600 s, so 1 mph is 5280 / 3600 = 1.4666667 ft/s.
constexpr float kFeetPerSecondPerMph = 1.4666667f;

class BikeUpdate : public ::testing::Test {
protected:
    // The 0.1 s frame sets the scale of the numbers in this file: at 20 mph a rider covers 0.1 x
    // 20 x 1.4666667 = 2.933 ft per frame. Tests that need another frame time overwrite it.
    BikeUpdate() {
        timer.frameDelta = 0.1f;
        records.game.Sport = 0;
        records.game.OwnSlot = 0;
    }

    // Runs one frame of `bike` with the speed the tick hands over.
    float frame(EIBike& bike, float handed, float userCourseDistance = 0) {
        // Only the handed speed and the user's distance vary between tests. The other arguments
        // stay fixed, so a change in a result comes from the fields a test has set.
        return bike.Update(&timer, handed, 0, 1, false, userCourseDistance, nullptr);
    }

    FakeBikeServices services;
    testing::ScriptedRandom random;
    EmptyBikeRecords records;
    mv2::testing::FakeClock clock;
    // Members are built in the order they are declared, so the clock must stand above the timer
    // that is built from it.
    FrameTimer timer{false, clock};
};

// ---- network riders ----

TEST_F(BikeUpdate, ANetworkRiderJumpsWhenFarOffAndIsPulledThroughItsSpeedWhenNear) {
    services.courseLength = 5000;
    struct Case {
        const char* name;
        float errorFt;  // the prediction minus the target
        float speed;    // mph after the frame
        bool jumps;
    };
    // A gap of 31 ft jumps and one of 29 ft does not. Below the jump the pull is uneven: 29 ft
    // behind the target adds 29 x 0.1 = 2.9 mph, while 29 ft ahead of it takes off only 29 x 0.05
    // = 1.45 mph.
    const Case cases[] = {
        {"31 ft ahead of the target: jump", 31, 20, true},
        {"31 ft behind: jump", -31, 20, true},
        {"target 29 ft ahead of the prediction adds 2.9 mph", -29, 22.9f, false},
        {"target 29 ft behind takes 1.45 mph", 29, 18.55f, false},
        {"within a tenth of a foot: nothing", 0.05f, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bike = records.make(0, 1, 0, 3, BikeControlMode::Network);
        bike->speed = 20;
        bike->courseDistance = bike->rideDistance = bike->lapDistance = 1000;
        const float step = 0.1f * 20 * kFeetPerSecondPerMph;
        // The error is measured from where this frame would bring the rider, 1000 + 2.933 ft, and
        // not from where it stands. With an error of 31 the target is therefore 971.933 ft.
        bike->netTargetDistance = 1000 + step - c.errorFt;
        const float returned = frame(*bike, 20);
        EXPECT_NEAR(returned, c.speed, 1e-3f);
        EXPECT_FLOAT_EQ(bike->netTargetDistance, 0) << "the target is used once";
        if (c.jumps) {
            // A jump lands on the target and the frame's own step still follows: 971.933 + 2.933 =
            // 974.867 ft. The recorded last step covers both moves, so it is -25.133 ft here.
            EXPECT_NEAR(bike->courseDistance, 1000 + step - c.errorFt + step, 1e-3f);
            EXPECT_NEAR(bike->lastStep, step - c.errorFt + step, 1e-3f);
            EXPECT_FLOAT_EQ(bike->netCorrection, 0);
        } else {
            // The corrected speed already applies in this frame. At 22.9 mph the rider moves 3.359
            // ft instead of 2.933.
            EXPECT_NEAR(bike->courseDistance, 1000 + 0.1f * c.speed * kFeetPerSecondPerMph, 1e-3f);
        }
    }
}

TEST_F(BikeUpdate, AJumpWrapsTheLapEvenOnACourseWithoutLength) {
    services.courseLength = 1000;
    auto bike = records.make(0, 1, 0, 3, BikeControlMode::Network);
    bike->courseDistance = bike->lapDistance = bike->rideDistance = 900;
    // With a handed speed of 0 only the jump moves the rider. 3100 ft on a 1000 ft course is three
    // full laps and 100 ft, so one frame has to carry it from the first lap into the fourth.
    bike->netTargetDistance = 3100;
    frame(*bike, 0);
    EXPECT_EQ(bike->lap, 4);
    EXPECT_NEAR(bike->lapDistance, 100, 1e-3f);

    services.courseLength = 0;
    bike->netTargetDistance = 9000;
    frame(*bike, 0);
    EXPECT_EQ(bike->lap, 4) << "a course without length has no laps";
    EXPECT_NEAR(bike->courseDistance, 9000, 1e-3f);
}

TEST_F(BikeUpdate, TheOwnMultiplayerSlotAndThePelotonKeepTheirOwnSpeed) {
    auto bike = records.make(0, 1, 0, 3, BikeControlMode::Network);
    bike->speed = 12;
    bike->netTargetDistance = 5000;
    // The bike sits in slot 3, so this makes it the player's own. Both the handed 30 mph and the
    // target at 5000 ft are then ignored, and it moves 1.76 ft at its own 12 mph.
    services.mySlot = 3;
    EXPECT_FLOAT_EQ(frame(*bike, 30), 12);
    EXPECT_NEAR(bike->courseDistance, 0.1f * 12 * kFeetPerSecondPerMph, 1e-4f) << "no jump to the target";
}

class NetworkState : public BikeUpdate {
protected:
    // A relayed live state as the multiplayer manager stores it.
    static mv2::mp::Message state(std::uint64_t stamp, float speed, float courseDistance, std::uint64_t ageMs) {
        // The slot is 3 because the network riders in these tests are made in slot 3. The stamp
        // orders the states, and the age is the time the state had already spent at the relay.
        mv2::mp::MV2LiveState live{};
        live.slot = 3;
        live.speed = speed;
        live.courseDistance = courseDistance;
        return mv2::mp::BuildServerLiveState(stamp, live, ageMs);
    }
    static void apply(EIBike& bike, const mv2::mp::Message& m) { bike.ApplyNetworkState(m.data(), m.size()); }
};

TEST_F(NetworkState, TheTargetLeadsTheReportedDistanceByTheStatesAge) {
    services.halfPingMs = 40;
    auto bike = records.make(0, 1, 0, 3, BikeControlMode::Network);
    // The relay's 60 ms and half the ping, 40 ms, add up to an age of 100 ms. At 20 mph the rider
    // has gone another 100 x 20 x 0.0014666668 = 2.933 ft by then, which puts the target at
    // 2502.933 ft. The factor is feet per millisecond for 1 mph.
    apply(*bike, state(1000, 20, 2500, 60));
    EXPECT_EQ(bike->netAge, 100);
    // The table by slot keeps the relay's share alone, without the ping.
    EXPECT_EQ(EIBike::RelayAges()[3], 60);
    EXPECT_FLOAT_EQ(bike->speed, 20);
    EXPECT_FLOAT_EQ(bike->externalSpeed, 20);
    EXPECT_NEAR(bike->netTargetDistance, 2500 + 100 * 20 * 0.0014666668f, 1e-3f);
    EXPECT_TRUE(bike->netToggle);

    services.halfPingMs = 0;
    apply(*bike, state(1001, 10, 2600, 0));
    EXPECT_FLOAT_EQ(bike->netTargetDistance, 2600) << "a state of no age is taken as it stands";
    EXPECT_FALSE(bike->netToggle);
}

TEST_F(NetworkState, OldStaleUnreadableAndImpossibleStatesAreNotApplied) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bike = records.make(0, 1, 0, 3, BikeControlMode::Network);
    apply(*bike, state(1000, 20, 2500, 0));
    // Cleared by hand, so that a target written by one of the states below would show.
    bike->netTargetDistance = 0;

    apply(*bike, state(999, 30, 9999, 0));
    EXPECT_FLOAT_EQ(bike->speed, 20) << "older than the last one";
    // All four carry a stamp newer than 1000, so age cannot be why they are turned away. The
    // stored stamp must stay at 1000 as well: if a refused state moved it on, a good state with
    // the same or a lower stamp could be lost after it.
    const mv2::mp::Message refused[] = {state(1002, nan, 2500, 0), state(1002, 20, nan, 0),
                                        state(1002, 1.0e9f, 2500, 0), state(1002, 20, -3.0e9f, 0)};
    for (const auto& m : refused) {
        apply(*bike, m);
        EXPECT_FLOAT_EQ(bike->speed, 20);
        EXPECT_FLOAT_EQ(bike->netTargetDistance, 0);
        EXPECT_EQ(bike->netStamp, 1000u) << "a refused state leaves no trace";
    }
    // One byte short of a full message, with good values and a newer stamp, so only the length can
    // refuse it.
    mv2::mp::Message cut = state(1003, 25, 2600, 0);
    cut.pop_back();
    apply(*bike, cut);
    EXPECT_EQ(bike->netStamp, 1000u);

    apply(*bike, state(1004, 25, 2600, 7000));
    EXPECT_EQ(bike->netAge, 7000) << "a stale state refreshes the age only";
    EXPECT_FLOAT_EQ(bike->speed, 20);
    // The largest 64-bit age must still count as very old. Cast straight to a signed integer it
    // would become -1 and pass for a fresh state.
    apply(*bike, state(1005, 25, 2600, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_GT(bike->netAge, 6000);
    EXPECT_FLOAT_EQ(bike->speed, 20);

    auto pacer = records.make(0, 1, 0, 4, BikeControlMode::BySpeed);
    apply(*pacer, state(2000, 25, 2600, 0));
    EXPECT_EQ(pacer->netStamp, 0u) << "only network riders take states";
}

// ---- distances, laps and the finish ----

TEST_F(BikeUpdate, LapsCountAndTheRaceFinishesAfterTheLastLap) {
    services.courseLength = 5000;
    records.game.Laps = 3;
    timer.raceTime = 1234;
    auto bike = records.make(0, 1, 0, 0, BikeControlMode::OwnRider);
    // The first frame ends at 14999.933 ft, just short of three laps of 5000 ft. The second ends
    // at 15002.867 ft, which opens lap 4 of a 3 lap race and so finishes it, 2.867 ft into the new
    // lap.
    bike->courseDistance = bike->rideDistance = 14997;
    bike->lapDistance = 4997;
    frame(*bike, 20);
    EXPECT_EQ(bike->lap, 3);
    EXPECT_FLOAT_EQ(bike->finishTime, 0);
    frame(*bike, 20);
    EXPECT_EQ(bike->lap, 4);
    EXPECT_NEAR(bike->lapDistance, 2.867f, 1e-2f);
    EXPECT_FLOAT_EQ(bike->finishTime, 1234);
    const float finishDistance = bike->finishDistance;
    EXPECT_NEAR(finishDistance, 15000, 3);

    // The clock is moved on so that a second write of the finish time would show.
    timer.raceTime = 1240;
    frame(*bike, 20);
    EXPECT_FLOAT_EQ(bike->finishTime, 1234) << "the finish is kept";
    EXPECT_FLOAT_EQ(bike->finishDistance, finishDistance) << "and its distance frozen";
    EXPECT_GT(bike->rideDistance, finishDistance) << "the rider rides on";
}

TEST_F(BikeUpdate, TheRaceFinishesByDistanceOrTime) {
    struct Case {
        const char* name;
        float raceDistance;
        int timeLimit, extraTime;
        float rideDistance, raceTime;
        float finishTime;
    };
    // The frame's 2.933 ft count before the check: 1998 becomes 2000.933 and finishes, 1990
    // becomes 1992.933 and does not. For a timed race the extra start time extends the limit but
    // is left out of the result, so 1810 s on the clock gives a finish time of 1800.
    const Case cases[] = {
        {"distance reached", 2000, 0, 0, 1998, 300, 300},
        {"distance not yet", 2000, 0, 0, 1990, 300, 0},
        {"time limit with extra start time", 0, 1800, 10, 100, 1810, 1800},
        {"just before it", 0, 1800, 10, 100, 1809.9f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records.game.RaceDistFeet = c.raceDistance;
        records.game.RaceTime = c.timeLimit;
        records.game.WarmupTime = c.extraTime;
        timer.raceTime = c.raceTime;
        auto bike = records.make(0, 1, 0, 2, BikeControlMode::BySpeed);
        bike->rideDistance = c.rideDistance;
        frame(*bike, 20);
        EXPECT_FLOAT_EQ(bike->finishTime, c.finishTime);
    }
}

TEST_F(BikeUpdate, TheOwnMultiplayerSlotFinishesOnlyByTheManagerYetKeepsItsDistance) {
    records.game.RaceDistFeet = 100;
    // The rider's slot is now the player's multiplayer slot. It is far beyond the 100 ft race
    // distance, yet no finish time may be set here, while the finish distance goes on following
    // the ride.
    services.mySlot = 0;
    auto bike = records.make(0, 1, 0, 0, BikeControlMode::OwnRider);
    bike->rideDistance = 500;
    frame(*bike, 20);
    EXPECT_FLOAT_EQ(bike->finishTime, 0);
    EXPECT_NEAR(bike->finishDistance, bike->rideDistance, 1e-4f) << "its saved ride keeps the distance";
}

TEST_F(BikeUpdate, ACourseWithoutLengthNeverLoopsOrDivides) {
    services.courseLength = 0;
    records.game.Laps = 2;
    auto skater = records.make(1, 102, 0, 1, BikeControlMode::RideWithUser);
    auto rider = records.make(0, 1, 0, 0, BikeControlMode::OwnRider);
    // At this size a float cannot show a change of 1000 ft, so taking off one lap at a time would
    // never end. The same distance is used again below once the course has a length.
    rider->courseDistance = rider->lapDistance = rider->rideDistance = 1.0e30f;
    for (int i = 0; i < 3; ++i) {
        // This skater style counts its lead from half an oval on, so a course length of 0 must not
        // turn its speed into infinity or NaN.
        frame(*skater, 20, 1000);
        frame(*rider, 20);
    }
    EXPECT_EQ(rider->lap, 1);
    EXPECT_EQ(skater->lap, 1);
    EXPECT_FLOAT_EQ(rider->finishTime, 0);
    EXPECT_TRUE(std::isfinite(skater->speed));

    services.courseLength = 1000;
    frame(*rider, 20);
    EXPECT_LE(rider->lapDistance, 1000) << "a huge distance wraps in one go";
    EXPECT_GT(rider->lap, 1);
}

TEST_F(BikeUpdate, WithoutAFrameTimeNothingMoves) {
    timer.frameDelta = 0;
    auto bike = records.make(0, 1, 0, 2, BikeControlMode::BySpeed);
    bike->courseDistance = bike->lapDistance = 10;
    frame(*bike, 20);
    EXPECT_FLOAT_EQ(bike->courseDistance, 10);
    EXPECT_FLOAT_EQ(bike->lastStep, 0);

    auto untimed = records.make(0, 1, 0, 2, BikeControlMode::BySpeed);
    // Without a timer the frame counts as 0.001 s, which moves the rider 0.0293 ft at 20 mph.
    untimed->Update(nullptr, 20, 0, 1, false, 0, nullptr);
    EXPECT_NEAR(untimed->courseDistance, 0.001f * 20 * kFeetPerSecondPerMph, 1e-6f) << "a frame of 1 ms";
}

TEST_F(BikeUpdate, ARowerShowsTheMetresStillToRowOnTheMachineThatCountsThem) {
    records.game.Sport = 2;
    services.deviceType = 306;
    struct Case {
        const char* name;
        float finishFt, rideDistance;
        int metres;
    };
    // 6561.68 ft is 2000 m and 1000 ft is 304.8 m, so 1695.2 m remain and are sent as 1695. The
    // open row fits a count down from 99999: 99999 - 304.8 = 99694.2. Beyond the finish the count
    // stops at 0 and does not go negative.
    const Case cases[] = {
        {"2000 m race at 1000 ft", 6561.68f, 1000, 1695},
        {"open row at 1000 ft", 0, 1000, 99694},
        {"past the finish", 6561.68f, 7000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.activityLevels.clear();
        records.game.RaceDistFeet = c.finishFt;
        timer.frameDelta = 1.0e-6f;  // no step to speak of
        auto rower = records.make(2, 201, 0, 0, BikeControlMode::OwnRider);
        rower->rideDistance = c.rideDistance;
        frame(*rower, 0);
        ASSERT_EQ(services.activityLevels.size(), 1u);
        EXPECT_EQ(services.activityLevels[0], c.metres);
    }
    services.activityLevels.clear();
    services.deviceType = 305;
    auto other = records.make(2, 201, 0, 0, BikeControlMode::OwnRider);
    frame(*other, 10);
    EXPECT_TRUE(services.activityLevels.empty()) << "other machines are not told";
}

// ---- the rubber band ----

class RubberBand : public BikeUpdate {
protected:
    // `lead` is the distance in feet before the user, who stands at 1000 in these tests; a
    // negative lead is behind. `bandReady` is off so that the kick given at a start stays out of
    // the way unless a test turns it on.
    std::unique_ptr<EIBike> rider(int sport, int style, int slot, float speed, float lead) {
        auto bike = records.make(sport, style, 0, slot, BikeControlMode::RideWithUser);
        bike->riderCount = 4;
        bike->speed = speed;
        bike->bandReady = false;
        bike->courseDistance = 1000 + lead;
        return bike;
    }
};

TEST_F(RubberBand, ARiderBehindChasesALittleAboveTheUsersSpeed) {
    auto bike = rider(0, 1, 3, 20, -40);
    EXPECT_FLOAT_EQ(frame(*bike, 20, 1000), 20);
    EXPECT_TRUE(bike->bandChasing);
    EXPECT_NEAR(bike->bandTargetSpeed, 22.75f, 1e-4f);
    // The first frame only picks the target speed, and the change shows in the second: 1.5 mph/s x
    // 0.1 s = 0.15 mph. The user's distance stays at 1000, so the rider is then still 40 - 2.933 =
    // 37.067 ft behind, outside the 36 ft window.
    EXPECT_NEAR(frame(*bike, 20, 1000), 20.15f, 1e-4f) << "slot 3 closes at 1.5 mph/s";

    auto inWindow = rider(0, 1, 3, 20, -35);
    frame(*inWindow, 20, 1000);
    EXPECT_FALSE(inWindow->bandChasing) << "B = 30 + 1.5 x 4 = 36 ft";
}

TEST_F(RubberBand, ARiderFarAheadSlowsByTheRateOfItsSport) {
    auto cyclist = rider(0, 1, 2, 20, 600);
    // The cyclist loses 2 mph per second and the runner below 1.5, which is 0.2 and 0.15 mph in a
    // frame of 0.1 s. Unlike the chase above, slowing down shows in the first frame.
    EXPECT_NEAR(frame(*cyclist, 20, 1000), 19.8f, 1e-4f);
    auto runner = rider(1, 100, 2, 8, 600);
    EXPECT_NEAR(frame(*runner, 8, 1000), 7.85f, 1e-4f);
}

TEST_F(RubberBand, AStandingRiderGetsAKickAndATargetWhenTheUserStarts) {
    random.values = {3};
    auto bike = rider(0, 1, 2, 0, 0);
    bike->bandReady = true;
    // Four riders less slot 2, times the scripted draw of 3, times the two factors, gives 0.75
    // mph. The ready flag is used up by it, so the kick comes once per start.
    EXPECT_NEAR(frame(*bike, 10, 1000), (4 - 2) * 3 * 0.5f * 0.25f, 1e-5f);
    EXPECT_TRUE(bike->bandChasing);
    EXPECT_FALSE(bike->bandReady);
    EXPECT_FLOAT_EQ(bike->bandTargetSpeed, 21);
}

TEST_F(RubberBand, WithThePerGradeTableARiderAheadHoldsBackFromTheUsersSpeed) {
    records.game.GradePacing = true;
    services.gradeSpeeds[10] = 18;  // the grade under a rider without a model is 0 %
    random.values = {4};
    // A lead of 100 ft makes the rider hold back: the table's 18 mph times an effort of 0.84 gives
    // a target of 15.12 mph. With a lead of 10 ft, as below, the table's speed is taken whole.
    auto bike = rider(0, 1, 2, 18, 100);
    frame(*bike, 20, 1000);
    EXPECT_TRUE(bike->bandHold);
    EXPECT_NEAR(bike->effortFactor, 0.84f, 1e-5f);
    EXPECT_NEAR(bike->bandTargetSpeed, 18 * 0.84f, 1e-4f);
    EXPECT_LT(bike->speed, 18);

    auto beside = rider(0, 1, 2, 15, 10);
    frame(*beside, 20, 1000);
    EXPECT_EQ(beside->gradeTableIndex, 10) << "riding with the user takes the table's speed";
    EXPECT_FLOAT_EQ(beside->bandTargetSpeed, 18);
}

TEST_F(RubberBand, TheSecondSkaterCountsItsLeadFromTheFarSideOfTheOval) {
    services.courseLength = 1000;
    auto skater = rider(1, 102, 1, 8, 0);
    // Half of the 1000 ft oval is taken off first: 1500 - 500 - 1000 = 0 ft of lead. Counted
    // plainly the skater would be 500 ft ahead of the user.
    skater->courseDistance = 1500;  // level with the user at 1000, half an oval on
    frame(*skater, 8, 1000);
    EXPECT_FALSE(skater->bandChasing);
    EXPECT_FLOAT_EQ(skater->speed, 8) << "neither ahead nor behind";
}

// ---- pacers and crashes ----

TEST_F(BikeUpdate, APacerStandsWhileTheUserStandsWhenPacersWait) {
    auto pacer = records.make(0, 1, 0, 5, BikeControlMode::Pacer);
    pacer->history = std::make_unique<EIHistory>();
    // The 41 samples at 15 mph lie a quarter of a second apart and reach 10 s, so the race times
    // of 5 and 5.1 s used below fall inside the recording.
    for (int i = 0; i <= 40; ++i) pacer->history->AddSample({}, 0, 15, static_cast<float>(i) * 0.25f, 0, 0, 0, 0, 0);
    pacer->history->SetStartDistance(-1);
    timer.raceTime = 5;
    records.game.PacersWait = true;
    EXPECT_FLOAT_EQ(frame(*pacer, 0), 0);
    EXPECT_FLOAT_EQ(pacer->courseDistance, 0);
    records.game.PacersWait = false;
    timer.raceTime = 5.1f;
    EXPECT_FLOAT_EQ(frame(*pacer, 0), 15);
    EXPECT_NEAR(pacer->courseDistance, 0.1f * 15 * kFeetPerSecondPerMph, 1e-4f);
}

TEST_F(BikeUpdate, ACrashedComputerRiderIsPutBack20FtOnAfter5s) {
    // The world is declared before the bikes so that it is destroyed after them, as each bike
    // keeps a pointer to it.
    mv2::physics::World physics;
    auto bike = records.make(0, 1, 0, 2, BikeControlMode::BySpeed);
    bike->physicsWorld = &physics;
    bike->ragdoll = physics.createRagdoll();
    bike->crashed = true;
    bike->crashSpeed = 18;
    bike->lapDistance = bike->courseDistance = 400;
    // One frame brings the clock to 4.95 s, still short of 5, and the next to 5.05 s, which ends
    // the crash. The rider then goes from 400 to 420 ft and rides 0.1 x 18 x 1.4666667 = 2.64 ft
    // in that same frame. The speed is the one kept from the crash, not the 20 mph handed in.
    bike->crashClock = 4.85f;
    EXPECT_FLOAT_EQ(frame(*bike, 20), 0) << "lies still as a ragdoll";
    EXPECT_TRUE(bike->crashed);
    EXPECT_FLOAT_EQ(bike->lapDistance, 400);

    frame(*bike, 20);
    EXPECT_FALSE(bike->crashed);
    EXPECT_EQ(bike->ragdoll, nullptr);
    EXPECT_NEAR(bike->lapDistance, 420 + 0.1f * 18 * kFeetPerSecondPerMph, 1e-3f) << "and rides on at its crash speed";

    auto own = records.make(0, 1, 0, 0, BikeControlMode::OwnRider);
    own->physicsWorld = &physics;
    own->ragdoll = physics.createRagdoll();
    own->crashed = true;
    // Already past the 5 s, so a single frame is enough. For the user's own rider the end is only
    // flagged in the game record, and the crash state stays on.
    own->crashClock = 5.5f;
    frame(*own, 0);
    EXPECT_TRUE(records.game.CrashOver) << "the tick puts the user back";
    EXPECT_TRUE(own->crashed);
}

TEST_F(BikeUpdate, ACrashThatNeverBecameARagdollEndsAtOnce) {
    auto bike = records.make(1, 100, 0, 2, BikeControlMode::BySpeed);
    bike->lastStep = 3;
    bike->lapDistance = bike->courseDistance = bike->rideDistance = 50;
    bike->speed = 9;
    // No physics world is set on this bike, so no ragdoll can come of the crash. Starting it keeps
    // the speed for later, stops the rider and takes back the last step of 3 ft, from 50 to 47.
    bike->StartCrash();
    EXPECT_TRUE(bike->crashed);
    EXPECT_FLOAT_EQ(bike->crashSpeed, 9);
    EXPECT_FLOAT_EQ(bike->speed, 0);
    EXPECT_FLOAT_EQ(bike->lapDistance, 47) << "back to before the step";
    frame(*bike, 9);
    EXPECT_FALSE(bike->crashed);
}

// ---- the grade sent to the machine ----

TEST_F(BikeUpdate, DraftingLowersTheGradeSentForCyclistsOnly) {
    records.game.Drafting = 1;
    auto bike = records.make(0, 1, 0, 0, BikeControlMode::OwnRider);
    bike->drafting = true;
    bike->draftFactor = 0.5f;
    frame(*bike, 20);
    // The expected grade is asked from the same services the bike uses. The check that it lies
    // clearly below 0 matters, because with a drafted grade of 0 the comparison after it would
    // prove nothing.
    const float drafted = services.DraftingGrade(20, 0, 20);
    ASSERT_LT(drafted, -0.5f) << "the equipment physics lowers a level road";
    EXPECT_NEAR(records.game.SentGrade, drafted * 0.5f, 1e-4f);

    services.deviceType = 39;
    frame(*bike, 20);
    EXPECT_FLOAT_EQ(records.game.SentGrade, 0) << "that machine is never drafted";

    records.game.Sport = 2;
    auto rower = records.make(2, 201, 0, 0, BikeControlMode::OwnRider);
    // Set to something other than 0 so that the frame has to write the flat grade itself.
    records.game.SentGrade = 3;
    frame(*rower, 10);
    EXPECT_FLOAT_EQ(records.game.SentGrade, 0) << "rowers row on the flat";
}

}  // namespace
}  // namespace mv2::riders
