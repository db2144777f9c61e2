// The ride frame's reads of the machine, its buttons, the ride flow's rules, the
// places, and what the frame rendering sends to the machine, over empty rider
// records (no rendering device) and the recording equipment library.

#include "engine/core/form/ride_tick.h"
#include "engine/core/form/motorcycle_splines.h"
#include "engine/core/form/ride_places.h"
#include "engine/core/form/ride_render.h"
#include "engine/core/form/tests/form_fixture.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/scene_object.h"
#include "platform/scene/spline.h"
#include "platform/window/joystick.h"

#include <cmath>

namespace mv2::core::testing {
namespace {

using mv2::testing::recordingEquipment;

// Runs whole ride frames, or single steps of them, on the fake clock. A test sets what the machine
// reports in recordingEquipment(), lets frames pass and reads the result from the form, the game
// or the recorded calls. rideTickGlobals() outlives a test, so the constructor resets it.
class RideTickTest : public FormTest {
protected:
    RideTickTest() {
        form->rideTimerArmed = true;
        form->joystickNumber = 999;
        // Rate 0 leaves frames unpaced, so the form does not sleep and the fake clock moves only
        // when a test advances it.
        game->GlobalData->LockFrameRate = 0;
        rideTickGlobals() = {};
        game->CharacterData = std::make_unique<CharacterBlock>();
    }
    // Runs before the base destructor, so the rider records go while the data blocks they were
    // given still exist. The table then holds stale addresses and the form is still alive, so
    // Bikes is cleared at once.
    ~RideTickTest() override {
        for (auto& bike : owned) bike.reset();
        game->Bikes = nullptr;
    }
    // Real (empty) rider records in slots 0 .. count-1, the user in slot 0.
    void withBikes(int count) {
        for (int i = 0; i < count; ++i) {
            owned[i] = std::make_unique<EIBike>(0, i == 0 ? BikeControlMode::OwnRider : BikeControlMode::BySpeed, i,
                                                nullptr, game->GameData.get(), game->CourseData.get(),
                                                &(*game->CharacterData)[i], 0, false, nullptr, nullptr, "", nullptr);
            bikes[i] = owned[i].get();
        }
        game->Bikes = bikes.data();
        game->GameData->NumBikes = count;
    }
    void withMachine(int deviceType = 7) {
        // Keyboard speed and steering are switched off so that the values come from the machine.
        // Status 0 is also what a successful start leaves behind.
        engineStart().deviceType = deviceType;
        engineStart().keyboardSpeed = engineStart().keyboardSteering = false;
        game->EquipmentStatus = 0;
    }
    // Frames `ms` apart for `total` ms.
    void frames(uint64_t total, uint64_t ms) {
        // The clock moves before each frame, and a part interval counts as a whole one:
        // frames(120, 60) runs two frames and frames(260, 260) one. ms must not be 0, or the loop
        // would never end.
        for (uint64_t t = 0; t < total; t += ms) {
            clock.advanceMs(ms);
            form->DoFrame(101);
        }
    }
    std::array<std::unique_ptr<EIBike>, 32> owned;
};

TEST_F(RideTickTest, KeyboardSpeedRisesHalfAMilePerHourEvery50ms) {
    engineStart().keyboardSpeed = true;
    form->speedUpKey = true;
    form->DoFrame(101);
    // 1000 ms holds 20 steps of 50 ms, and 20 times 0.5 is 10 mph. The margin of 0.6 leaves room
    // for one step more or less.
    frames(1000, 1);
    EXPECT_NEAR(form->speedInput, 10.0f, 0.6f);
    // A single step of 0.5 from here would reach 500.3, so the result shows the limit at work.
    form->speedInput = 499.8f;
    frames(200, 1);
    EXPECT_EQ(form->speedInput, 500.0f) << "never above 500";
    // Without a machine the keyboard's speed goes to the equipment library every 250 ms.
    EXPECT_FALSE(recordingEquipment().callsStartingWith("HLDXSetSpeed(").empty());
}

TEST_F(RideTickTest, KeyboardSteeringReturnsToTheMiddleWithoutOvershooting) {
    engineStart().keyboardSteering = true;
    form->turnInterval = 6;
    for (int start : {10, -3}) {
        SCOPED_TRACE(start);
        // The last update is kept in milliseconds. Setting it to now makes the time that the next
        // frame sees exactly the 60 ms added below.
        form->lastTurnUpdate = clock.microseconds() / 1000;
        game->TurnValue = start;
        // 60 ms is ten intervals of 6 ms. At one unit each, 10 needs all ten to reach 0 while -3
        // needs only three, so the other seven must not carry it on to 7.
        clock.advanceMs(60);
        form->DoFrame(101);
        EXPECT_EQ(game->TurnValue, 0);
    }
    form->turnLeftKey = true;
    form->lastTurnUpdate = clock.microseconds() / 1000;
    // 6000 ms is 1000 intervals, far more than the 127 units to the stop, so the frame has to
    // clamp the value.
    clock.advanceMs(6000);
    form->DoFrame(101);
    EXPECT_EQ(game->TurnValue, -127) << "held at the left stop";
}

TEST_F(RideTickTest, MachineSpeedBySportStyle) {
    withMachine();
    struct Case {
        const char* name;
        int style;
        int courseId;
        float machine;
        float expected;
    } cases[] = {
        {"road bike", 0, 0, 6, 6},
        {"the pedal car doubles it on a course other than 0", 301, 3, 6, 12},
        {"the pedal car on course 0 rides as read", 301, 0, 6, 6},
    };
    form->DoFrame(101);  // the first frame starts the 50 ms rule
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->CourseData->CharStyle = c.style;
        game->GameData->CourseID = c.courseId;
        recordingEquipment().speed = c.machine;
        // One millisecond past the 50 ms rule, so each case gets a fresh reading and not the speed
        // of the case before.
        clock.advanceMs(51);
        form->DoFrame(101);
        EXPECT_EQ(form->speedInput, c.expected);
    }
}

TEST_F(RideTickTest, SkatingCoastsDownToTheMachineSpeed) {
    withMachine();
    game->CourseData->CharStyle = 102;
    recordingEquipment().speed = 10;
    frames(120, 60);
    EXPECT_EQ(form->speedInput, 10.0f);
    recordingEquipment().speed = 0;
    // Only the target drops to 0 here and the speed stays at 10. The next 20 ms at 0.0015 mph per
    // millisecond take off 0.03, which gives 9.97.
    frames(60, 60);  // the read at this frame sets the target; the coast starts from it
    clock.advanceMs(20);
    form->DoFrame(101);
    EXPECT_NEAR(form->speedInput, 10.0f - 0.0015f * 20, 1e-4f);
    // 20 s at that rate would take off 30 mph, three times what is left, so the speed has to stop
    // at the target.
    frames(20000, 40);
    EXPECT_EQ(form->speedInput, 0.0f) << "stops at the target";
}

TEST_F(RideTickTest, GearsByJoystickAndByMachine) {
    // Only joystick 0 exists: 0 means success in the Windows joystick calls, and another id gets
    // an error code.
    struct FakeJoystick : mv2::window::JoystickSource {
        uint32_t buttons = 0;
        unsigned caps(int id, mv2::window::JoyCaps&) override { return id == 0 ? 0 : 11; }
        unsigned position(int, mv2::window::JoyInfo& info) override {
            info.buttons = buttons;
            return 0;
        }
    } joystick;
    mv2::window::setJoystickSource(&joystick);
    withMachine();
    game->GameData->ShiftUpButton = 1;
    game->GameData->ShiftDownButton = 2;
    game->GameData->Gear = 1;
    // Gear numbers run from 1 to 20, and shifting up lowers them. So 1 is the end for ShiftUp and
    // 20 the end for ShiftDown, while ShiftUp from 20 gives 19.
    joystick.buttons = 1;  // ShiftUp at gear 1
    frames(260, 260);
    EXPECT_EQ(game->GameData->Gear, 1);
    game->GameData->Gear = 20;
    joystick.buttons = 2;  // ShiftDown at gear 20
    frames(260, 260);
    EXPECT_EQ(game->GameData->Gear, 20);
    joystick.buttons = 1;
    frames(260, 260);
    EXPECT_EQ(game->GameData->Gear, 19);
    EXPECT_TRUE(recordingEquipment().called("HLDXSetGear(19, 0)"));
    // The fake is a local object, so it is unhooked before it goes out of scope.
    mv2::window::setJoystickSource(nullptr);

    // The machine's gear: 998 or more is no gear and is reset in the machine.
    game->GameData->ShiftUpButton = game->GameData->ShiftDownButton = 0;
    // Emptied so that the call found below can only come from the next frame.
    recordingEquipment().calls.clear();
    recordingEquipment().gear = 998;
    frames(260, 260);
    EXPECT_TRUE(recordingEquipment().called("HLDXSetGear(0, 0)"));
}

TEST_F(RideTickTest, MachineButtons) {
    withMachine();
    withBikes(1);
    // The pedal car reverses only below 3 mph.
    game->CourseData->CharStyle = 301;
    // With style 301 the look-back button switches reverse. The limit is strict: 2.5 mph still
    // reverses, exactly 3.0 does not.
    struct Case {
        float speed;
        bool reversed;
    } reverseCases[] = {{2.5f, true}, {3.0f, false}};
    for (const Case& c : reverseCases) {
        SCOPED_TRACE(c.speed);
        game->GameData->Reverse = false;
        form->speedInput = c.speed;
        RideTick tick{
            *form, *game, *game->GameData, game->GlobalData.get(), game->EquipData.get(), game->CourseData.get()};
        HandleMachineButton(tick, kButtonLookBack);
        EXPECT_EQ(game->GameData->Reverse, c.reversed);
    }
    // The HUD layout steps 0, 1, 2, 0.
    RideTick tick{*form, *game, *game->GameData, game->GlobalData.get(), game->EquipData.get(), game->CourseData.get()};
    form->hudLayout = 2;
    HandleMachineButton(tick, kButtonHudLayout);
    EXPECT_EQ(form->hudLayout, 0);
    HandleMachineButton(tick, kButtonHold);
    EXPECT_TRUE(game->GameData->Hold);
    HandleMachineButton(tick, kButtonPointOfView);
    EXPECT_FALSE(game->GameData->Hold) << "any other button ends the hold";
    // End of ride through the frame, and the button is cleared in the machine.
    recordingEquipment().buttons = {kButtonEnd};
    frames(510, 510);
    EXPECT_TRUE(form->endRequested);
    EXPECT_TRUE(recordingEquipment().called("HLDXSetButton(0, 0)"));
    EXPECT_TRUE(recordingEquipment().buttons.empty());
}

TEST_F(RideTickTest, SteeringCalibrationRecordsThreeExtremes) {
    withMachine();
    RideTick tick{*form, *game, *game->GameData, game->GlobalData.get(), game->EquipData.get(), game->CourseData.get()};
    _EquipmentStruct& e = *game->EquipData;
    recordingEquipment().steeringCalibration[0] = 11;
    recordingEquipment().steeringCalibration[3] = 44;
    e.TurnMult = 2;
    // The calibrate button opens step 1. Each look-back press then records one reading, in the
    // order left, centre, right, and the third brings the step back to 0.
    HandleMachineButton(tick, kButtonCalibrate);
    EXPECT_EQ(rideTickGlobals().calibrationStep, 1);
    // Readings are divided by TurnMult as whole numbers, dropping the fraction: -100 / 2 is -50, 5
    // / 2 is 2 and 101 / 2 is 50.
    for (int turn : {-100, 5, 101}) {
        recordingEquipment().turn = turn;
        HandleMachineButton(tick, kButtonLookBack);
    }
    EXPECT_EQ(e.SteeringMaxLeft, -50);
    EXPECT_EQ(e.SteeringCenter, 2);
    EXPECT_EQ(e.SteeringMaxRight, 50);
    // The raw values are copied from the machine's own calibration entries, 0 for the left stop
    // and 3 for the scale, with no division by TurnMult.
    EXPECT_EQ(e.RawSteeringMaxLeft, 11);
    EXPECT_EQ(e.RawSteeringScale, 44);
    EXPECT_EQ(rideTickGlobals().calibrationStep, 0);
    EXPECT_TRUE(recordingEquipment().called("MovantrisSetCalibratingSteering(0)"));

    // A turn multiplier of 0 measures nothing instead of dividing by it.
    e.TurnMult = 0;
    e.SteeringMaxLeft = 7;
    HandleMachineButton(tick, kButtonCalibrate);
    HandleMachineButton(tick, kButtonLookBack);
    EXPECT_EQ(e.SteeringMaxLeft, 7);
    // During a calibration the end button has another meaning: it drops the calibration and must
    // not reach the ride's end request.
    HandleMachineButton(tick, kButtonEnd);
    EXPECT_EQ(rideTickGlobals().calibrationStep, 0) << "cancelled";
    EXPECT_FALSE(form->endRequested) << "the end button only cancels a calibration";
}

TEST_F(RideTickTest, AWaitingMachineIsAskedToStartOnceASecond) {
    game->EquipmentStatus = 100;
    recordingEquipment().comStartResults = {100, 100, 100, 0};
    // With the last try at 0, the first frame tries at once, and further tries follow about 1 s
    // and 2 s later. That makes three in 2.5 s; the fourth falls in the next second and gets the 0
    // that connects the machine.
    rideTickGlobals().lastDeferredStartTry = 0;
    frames(2500, 10);
    EXPECT_EQ(recordingEquipment().callsStartingWith("MovantrisComStart(1, 1)").size(), 3u);
    frames(1000, 10);
    EXPECT_EQ(game->EquipmentStatus, 0);
}

TEST_F(RideTickTest, InactivitySendsAStoppedRiderBackToTheStart) {
    withBikes(2);
    withFrameTimer();
    game->GlobalData->nInactivityTimeoutStrategy = 1;
    engineStart().keyboardSpeed = true;
    owned[0]->rideDistance = 0;
    frames(31000, 500);
    EXPECT_FALSE(game->GameData->RestartRequest) << "a rider at the start is never reset";
    owned[0]->rideDistance = 100;
    owned[1]->lapDistance = 300;
    // Restarts the count of standing time. Otherwise the 31 s already spent at the start would
    // reset the rider long before the 30 s tested next.
    form->zeroSpeedTime = 0;
    // Ends at exactly 30 s, which must not trigger yet; the 1.5 s after it crosses the limit.
    frames(30000, 500);
    EXPECT_EQ(owned[1]->lapDistance, 300.0f) << "30 s is not yet too long";
    frames(1500, 500);
    EXPECT_EQ(owned[1]->lapDistance, 0.0f) << "every rider goes back to the start";
    EXPECT_EQ(owned[0]->rideDistance, 0.0f);
}

TEST_F(RideTickTest, FramesArePacedByTheLockedFrameRate) {
    for (int rate : {0, 30}) {
        SCOPED_TRACE(rate);
        game->GlobalData->LockFrameRate = rate;
        // Zeroed so that the next frame works out the interval for this rate and does not keep the
        // one from the case before.
        form->frameInterval = 0;
        form->DoFrame(101);  // takes the interval
        const uint64_t slept = clock.sleptMs();
        const uint64_t start = clock.microseconds() / 1000;
        // The test does not advance the clock here, so elapsed can grow only through the form's
        // own waiting. At rate 30 a frame lasts 33 whole milliseconds, at least 330 ms for ten.
        for (int i = 0; i < 10; ++i) form->DoFrame(101);
        const uint64_t elapsed = clock.microseconds() / 1000 - start;
        if (rate == 0)
            EXPECT_EQ(clock.sleptMs(), slept) << "unpaced frames only yield";
        else
            EXPECT_GE(elapsed, 10u * 33u) << "every frame waits out its interval";
    }
}

// Places count from 1 and an empty slot gets 0. In the mixed case the distances 70, 60, 50 and 10
// belong to slots 1, 2, 0 and 3, so the places by slot are 3, 1, 2, 4 and the leader is slot 1.
TEST(RidePlaces, RankBySessionDistance) {
    using D = std::array<std::optional<float>, kRideSlots>;
    struct Case {
        const char* name;
        D distances;
        std::vector<int32_t> places;  // of slots 0..n-1
        int leader;
    } cases[] = {
        {"equal distances keep the lower slot ahead", D{100.f, 100.f, 100.f}, {1, 2, 3}, 0},
        {"the last overtakes all", D{10.f, 20.f, 30.f}, {3, 2, 1}, 2},
        {"mixed", D{50.f, 70.f, 60.f, 10.f}, {3, 1, 2, 4}, 1},
        {"empty slots leave no gaps", D{std::nullopt, 5.f, std::nullopt, 9.f}, {0, 2, 0, 1}, 3},
        {"nobody", D{}, {0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither a slot nor the -1 for nobody, so a call that fails to set the leader is noticed.
        int leader = -2;
        const auto places = RankRiders(c.distances, &leader);
        for (std::size_t i = 0; i < c.places.size(); ++i) EXPECT_EQ(places[i], c.places[i]) << "slot " << i;
        EXPECT_EQ(leader, c.leader);
    }
}

TEST_F(RideTickTest, TheMachineHearsTheGradeAndTheRiderAhead) {
    withMachine();
    withBikes(3);
    game->GameData->FollowedRider = 1;
    game->GameData->Length = 10000;
    owned[0]->courseDistance = owned[0]->lapDistance = 1000;
    owned[1]->courseDistance = owned[1]->lapDistance = 1010;
    owned[2]->courseDistance = owned[2]->lapDistance = 1030;
    // Riders 1 and 2 are 10 ft and 30 ft ahead, and the nearer one counts.
    EXPECT_FLOAT_EQ(DistanceToRiderAhead(0, 10000, false), 10.0f);
    // 10 ft is 304.8 cm, and the fraction is dropped. 65535 stands for no rider within range and
    // also catches a distance that is not a number.
    EXPECT_EQ(LeaderDistanceCentimetres(10.0f), 304);
    EXPECT_EQ(LeaderDistanceCentimetres(2149.0f), 65535) << "2149 ft is beyond range";
    EXPECT_EQ(LeaderDistanceCentimetres(NAN), 65535);
    // The index is the grade cut towards zero plus 10, held within 0 to 20: 3.7 gives 3 + 10 = 13,
    // and -0.5 gives 0 + 10 = 10. -12.5 and 15 are beyond the table and land on its first and last
    // entries.
    for (auto [grade, entry] : {std::pair{-12.5f, 0}, {15.0f, 20}, {3.7f, 13}, {-0.5f, 10}}) {
        EXPECT_EQ(GradeTableIndex(grade), entry) << grade;
    }

    owned[0]->nearestBikeDistance = 10;
    game->GameData->SentGrade = -12.5f;
    owned[0]->speed = 7;
    SendGradeAndLeaderDistance(*game);
    EXPECT_TRUE(recordingEquipment().called("HLDXSetGradeValue(-12.5, 0)"));
    EXPECT_TRUE(recordingEquipment().called("HLDXSetLeadRiderDist(304)"));
    // The grade goes to the machine uncut as -12.5, but the rider's speed is filed under its
    // clamped table entry, 0.
    EXPECT_EQ(game->GradeSpeedTable[0], 7.0f);

    recordingEquipment().calls.clear();
    game->GameData->GradeType = 4;
    // The riders have not moved and are still 10 ft apart, so the 65535 below shows that the
    // stored nearestBikeDistance is sent and not a newly measured gap.
    owned[0]->nearestBikeDistance = 2149;
    SendGradeAndLeaderDistance(*game);
    EXPECT_TRUE(recordingEquipment().callsStartingWith("HLDXSetGradeValue").empty());
    EXPECT_TRUE(recordingEquipment().called("HLDXSetLeadRiderDist(65535)"));

    recordingEquipment().calls.clear();
    game->EquipmentStatus = 102;
    SendGradeAndLeaderDistance(*game);
    EXPECT_TRUE(recordingEquipment().calls.empty()) << "nothing reaches a machine that is not connected";
}

TEST_F(RideTickTest, GapsAcrossTheFinishLineAndNobodyAhead) {
    withBikes(2);
    owned[0]->courseDistance = 9990;
    owned[0]->lapDistance = 9990;
    owned[1]->courseDistance = 10010;
    owned[1]->lapDistance = 10;  // a lap on, 20 ft ahead across the line
    EXPECT_FLOAT_EQ(CourseGap(*owned[0], *owned[1], 10000, false), 20.0f);
    // By lap position alone this rider would seem 510 ft ahead across the line. The total distance
    // shows it is 9490 ft behind, so the result is 2149, the value for nobody ahead.
    owned[1]->courseDistance = owned[1]->lapDistance = 500;
    EXPECT_FLOAT_EQ(DistanceToRiderAhead(0, 10000, false), 2149.0f) << "the rider behind is not ahead";
}

TEST_F(RideTickTest, TheCountdownStepsOnceEachAndStartsTheRaceAtGo) {
    withFrameTimer();
    game->GameData->Sound = 0;  // silent: the overlays and the start still happen
    ::FrameTimer& timer = *game->FrameTimer;
    std::vector<std::array<bool, 4>> seen;
    // The clock is set by hand to fall inside each second. A flag comes on at 0.5, 1.5, 2.5 and
    // 3.2; the other times repeat a second already handled or lie after the start. The timer may
    // run only from 3 on.
    for (float t : {0.5f, 0.9f, 1.5f, 2.5f, 3.2f, 3.9f, 4.5f}) {
        timer.clock = t;
        RunStartCountdown(*game);
        seen.push_back(game->CountdownShown);
        if (t < 3) {
            EXPECT_FALSE(timer.running) << t;
        }
    }
    EXPECT_EQ(seen[0], (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(seen[3], (std::array<bool, 4>{true, true, true, false}));
    EXPECT_EQ(seen[4], (std::array<bool, 4>{true, true, true, true}));
    EXPECT_TRUE(timer.running);

    // A restart plays the countdown again; a crashed rider's restart does not.
    withBikes(1);
    game->GameData->RestartRequest = true;
    owned[0]->crashed = true;
    // False means the race was not restarted. Only the last two countdown flags are cleared, while
    // a real restart below clears all four and stops the timer.
    EXPECT_FALSE(ServeRaceRestart(*game));
    EXPECT_EQ(game->CountdownShown, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_TRUE(timer.running) << "the race goes on";
    // Set again so that the second call has a request to serve, whatever the first one left.
    game->GameData->RestartRequest = true;
    owned[0]->crashed = false;
    EXPECT_TRUE(ServeRaceRestart(*game));
    EXPECT_EQ(game->CountdownShown, (std::array<bool, 4>{}));
    EXPECT_FALSE(timer.running);
    EXPECT_FALSE(game->GameData->RestartRequest);
}

TEST_F(RideTickTest, TheExhibitExitCodeEndsARideOnlyWhenTheTypedCodeIsTheStoredOne) {
    struct Case {
        const char* name;
        bool exhibit;
        const char* stored;
        const char* typed;
        bool ends;
    } cases[] = {
        {"an exhibit without a stored code rides on", true, "", "", false},
        {"nothing typed is no code", true, "917", "", false},
        {"the stored code ends it", true, "917", "917", true},
        {"letter case counts", true, "A917", "a917", false},
        {"outside the exhibit no code ends a ride", false, "917", "917", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->endRequested = false;
        game->GlobalData->KardosaMode = c.exhibit;
        game->GlobalData->KardosaDefaultBarcode = c.stored;
        // The check works once per setting: the frames clear it whether or not the text matches,
        // so each case has to set it anew.
        engineStart().exitCodeCheck = true;
        engineStart().typedCode = c.typed;
        frames(120, 40);
        EXPECT_EQ(form->endRequested, c.ends);
        EXPECT_FALSE(engineStart().exitCodeCheck) << "the first frame takes the check";
    }
}

// A course of 2 warm-up laps of 400 ft and repetitions of 300 ft, and a motorcycle
// that starts on the main spline.
class MotorcycleSections : public RideTickTest {
protected:
    // Both sections use the same points but are separate spline objects, because the tests tell
    // the sections apart by address. The members below are already built when this body runs, so
    // mainSpline can be handed out here.
    MotorcycleSections() {
        withBikes(1);
        const std::vector<scene::V3d> points{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}};
        game->GameData->WarmupSpline = scene::Spline::create(scene::SplineType::Open, points);
        game->GameData->RepSpline = scene::Spline::create(scene::SplineType::Open, points);
        game->GameData->WarmupLength = 400;
        game->GameData->WarmupLaps = 2;
        game->GameData->RepLength = 300;
        motorcycle.path = mainSpline.get();
        motorcycle.pathLength = 1000;
        owned[0]->spline = mainSpline.get();
    }
    std::unique_ptr<scene::Spline> mainSpline =
        scene::Spline::create(scene::SplineType::Open, std::vector<scene::V3d>{{0, 0, 0}, {0, 0, 500}, {0, 0, 1000}});
    // Declared after mainSpline and so destroyed before it, since its path points there without
    // owning it.
    EISceneObject motorcycle{game->GameData.get(), nullptr, "", "", false};
};

TEST_F(MotorcycleSections, AMotorcycleRidesTheSectionOfItsRiderFromThatSectionsStart) {
    _GameStruct& g = *game->GameData;
    EIBike& rider = *owned[0];
    rider.courseDistance = 1234;
    EXPECT_FALSE(MotorcycleDistanceOnSection(motorcycle, rider, g)) << "an ordinary course: the total distance";
    g.HasWarmupAndRep = 1;
    EXPECT_FALSE(MotorcycleDistanceOnSection(motorcycle, rider, g)) << "the main spline: the total distance";
    EXPECT_EQ(motorcycle.path, mainSpline.get());

    // The distance on a section is the total less all the laps before: 450 - 400 = 50 in the
    // second warm-up lap, and 1120 - 800 - 300 = 20 after two warm-up laps and one repetition. A
    // motorcycle that changes spline is placed 15 ft beyond that, at 65 and 35.
    struct Step {
        const char* name;
        const scene::Spline* spline;
        float total, lap;
        float distance;
        float length;
        float placedAt;  // where the motorcycle is put when it changes spline; -1 it stays
    } steps[] = {
        {"onto the warm-up in its second lap", g.WarmupSpline.get(), 450, 50, 50, 400, 65},
        {"on along the warm-up", g.WarmupSpline.get(), 460, 60, 60, 400, -1},
        {"onto the repetitions, one done", g.RepSpline.get(), 800 + 300 + 20, 20, 20, 300, 35},
        {"in the third repetition", g.RepSpline.get(), 800 + 600 + 5, 5, 5, 300, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rider.spline = step.spline;
        rider.courseDistance = step.total;
        rider.lapDistance = step.lap;
        // A marker: if the motorcycle is not placed anew, -1 is still there after the call.
        motorcycle.pathDistance = -1;
        const std::optional<float> distance = MotorcycleDistanceOnSection(motorcycle, rider, g);
        ASSERT_TRUE(distance);
        EXPECT_FLOAT_EQ(*distance, step.distance);
        EXPECT_EQ(motorcycle.path, step.spline);
        EXPECT_FLOAT_EQ(motorcycle.pathLength, step.length);
        EXPECT_FLOAT_EQ(motorcycle.pathDistance, step.placedAt);
    }
}

TEST_F(MotorcycleSections, AMotorcycleStartsOnTheWarmUpOrBesideTheReverseLane) {
    _GameStruct& g = *game->GameData;
    _CourseDataStruct& course = *game->CourseData;
    // The place lies 10 ft beyond StartFeet, so 590 gives 600.
    g.StartFeet = 590;
    MotorcyclePlace place = MotorcycleStartPlace(*game, motorcycle, 0);
    EXPECT_EQ(place.spline, mainSpline.get());
    EXPECT_FLOAT_EQ(place.length, 1000);
    EXPECT_FLOAT_EQ(place.distance, 600) << "10 ft beyond the start";
    EXPECT_FLOAT_EQ(place.offset, 0);

    // The user rides the course in reverse: its lane's offset at 600 ft.
    course.ReverseOffset.fill({-1.0f, 0.0f});
    // The lane's offset runs in a straight line between the two entries and keeps the last value
    // beyond them. 600 ft is past 528 and gives -4; a start at 254 gives 264 ft, half of 528, and
    // so 0.
    course.ReverseOffset[0] = {0, 4};
    course.ReverseOffset[1] = {528, -4};
    course.ReverseDirection[0] = true;
    place = MotorcycleStartPlace(*game, motorcycle, 0);
    EXPECT_EQ(place.spline, mainSpline.get());
    EXPECT_FLOAT_EQ(place.offset, -4);
    g.StartFeet = 254;
    EXPECT_FLOAT_EQ(MotorcycleStartPlace(*game, motorcycle, 0).offset, 0) << "halfway between 4 and -4";

    // The motorcycle's own path is still the main spline, but the sections take precedence, and
    // the length becomes the warm-up's 400.
    g.HasWarmupAndRep = 1;
    place = MotorcycleStartPlace(*game, motorcycle, 0);
    EXPECT_EQ(place.spline, g.WarmupSpline.get()) << "a course with sections starts on its warm-up";
    EXPECT_FLOAT_EQ(place.length, 400);
    EXPECT_FLOAT_EQ(place.offset, 0);
}

}  // namespace
}  // namespace mv2::core::testing
