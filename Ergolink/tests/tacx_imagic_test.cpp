/*
 * Checks the Tacx i-Magic code from its tables and key decoding up to whole rides on a simulated
 * handlebar controller. The simulator takes the driver's place: a test sets keys, speed, cadence,
 * heart rate and steering, the library's loop reads them as reports, and its commands are recorded
 * for the test to inspect. Results appear in the HLDX getters from another thread, so the tests
 * wait for them with a time limit. Rides begin with the start key, and until it is seen the loop
 * reads reports without publishing them. Settings such as device, steering and dead zone are made
 * before the start.
 */
#include "Ergolink/devices/tacx/tacx_imagic.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/devices/tacx/tacx_brake.h"
#include "Ergolink/tests/fake_joystick.h"
#include "Ergolink/tests/tacx_handlebar_sim.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using Command = std::vector<uint8_t>;

// Grades past either end take the end value, 207 or 20. The 1e30 cases do not fit an int, so the
// clamp has to come before any conversion. Small steps count as well: 0.95 gives 105 and 1.0 gives
// 107, while -0.05 still gives the flat road's 93.
TEST(TacxBrake, GradeTableClampsAndFollowsItsRanges) {
    const struct {
        float grade;
        int brake;
    } cases[] = {
        {12.5f, 207}, {-5.0f, 20}, {0.0f, 93},  {0.95f, 105}, {1.0f, 107},  {-1.0f, 82},
        {-0.05f, 93}, {4.0f, 145}, {8.9f, 205}, {-3.1f, 51},  {1e30f, 207}, {-1e30f, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grade);
        EXPECT_EQ(tacxBrakeForGrade(c.grade), c.brake);
    }
}

TEST(TacxBrake, TablesByTheSpeedAndTheirPower) {
    // Raw speed 117 is 95 tenths of km/h (low-speed table), 118 is 96 (high-speed).
    EXPECT_EQ(117 * 820 / 1000, 95);
    // Speed is in tenths of km/h, and 95 and 96 lie on either side of the change of table. Power
    // is speed times resistance over 128 in whole numbers, so 95 x 40 / 128 is 29. The high table
    // first takes 40 off the speed: 200 becomes 160, and 160 x 172 / 128 is 215.
    EXPECT_EQ(tacxResistance(95, 60), 40);
    EXPECT_EQ(tacxResistance(96, 150), 131);
    EXPECT_EQ(tacxBrakePower(95, 60), 95 * 40 / 128);
    EXPECT_EQ(tacxBrakePower(200, 192), 160 * 172 / 128) << "the high table counts from 4 km/h";
    EXPECT_EQ(tacxLeastPower(200), 160 * 57 / 128);
    EXPECT_EQ(tacxMostPower(50), 50 * 107 / 128);
    for (int speed : {50, 200}) {
        SCOPED_TRACE(speed);
        // The search for a brake value takes the first one that reaches the wanted power, which is
        // only meaningful if resistance never falls as the value rises. Equal neighbours are
        // allowed.
        for (int b = 1; b <= 228; ++b) EXPECT_GE(tacxResistance(speed, b), tacxResistance(speed, b - 1));
    }
    EXPECT_EQ(tacxResistance(50, 255), 106);
    EXPECT_EQ(tacxResistance(200, 255), 182);
    // The search: the first value from 22 whose power reaches the watts, 224 at most.
    const int brake = tacxBrakeForPower(200, 200.0f);
    // The two checks together prove it is the first match: this value reaches 200 W and the one
    // below does not.
    EXPECT_GE(tacxBrakePower(200, brake), 200);
    EXPECT_LT(tacxBrakePower(200, brake - 1), 200);
    EXPECT_EQ(tacxBrakeForPower(200, 0.0f), 22);
    // Power that no value can reach gives the end of the search, not an error, so a caller cannot
    // assume the wanted watts are met.
    EXPECT_EQ(tacxBrakeForPower(200, 5000.0f), 224);
}

TEST(TacxKeys, ActiveLowBitsAndTheToggle) {
    // The toggle is global state that outlives a call, so it is cleared here, and the two 0x7F
    // checks below depend on their order.
    g_ComStuff.bButtonToggle = false;
    // A pressed key is a cleared bit: 0xEF clears bit 4, 0x6F bits 7 and 4, and 0x3F bits 7 and 6.
    EXPECT_EQ(tacxKeyCode(0xEF), 4) << "select";
    EXPECT_EQ(tacxKeyCode(0x6F), 255) << "toggle and select together: no handlebar keys";
    EXPECT_EQ(tacxKeyCode(0xBF), 16) << "next";
    EXPECT_EQ(tacxKeyCode(0xDF), 8) << "previous";
    EXPECT_EQ(tacxKeyCode(0xFF), 0);
    EXPECT_EQ(tacxKeyCode(0x7F), 2);
    EXPECT_EQ(tacxKeyCode(0x7F), 1) << "the toggle key reports 2 and 1 in turn";
    EXPECT_EQ(tacxKeyCode(0x3F), 16) << "a later key wins and ends the toggle";
    EXPECT_FALSE(g_ComStuff.bButtonToggle);
}

class TacxSession : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        // The clock is in place before the library is initialised and removed only after it has
        // shut down, so no library code runs on a clock the fixture is about to destroy.
        setLibraryClock(&clock);
        // Held in a member so that the pointer handed over below stays valid for the whole test.
        prefix = tempRoot.path().string() + "/";
        InitErgolink(nullptr, prefix.c_str());
        ComStuffSetSport(0);
        ComStuffSetWheelCir(2096.0f);
        ComStuffSetBodyWeight(165, false);
    }
    void TearDown() override {
        // Runs even when the test has already stopped the ride or the start failed, so a stop with
        // nothing running has to be harmless.
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    std::string log() const {
        std::ifstream in(tempRoot.path() / "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Holds select (0xEF) until the library accepts the start, then releases it. Releasing at once
    // could fall between two reads and be missed. If the wait fails, the ASSERT leaves only this
    // helper, with the key still down.
    void pressStart() {
        handlebar.pressKeys(0xEF);
        ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
        handlebar.pressKeys(0xFF);
    }

    mv2::testing::PacedClock clock{5000};
    // Registers itself as the driver when constructed, so it is in place before SetUp runs and
    // before any start can open a device.
    fakes::TacxHandlebarSim handlebar;
    fakes::FakeJoystick stick;
    std::string prefix;
};

TEST_F(TacxSession, TrainerWaitsForTheStartKeyThenRidesTheModel) {
    ComStuffSetDeviceID(GetEquipmentID(0, 34));
    ASSERT_EQ(g_ComStuff.nDeviceType, 29);
    handlebar.set({0xFF, 300, 85, 140, 127});
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_FALSE(handlebar.commands().empty());
    EXPECT_EQ(handlebar.commands().front(), (Command{0, 1, 0, 0, 0, 0})) << "the start command, not yet started";
    // More than 20 reports have been read by now, so the missing cadence and start below are the
    // library holding back, not a loop that has yet to run.
    ASSERT_TRUE(eventually([&] { return handlebar.reads() > 20; }));
    EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown()) << "the rider has not pressed start";
    EXPECT_EQ(HLDXGetCadence(0), 0);

    pressStart();
    EXPECT_EQ(HLDXGetButton(0), 4);
    // 300 raw is 246 tenths of km/h; on the flat the model holds it: 15.2 mph.
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 85 && HLDXGetHR(0) == 140; }));
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 15.0f; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 15.2f, 0.01f);
    ASSERT_TRUE(eventually([&] { return !handlebar.brakes().empty(); }));
    const int flatBrake = handlebar.brakes().back();
    EXPECT_GE(flatBrake, kTacxBrakeSearchFirst);
    // The power is what the brake absorbs at its echoed value.
    EXPECT_TRUE(eventually([&] { return HLDXGetWatts(0) == tacxBrakePower(246, tacxBrakeValue()); }));

    HLDXSetGradeValue(4.0f, 0);
    EXPECT_TRUE(eventually([&] { return handlebar.brakes().back() > flatBrake; })) << "a climb brakes harder";
    const auto brakes = handlebar.brakes();
    // brakes() keeps only the one-byte commands, so the six-byte start command does not take part
    // in this comparison.
    for (size_t i = 1; i < brakes.size(); ++i) EXPECT_NE(brakes[i], brakes[i - 1]) << "only changes are sent";
}

TEST_F(TacxSession, ClimbTheBrakeCannotHoldShowsTheSpeedItAllows) {
    ComStuffSetDeviceID(29);
    handlebar.set({0xFF, 300, 85, 140, 127});
    // Set before the start, so the climb applies from the first brake value.
    HLDXSetGradeValue(15.0f, 0);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    pressStart();
    // The brake absorbs at most 296 W at 24.6 km/h; the climb needs far more.
    ASSERT_TRUE(eventually([&] { return !handlebar.brakes().empty() && handlebar.brakes().back() == 224; }));
    // 2.0 km/h is 1.24 mph, so the lower bound of 1.2 sits just under the least speed shown. The
    // unit still reports 24.6 km/h; what is shown comes from the limit of the brake.
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) > 1.2f && HLDXGetSpeed(0) < 10.0f; }))
        << "the speed the brake allows, not below 2.0 km/h";
    EXPECT_EQ(HLDXGetCadence(0), 85);
}

TEST_F(TacxSession, SensorSetSpeedFromTheWheelAndNoBrake) {
    ComStuffSetDeviceID(GetEquipmentID(0, 35));
    ASSERT_EQ(g_ComStuff.nDeviceType, 30);
    handlebar.set({0xFF, 100, 70, 120, 127});
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    pressStart();
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 70; }));
    // Here the speed comes from the wheel circumference given in SetUp, 100 x 2096 x 0.0004387 =
    // 91.95 mph, and not from the 0.82 scale used for the trainer.
    EXPECT_NEAR(HLDXGetSpeed(0), 100 * 2096.0f * 0.0004387f, 1e-3f);
    EXPECT_EQ(HLDXGetWatts(0), 0);
    HLDXSetGradeValue(5.0f, 0);
    MovantrisComStop();
    const auto commands = handlebar.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands.back(), Command{0}) << "the stop releases the brake";
    // Skips the first command, the start, and the last, the release. Writing the bound as i + 1
    // keeps the unsigned size from being taken below zero.
    for (size_t i = 1; i + 1 < commands.size(); ++i) EXPECT_NE(commands[i].size(), 1u) << "no brake while riding";
    EXPECT_EQ(handlebar.openDevices(), 0);
}

TEST_F(TacxSession, SteeringAndKeysWhileACourseIsLoaded) {
    ComStuffSetDeviceID(29);
    ComStuffSetSteering(true);
    ComStuffSetTurnMultiplier(2.0f);
    ComStuffSetDeadZone(3);
    handlebar.set({0xFF, 200, 80, 0, 100});
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    pressStart();
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 80; }));
    EXPECT_EQ(HLDXGetTurn(0), 0) << "the first reading is straight";
    handlebar.set({0xFF, 200, 80, 0, 110});
    // 10 off centre, dead zone 3: 8, times 2.
    EXPECT_TRUE(eventually([] { return HLDXGetTurn(0) == 16; }));
    // Clears the 4 that pressStart left behind, so that a 0 below means the new key was ignored.
    HLDXSetButton(0, 0);
    handlebar.pressKeys(0xBF);
    // Counted after the key went down, so the reads waited for below all carried it.
    const int reads = handlebar.reads();
    ASSERT_TRUE(eventually([&] { return handlebar.reads() > reads + 20; }));
    EXPECT_EQ(HLDXGetButton(0), 0) << "keys count only while a course is loaded";
    // The key is still held, so loading the course is the only change that lets it through.
    HLDXSetCourseIsLoaded(true);
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 16; }));
    handlebar.pressKeys(0xFF);
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 0; })) << "released, the next sampling clears it";
}

TEST_F(TacxSession, UnpluggedUnitFailsTheStartWithItsReason) {
    handlebar.unplug();
    ComStuffSetDeviceID(29);
    // The start has to report failure itself and leave nothing marked as running, because the
    // driver's open is refused.
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_NE(log().find(kTacxNotPluggedText), std::string::npos);
}

// A unit that stops answering is reported once, not on every 10 ms pass, is
// asked to recover, and never holds up the stop.
TEST_F(TacxSession, FailingReadsAreReportedOnceAndRecovered) {
    ComStuffSetDeviceID(29);
    handlebar.setFailing(true);
    // Opening the device still works, so the start succeeds; only the report reads fail, and the
    // loop has to cope with that.
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // More than ten recoveries mean many failed passes, without which a single log line would
    // prove nothing.
    ASSERT_TRUE(eventually([&] { return handlebar.recoveries() > 10; }));
    EXPECT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());
    handlebar.setFailing(false);
    // Start is already held when reads resume, so accepting it shows that fresh reports are being
    // used.
    handlebar.set({0xEF, 300, 85, 140, 127});
    ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
    MovantrisComStop();
    const std::string text = log();
    const std::string failed = "the report read of the Tacx unit failed";
    const size_t first = text.find(failed);
    ASSERT_NE(first, std::string::npos);
    // Searching from one past the first match finds any second line about the same run of
    // failures.
    EXPECT_EQ(text.find(failed, first + 1), std::string::npos) << "one line for the run of failures";
    EXPECT_NE(text.find("the Tacx unit answers again"), std::string::npos);
}

TEST_F(TacxSession, HandlebarSteersAnotherMachine) {
    ComStuffSetDeviceID(0);  // the keyboard
    ComStuffSetSteering(true);
    ComStuffSetTurnMultiplier(1.0f);
    ComStuffSetExternalSteeringDevice(2);
    handlebar.set({0xFF, 0, 0, 0, 140});
    // A slow open widens the gap in which the machine's loop could find no device and open a
    // second one; opens() below would then be 2.
    handlebar.setOpenTime(std::chrono::milliseconds(20));
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_FALSE(handlebar.commands().empty());
    EXPECT_EQ(handlebar.commands().front(), (Command{0, 1, 0, 0, 0, 0})) << "the handlebar's command 6";
    // Reports must have been read at 140 before the bar moves, since the first reading becomes the
    // centre. Then 100 - 140 gives -40, with a multiplier of 1.
    ASSERT_TRUE(eventually([&] { return handlebar.reads() > 5; }));
    EXPECT_EQ(handlebar.opens(), 1) << "the start opens the handlebar before the machine's loop reads it";
    handlebar.set({0xFF, 0, 0, 0, 100});
    EXPECT_TRUE(eventually([] { return HLDXGetTurn(0) == -40; }));
    MovantrisComStop();
    EXPECT_EQ(handlebar.openDevices(), 0) << "the stop closes the handlebar";
}

}  // namespace
