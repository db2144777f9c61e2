#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/devices/csafe/csafe_module.h"
#include "Ergolink/tests/csafe_machine.h"
#include "Ergolink/tests/serial_machine_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::hexBytes;

using mv2::testing::eventually;

class CsafeSession : public fakes::SerialMachineSession<fakes::CsafeMachine> {
protected:
    void configure(int sport, int index) {
        ComStuffSetSport(sport);
        ComStuffSetDeviceID(GetEquipmentID(sport, index));
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
        ComStuffSetAge(40);
        ComStuffSetGender(1);
    }
};

TEST_F(CsafeSession, TreadmillReachesInUseAndReportsSpeedAndHeartRate) {
    configure(1, 4);  // CSAFE treadmill, code 102
    ASSERT_EQ(g_ComStuff.nDeviceType, 102);
    machine.setRawUpload(hexBytes("F1 05 A5 03 C8 00 11 B0 01 8C 47 F2"));
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(machine.state(), 5);
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    // The set-up told the machine the rider's weight, low byte first; consoles
    // take age 35 and gender 0 whatever the rider's own.
    EXPECT_EQ(machine.countFrames({0x2B, 0x05, 165, 0x00, 0x07, 35, 0x00}), 1);
    EXPECT_EQ(machine.countFrames({0x02, 0x02, 0xA5, 0xB0}), 1);

    HLDXSetCourseIsLoaded(true);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 19.99f && HLDXGetHR(0) == 140; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 20.0f);
    EXPECT_EQ(HLDXGetCadence(0), 0);

    // Grades travel in tenths of a percent, low byte first: 75 is 4B 00.
    const Bytes grade75{0x28, 0x03, 0x4B, 0x00, 0x4C};
    HLDXSetGradeValue(7.5f, 0);
    ASSERT_TRUE(eventually([&] { return machine.countFrames(grade75) == 1; }));
    const size_t polls = static_cast<size_t>(machine.countCommand(0xAA));
    ASSERT_TRUE(eventually([&] { return static_cast<size_t>(machine.countCommand(0xAA)) > polls + 5; }));
    EXPECT_EQ(machine.countFrames(grade75), 1) << "the same grade goes out once";
    EXPECT_TRUE(sent(hexBytes("F1 28 03 4B 00 4C 2C F2")));

    // 15 %: the checksum F1 travels stuffed.
    HLDXSetGradeValue(15.0f, 0);
    const Bytes stuffed = hexBytes("F1 28 03 96 00 4C F3 01 F2");
    ASSERT_TRUE(eventually([&] { return sent(stuffed); }));

    MovantrisComStop();
    EXPECT_EQ(machine.state(), 7) << "closing in InUse sends go Finished";
}

TEST_F(CsafeSession, StuffedRepliesAreAccepted) {
    configure(1, 4);
    machine.setValues(0xF0, 0x11, 0, 0xF1, 0, 1);  // 24.0 mph; a heart rate above 240 reads 0
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 23.99f; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 24.0f);
    EXPECT_EQ(HLDXGetHR(0), 0);
}

TEST_F(CsafeSession, BicycleThatFinishesRestartsAndComesBack) {
    configure(0, 14);  // CSAFE-2 bicycle, code 8
    ASSERT_EQ(g_ComStuff.nDeviceType, 8);
    machine.setValues(0, 0x11, 90, 130, 200, 6);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    HLDXSetCourseIsLoaded(true);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 90 && HLDXGetHR(0) == 130; }));
    EXPECT_EQ(HLDXGetWatts(0), 200);
    EXPECT_EQ(HLDXGetGear(0), 6);
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) > 1.0f; })) << "speed from power";

    machine.setState(7);
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 2; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_EQ(HLDXGetCadence(0), 0);

    // The rider steps back on: the console is Ready again.
    machine.setState(1);
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 4; }));
    EXPECT_EQ(machine.state(), 5);
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 90; }));
}

TEST_F(CsafeSession, PausedTreadmillStopsTheRider) {
    configure(1, 4);
    machine.setValues(120, 0x11, 0, 120, 0, 1);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 11.9f; }));
    machine.setState(6);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetButton(0) == 2; }));
}

TEST_F(CsafeSession, UserIdEnteredAtTheConsoleWithoutDialogs) {
    configure(0, 14);
    machine.requireId(true);
    machine.setValues(0, 0x11, 80, 120, 150, 3);
    // The start waits at the console: connected, but not running until the ID comes.
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(g_nNoDialogState, kCsafeFullStartAgainLater);
    EXPECT_EQ(machine.state(), 2);
    EXPECT_EQ(NoDialogsContinueConnecting(), ERGOLINK_CONSOLE_WAIT);

    machine.enterId();
    EXPECT_EQ(NoDialogsContinueConnecting(), 0);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_EQ(machine.state(), 5);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 80; }));
}

// The console takes the rider without an ID after all: the start it was
// waiting for is complete, and the continuation says so.
TEST_F(CsafeSession, ConsoleThatGoesInUseWithoutTheIdEndsTheWait) {
    configure(0, 14);
    machine.requireId(true);
    machine.setValues(0, 0x11, 80, 120, 150, 3);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_EQ(g_nNoDialogState, kCsafeFullStartAgainLater);
    machine.requireId(false);
    EXPECT_EQ(NoDialogsContinueConnecting(), 0);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_EQ(machine.state(), 5);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 80; }));
}

// A state command that gave up leaves no reply behind for the next one.
TEST_F(CsafeSession, StateCommandsReadTheirOwnReplies) {
    configure(0, 14);
    machine.requireId(true);
    ASSERT_EQ(HLDXOpenPort(), 0);
    ASSERT_EQ(CSAFEGotoState(2), csafe::kIdle);
    EXPECT_EQ(CSAFEGotoState(5), csafe::kIdle) << "no ID yet: the machine stays Idle";
    machine.enterId();
    EXPECT_EQ(CSAFEGetStatus(), csafe::kHaveId);
    // A reply that came too late for its command is not taken for the next one.
    machine.pty().send(fakes::CsafeMachine::frame({0x02}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(CSAFEGetStatus(), csafe::kHaveId);
}

TEST_F(CsafeSession, BasicBicycleWaitsForTheIdInWatchMode) {
    configure(0, 13);  // CSAFE bicycle, code 11
    ASSERT_EQ(g_ComStuff.nDeviceType, 11);
    machine.setValues(0, 0x11, 75, 125, 180, 4);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(g_nCsafeIdMode, 1);
    EXPECT_EQ(g_nNoDialogState, kCsafeUserIdInBasicStart);
    EXPECT_EQ(machine.state(), 2);
    EXPECT_EQ(NoDialogsContinueConnecting(), ERGOLINK_CONSOLE_WAIT);

    machine.enterId();
    EXPECT_EQ(NoDialogsContinueConnecting(), 0);
    EXPECT_EQ(machine.state(), 5);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 75 && HLDXGetWatts(0) == 180; }));
    EXPECT_EQ(HLDXGetGear(0), 4);
    EXPECT_EQ(HLDXGetHR(0), 125);
}

TEST_F(CsafeSession, StepperSpeedFromItsStepRate) {
    configure(1, 5);  // CSAFE-2 stepper, code 111
    ASSERT_EQ(g_ComStuff.nDeviceType, 111);
    machine.setValues(0, 0x11, 50, 110, 0, 3);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(machine.countFrames({0x02, 0x04, 0xA5, 0xA7, 0xB0, 0xA4}), 1);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 50; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 50 * 0.0926f, 1e-4f);
    EXPECT_EQ(HLDXGetGear(0), 3);
}

// A machine that never answers is not there: no start path reports it started.
TEST_F(CsafeSession, SilentMachineGivesNoConnection) {
    machine.pty().setSilent(true);
    struct Case {
        int sport, code;
    };
    for (const Case& c :
         {Case{1, 102}, Case{0, 8}, Case{0, 11}, Case{0, 50}, Case{1, 111}, Case{1, 121}, Case{1, 122}, Case{2, 309}}) {
        SCOPED_TRACE(c.code);
        ComStuffSetSport(c.sport);
        ComStuffSetDeviceID(c.code);
        ComStuffSetCOMPort(1);
        EXPECT_EQ(MovantrisComStart(true, true), 102);
        EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
        EXPECT_FALSE(g_ComStuff.bRunning);
        EXPECT_TRUE(g_bLoopStopped) << "no loop runs";
        EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle) << "the port is closed";
    }
}

// A console that answers but is not ready keeps the user ID pending (100): the
// start goes on and the continuation connects once the console is Ready. The
// continuation's test ends the polling loop before it talks to the machine.
TEST_F(CsafeSession, PendingUserIdContinuesOnceTheConsoleIsReady) {
    configure(1, 15);  // SportsArt treadmill, code 121
    ASSERT_EQ(g_ComStuff.nDeviceType, 121);
    machine.setState(0);
    machine.holdState(true);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_EQ(g_nNoDialogState, kCsafeUserIdAfterTest);
    EXPECT_TRUE(g_ComStuff.bRunning);

    machine.holdState(false);
    machine.setState(1);
    machine.setValues(80, 0x11, 0, 100, 0, 1);
    EXPECT_EQ(NoDialogsContinueConnecting(), ERGOLINK_CONSOLE_WAIT);
    EXPECT_EQ(g_nNoDialogState, kCsafeFullStartAgain);
    EXPECT_TRUE(g_bLoopStopped) << "the loop ended before the test";
    EXPECT_FALSE(g_ComStuff.bRunning);

    EXPECT_EQ(NoDialogsContinueConnecting(), 0);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_EQ(machine.state(), 5);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 7.99f && HLDXGetHR(0) == 100; }));
}

TEST_F(CsafeSession, CloseOutsideInUseResets) {
    configure(1, 4);
    ASSERT_EQ(MovantrisComStart(true, false), 0);
    machine.setState(2);
    MovantrisComStop();
    EXPECT_EQ(machine.state(), 1);
    EXPECT_GE(machine.countCommand(0x81), 1);
}

}  // namespace
