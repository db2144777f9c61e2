/*
 * Checks the Powerjog treadmill driver, from the meaning of single console replies up to a full
 * connect and ride. The reply tests call the parser and the grade formatter directly; the two are
 * linked by the console's maximum grade, which is shared state that a reply sets and the formatter
 * reads. The session tests run against a simulated console and compare the commands it received
 * with the live record and the log. Connecting may take several calls: the start returns a wait
 * result, and the host continues until the rider has chosen the program at the console.
 */
#include "Ergolink/devices/powerjog/powerjog.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/devices/powerjog/powerjog_reply.h"
#include "Ergolink/tests/powerjog_console_sim.h"
#include "Ergolink/tests/serial_machine_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

TEST(PowerjogReplies, WhatEachReplyMeans) {
    // The maximum grade outlives a single call, so it is cleared first to keep an earlier test's
    // value out.
    resetPowerjogMaxGrade();
    EXPECT_EQ(powerjogReplyResult("#ACK\r"), 0);
    // A NAK gives its own number as the result, 0 stands for success, and a reply of no known form
    // gives 11.
    EXPECT_EQ(powerjogReplyResult("#NAK 15\r"), 15);
    EXPECT_STREQ(PowerjogErrorText(15), "The machine is not externally controlled");
    EXPECT_STREQ(PowerjogErrorText(-1), "Timeout waiting for PowerJog to respond.");
    EXPECT_STREQ(PowerjogErrorText(28), "unknown");
    EXPECT_EQ(powerjogReplyResult("#NAK xx\r"), 8) << "a NAK without its number is no acknowledgement";
    EXPECT_EQ(powerjogReplyResult("#SOMETHING\r"), 11);
    EXPECT_EQ(powerjogReplyResult("#?EMG 12.5\r"), 0);
    EXPECT_FLOAT_EQ(powerjogMaxGrade(), 12.5f);
    // The reply still counts as answered, so the result is 0 although its value is not taken.
    EXPECT_EQ(powerjogReplyResult("#?EMG nan\r"), 0);
    EXPECT_FLOAT_EQ(powerjogMaxGrade(), 12.5f) << "a grade that is no number keeps the last";
}

TEST(PowerjogReplies, GradeCommandsKeepToTheConsolesMaximum) {
    resetPowerjogMaxGrade();
    EXPECT_EQ(powerjogGradeCommand(4.56f), "#TG 00.0\r") << "without a maximum every grade is flat";
    // Parsing this reply is what sets the maximum for the cases below. Grades are cut to tenths,
    // not rounded: 4.56 becomes 04.5 and 9.99 becomes 09.9. 12.34 is held at 10.0, and a descent
    // is sent as flat.
    powerjogReplyResult("#?EMG 10.0\r");
    const struct {
        float grade;
        const char* command;
    } cases[] = {
        {4.56f, "#TG 04.5\r"}, {12.34f, "#TG 10.0\r"}, {-2.0f, "#TG 00.0\r"},
        {0.05f, "#TG 00.0\r"}, {9.99f, "#TG 09.9\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grade);
        EXPECT_EQ(powerjogGradeCommand(c.grade), c.command);
    }
    // The command has room for two digits before the point, so even a huge maximum and grade end
    // at 99.9.
    powerjogReplyResult("#?EMG 1e30\r");
    EXPECT_EQ(powerjogGradeCommand(1e20f), "#TG 99.9\r");
}

class Powerjog : public fakes::SerialMachineSession<fakes::PowerjogConsole> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(1);
        ComStuffSetDeviceID(GetEquipmentID(1, 12));
        ComStuffSetCOMPort(1);
    }
    std::string log() const {
        std::ifstream in(prefix + "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Continues until the connect is no longer waiting, at most `calls` times.
    int continueConnecting(int calls = 40) {
        // Starting from the wait result makes sure at least one call is made. The loop ends at the
        // first other result, be it connected or failed, and still returns the wait result when
        // the calls run out.
        int result = ERGOLINK_CONSOLE_WAIT;
        for (int i = 0; i < calls && result == ERGOLINK_CONSOLE_WAIT; ++i) result = NoDialogsContinueConnecting();
        return result;
    }
};

// Without dialogs the connect waits at the console step by step: the host is
// told to continue, and the treadmill starts only once the rider has chosen
// "Powerjog Interactive".
TEST_F(Powerjog, ConnectWaitsAtTheConsoleThenRides) {
    ASSERT_EQ(g_ComStuff.nDeviceType, kPowerjogCode);
    // The simulated console now answers its polls with NAK 15 until it receives #!X, so the
    // connect can only get on by releasing it.
    machine.holdByAnotherProgram();
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_CONSOLE_WAIT);
    EXPECT_EQ(g_nNoDialogState, kConsoleConnectPending);
    EXPECT_FALSE(g_ComStuff.bRunning) << "no loop talks to the console meanwhile";
    EXPECT_EQ(continueConnecting(5), ERGOLINK_CONSOLE_WAIT) << "the rider has not chosen the program";
    EXPECT_GE(machine.count("#!X"), 1) << "the console held by another program is released";
    EXPECT_GE(machine.count("#?EMG"), 1);
    EXPECT_FLOAT_EQ(powerjogMaxGrade(), 10.0f);

    // The rider's choice reaches the driver as an unasked line between the replies, and the next
    // continue calls pick it up.
    machine.press("KPI");
    EXPECT_EQ(continueConnecting(), ERGOLINK_CONNECTED);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_EQ(machine.count("#DARROWS 101"), 1);
    EXPECT_EQ(machine.count("#DARROWS 000"), 1);
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());

    machine.setValues("5.5", 128);
    // The grade goes out as a #TG command cut to tenths, which is why the console sees 04.5 for
    // 4.56.
    HLDXSetGradeValue(4.56f, 0);
    HLDXSetCourseIsLoaded(true);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 5.5f && HLDXGetHR(0) == 128; }));
    EXPECT_TRUE(eventually([&] { return machine.lastGrade() == "04.5"; }));
    EXPECT_GE(machine.count("#!I TI 0%"), 1);
    // The count compares whole commands, so 0% from the connect and 00% from the ride are told
    // apart.
    EXPECT_TRUE(eventually([&] { return machine.count("#!I TI 00%") >= 1; })) << "the ride's keep-alive";
    MovantrisComStop();
    EXPECT_TRUE(eventually([&] { return machine.count("#!I TI 100%") == 1; }))
        << "the console is told the ride is over";
}

TEST_F(Powerjog, ExitAtTheConsoleEndsTheRide) {
    // The simulated console adds the rider's choice to its answer to the maximum-grade query, so
    // the start finds it at once and needs no continue calls.
    machine.chooseInteractiveAfterMaxGrade();
    ASSERT_EQ(MovantrisComStart(true, true), ERGOLINK_CONNECTED) << "a console that answers at once connects at once";
    HLDXSetCourseIsLoaded(true);
    machine.setValues("3.0", 100);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 3.0f; }));
    machine.press("KEXIT");
    // The key alone ends the session, before the host calls the stop. The stop that follows must
    // then leave out the closing 100% message.
    ASSERT_TRUE(eventually([] { return !g_ComStuff.bRunning; }));
    EXPECT_EQ(HLDXGetButton(0), 1);
    MovantrisComStop();
    EXPECT_EQ(machine.count("#!I TI 100%"), 0) << "the console ended the ride itself";
}

TEST_F(Powerjog, SilentConsoleWaitsAndSaysSo) {
    machine.pty().setSilent(true);
    // Silence is treated as waiting, not as a failure, so the host may go on asking; the log is
    // where the reason appears.
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_CONSOLE_WAIT);
    EXPECT_EQ(continueConnecting(3), ERGOLINK_CONSOLE_WAIT);
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_NE(log().find("the Powerjog console does not answer"), std::string::npos);
    EXPECT_EQ(HLDXGetSpeed(0), 0.0f);
}

// A console that answers the maximum-grade query with a run of bytes and no
// carriage return is cut off at 50 bytes; the connect fails with the text of
// an unknown reply instead of reading on.
TEST_F(Powerjog, EndlessReplyIsCutOffAndFailsTheConnect) {
    // The console sends 60 bytes without an end, 10 more than the limit. The failed connect also
    // closes the port and returns to the idle state, so nothing is left to continue.
    machine.babbleOnMaxGrade();
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_NO_CONNECTION);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    const std::string text = log();
    EXPECT_NE(text.find("cut off"), std::string::npos);
    EXPECT_NE(text.find("Error connecting to PowerJog."), std::string::npos);
}

TEST_F(Powerjog, PortThatDoesNotOpenFailsWithTheTreadmillsText) {
    ComStuffSetCOMPort(7);
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_NO_CONNECTION);
    // The simulated console is on port 1, so its empty command list shows that the failed start
    // did not fall back to it.
    EXPECT_TRUE(machine.commands().empty());
}

}  // namespace
