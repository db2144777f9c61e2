/*
 * Checks the Nury Tec treadmill support: first the list of incline commands worked out for a
 * grade, then sessions with a simulated treadmill. Connecting takes two stages, since
 * MovantrisComStart only returns a wait code and NoDialogsContinueConnecting has to be called
 * until the rider has pressed REMOTE. The simulator answers polls only after it has received 0xAC
 * back, so speed and heart rate depend on that echo. After that the host's grade goes out as
 * single incline steps, and a stop can come from either side.
 */
#include "Ergolink/devices/powerjog/nurytec.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/tests/nurytec_treadmill_sim.h"
#include "Ergolink/tests/serial_machine_session.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using Frame = std::vector<uint8_t>;

TEST(NurytecIncline, StepsOfHalfAPercentTowardTheGrade) {
    // 2.3 % rounds to 2.5 %: five steps up from 0.
    const auto up = nurytecInclineSteps(0, 2.3f);
    // The current incline is given in tenths of a percent and the grade in percent; the steps are
    // 5, 10, 15, 20 and 25, each sent as four ASCII digits.
    ASSERT_EQ(up.size(), 5u);
    EXPECT_EQ(up.front(), (Frame{0xA4, '0', '0', '0', '5'}));
    EXPECT_EQ(up.back(), (Frame{0xA4, '0', '0', '2', '5'}));
    EXPECT_EQ(nurytecInclineSteps(0, 4.5f).back(), (Frame{0xA4, 0x30, 0x30, 0x34, 0x35}));
    // Remainders 1 and 2 round down, 3 and 4 up.
    EXPECT_EQ(nurytecInclineSteps(0, 0.2f).size(), 0u);
    // 0.4 is 4 tenths, which rounds up to 5 and takes one step; 0.2 rounds down to 0, where the
    // belt already is.
    EXPECT_EQ(nurytecInclineSteps(0, 0.4f).size(), 1u);
    // From 23 the steps are 20, 15 and 10: the first is only 3 tenths, and the rest are full ones.
    const auto down = nurytecInclineSteps(23, 1.0f);
    ASSERT_EQ(down.size(), 3u) << "an incline off the grid is first put on it";
    EXPECT_EQ(down[0], (Frame{0xA5, '0', '0', '2', '0'}));
    EXPECT_EQ(down[2], (Frame{0xA5, '0', '0', '1', '0'}));
    EXPECT_EQ(nurytecInclineSteps(0, 40.0f).back(), (Frame{0xA4, '0', '1', '2', '0'})) << "at most 12 %";
    // A grade below 0 counts as 0, so a level treadmill gets no command.
    EXPECT_TRUE(nurytecInclineSteps(0, -3.0f).empty());
}

class Nurytec : public fakes::SerialMachineSession<fakes::NurytecTreadmill> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(1);
        ComStuffSetDeviceID(GetEquipmentID(1, 11));
        ComStuffSetCOMPort(1);
    }
    int continueConnecting(int calls = 40) {
        int result = ERGOLINK_CONSOLE_WAIT;
        // Stops at the first result other than the wait code. If the calls run out first, the wait
        // code itself is returned, which is how a test sees that the connect is still pending.
        for (int i = 0; i < calls && result == ERGOLINK_CONSOLE_WAIT; ++i) result = NoDialogsContinueConnecting();
        return result;
    }
    // The connect, with the rider at the console once the library waits there.
    void connect() {
        ASSERT_EQ(MovantrisComStart(true, true), ERGOLINK_CONSOLE_WAIT);
        machine.pressRemote();
        ASSERT_EQ(continueConnecting(), ERGOLINK_CONNECTED);
    }
};

TEST_F(Nurytec, RemoteButtonThenSpeedHeartRateAndIncline) {
    ASSERT_EQ(g_ComStuff.nDeviceType, kNurytecCode);
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_CONSOLE_WAIT);
    EXPECT_EQ(g_nNoDialogState, kConsoleConnectPending);
    // Without the button press, further calls must neither connect nor start the belt.
    EXPECT_EQ(continueConnecting(3), ERGOLINK_CONSOLE_WAIT);
    EXPECT_FALSE(machine.running());

    machine.pressRemote();
    EXPECT_EQ(continueConnecting(), ERGOLINK_CONNECTED);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_TRUE(eventually([&] { return machine.remote(); })) << "0xAC went back to the treadmill";
    ASSERT_TRUE(eventually([&] { return machine.running(); }));
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());

    // Frame F0 "0100": (100 + 1) x 0.0621 mph.
    machine.set(100, 141);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 6.0f && HLDXGetHR(0) == 141; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 6.27f, 0.01f);
    HLDXSetGradeValue(2.3f, 0);
    ASSERT_TRUE(eventually([&] { return machine.inclineSteps().size() >= 5; }));
    const auto steps = machine.inclineSteps();
    EXPECT_EQ(steps.front(), (std::pair<uint8_t, int>{0xA4, 5}));
    EXPECT_EQ(steps[4], (std::pair<uint8_t, int>{0xA4, 25}));
    HLDXSetGradeValue(0.0f, 0);
    // The way back from 25 runs through 20, 15, 10 and 5, so the last step is awaited, not the
    // first. back() has an element here because five steps were already seen.
    EXPECT_TRUE(eventually([&] { return machine.inclineSteps().back() == std::pair<uint8_t, int>{0xA5, 0}; }));
    MovantrisComStop();
    EXPECT_TRUE(eventually([&] { return machine.stops() == 1; })) << "the stop byte ends the belt";
}

TEST_F(Nurytec, StopAtTheConsoleSignalsTheHost) {
    connect();
    // Cleared first, so that a 1 afterwards comes from the stop byte.
    HLDXSetButton(0, 0);
    machine.pressStop();
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 1; }));
}

TEST_F(Nurytec, BrokenFramesAreDropped) {
    connect();
    machine.set(50, 90);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 90; }));
    // A speed frame with letters for digits, and one cut short.
    machine.pty().send(mv2::testing::Bytes{0xF0, '9', 'x', '9', '9', 0xF5, '0', '2'});
    // The new heart rate of 95 marks a good frame read after the broken bytes; only then does the
    // speed check mean anything. It expects (50 + 1) x 0.0621 = 3.167.
    machine.set(50, 95);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 95; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 51 * 0.0621f, 1e-4f) << "no speed from a broken frame";
}

TEST_F(Nurytec, SilentTreadmillKeepsWaitingAndStops) {
    // With no REMOTE byte arriving, the connect stays pending and is not reported as failed, and
    // the session must not count as running.
    machine.pty().setSilent(true);
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_CONSOLE_WAIT);
    EXPECT_EQ(continueConnecting(5), ERGOLINK_CONSOLE_WAIT);
    EXPECT_FALSE(g_ComStuff.bRunning);
}

}  // namespace
