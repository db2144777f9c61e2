/*
 * Checks the orientation tracker: the conversion of a report into angles, the port functions used
 * directly, and a full session in which the library opens and polls the tracker itself.
 * TrackerOpen does the hand-shake, and each TrackerRead then sends one poll and returns three
 * angles, falling back on the last ones when no report comes. The tracker is optional to a
 * session: if it fails to open, the session still starts and its flag is cleared.
 */
#include "Ergolink/devices/tracker/orientation_tracker.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/fake_joystick.h"
#include "Ergolink/tests/orientation_tracker_sim.h"
#include "testing/com_port_map.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using mv2::testing::hexBytes;

// Each angle is a signed word, low byte first, times 180 / 32768: 0x4000 is 16384 and gives 90,
// 0xC000 is -16384 and gives -90, and 0x7FFF stops just short of 180.
TEST(TrackerReports, ThreeSignedAnglesInDegrees) {
    const uint8_t report[6] = {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F};
    const auto angles = trackerAngles(report);
    EXPECT_FLOAT_EQ(angles[0], 90.0f);
    EXPECT_FLOAT_EQ(angles[1], -90.0f);
    EXPECT_NEAR(angles[2], 179.9945f, 1e-4f);
}

// The tracker on COM2 beside the machine on COM1.
class Tracker : public mv2::testing::DataRootTest {
protected:
    // The clock and the port map must be in place before a test opens COM2, which leads to the
    // simulator's pseudo-terminal.
    void SetUp() override {
        clock.watch(tracker.pty());
        setLibraryClock(&clock);
        ports.assign(2, tracker.pty().devicePath());
        prefix = tempRoot.path().string() + "/";
        setLogFolder(prefix.c_str());
    }
    // The library gives up the clock here because the clock is a member of the fixture and is
    // destroyed soon after.
    void TearDown() override {
        TrackerClose();
        closeDebugLog();
        setLibraryClock(nullptr);
    }
    std::string prefix;
    // Declared before the tracker, which takes its address, so it is built first and destroyed
    // last.
    mv2::testing::PacedClock clock{1000};
    fakes::OrientationTracker tracker{&clock};
    mv2::testing::ComPortMap ports;
};

TEST_F(Tracker, HandshakeThenPollsAndTheLastAnglesOnSilence) {
    ASSERT_EQ(TrackerOpen(2), 1);
    tracker.setReport(hexBytes("00 40 00 C0 FF 7F"));
    float a = 0, b = 0, c = 0;
    TrackerRead(a, b, c);
    EXPECT_FLOAT_EQ(a, 90.0f);
    EXPECT_FLOAT_EQ(b, -90.0f);
    EXPECT_NEAR(c, 179.9945f, 1e-4f);
    tracker.stopReporting();
    const uint64_t before = clock.milliseconds();
    TrackerRead(a, b, c);
    EXPECT_FLOAT_EQ(a, 90.0f) << "a poll without its report gives the last angles";
    EXPECT_FLOAT_EQ(b, -90.0f);
    EXPECT_LE(clock.milliseconds() - before, 50u) << "the poll waits a few milliseconds, not more";
    // The simulator counts a poll even when it withholds the report, so 2 means one poll per read
    // and no repeat after the silence.
    EXPECT_EQ(tracker.polls(), 2);
}

TEST_F(Tracker, WrongAnswerClosesThePort) {
    tracker.wakeAnswer('x');
    EXPECT_EQ(TrackerOpen(2), 0);
    EXPECT_FALSE(trackerIsOpen());
    // Only COM2 was assigned in SetUp, so COM3 fails without any hand-shake.
    EXPECT_EQ(TrackerOpen(3), 0) << "a port with nothing there";
}

TEST_F(Tracker, SessionFindsItAndItsThreadReadsIt) {
    InitErgolink(nullptr, prefix.c_str());
    fakes::FakeJoystick stick;
    ComStuffSetDeviceID(0);  // the keyboard, "on" COM1
    ComStuffSetCOMPort(1);
    g_ComStuff.bTrackerEnabled = true;  // no export sets it
    tracker.setReport(hexBytes("00 20 00 00 00 E0"));
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(g_ComStuff.bTrackerEnabled);
    EXPECT_TRUE(trackerIsOpen());
    // The test never calls TrackerRead itself, so these polls come from the session.
    EXPECT_TRUE(eventually([&] { return tracker.polls() > 5; })) << "the tracker thread polls it";
    MovantrisComStop();
    EXPECT_FALSE(trackerIsOpen()) << "the close shuts the tracker's port";
    ShutdownErgolink();
    std::ifstream in(tempRoot.path() / "COMDebug.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("after opening tracker port"), std::string::npos);
}

TEST_F(Tracker, SessionWithoutATrackerSwitchesItOff) {
    tracker.wakeAnswer('x');
    InitErgolink(nullptr, prefix.c_str());
    fakes::FakeJoystick stick;
    ComStuffSetDeviceID(0);
    ComStuffSetCOMPort(1);
    g_ComStuff.bTrackerEnabled = true;
    // The wrong wake-up answer must not fail the start: it still returns 0, and only the tracker
    // flag goes off.
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_FALSE(g_ComStuff.bTrackerEnabled);
    MovantrisComStop();
    ShutdownErgolink();
}

}  // namespace
