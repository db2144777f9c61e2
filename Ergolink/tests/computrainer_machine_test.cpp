/*
 * Runs whole Computrainer sessions over a pseudo terminal on which the test itself plays the
 * machine. Each test sends raw seven-byte frames, waits for the library's loop to decode them, and
 * reads speed, power and buttons through the public getters. In the other direction it searches
 * the bytes the library wrote for the commands it expects. The fixture's clock is installed before
 * the library is initialised and removed after shutdown.
 */
#include "Ergolink/devices/computrainer/computrainer_machine.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "testing/com_port_map.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/pty_machine.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace ergolink {
namespace {

using mv2::testing::eventually;

using mv2::testing::Bytes;
using mv2::testing::hexBytes;

constexpr int kPort = 2;

// Looks for the part as one unbroken run anywhere in the stream, since the loop's other commands
// surround it and the moment of reading is not fixed.
bool contains(const Bytes& stream, const Bytes& part) {
    return std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
}

// The terminal does not answer by itself: the machine's frames come from the tests. The library's
// start still succeeds, because for these codes it does not wait for a reply.
class ComputrainerTest : public ::testing::Test {
protected:
    mv2::testing::TempDataRoot root;
    mv2::testing::ComPortMap ports;
    mv2::testing::PacedClock clock{0, mv2::testing::PacedClock::Timeline::Ordered};
    mv2::testing::PtyMachine machine{&clock};

    void SetUp() override {
        clock.watch(machine);
        setLibraryClock(&clock);
        ports.assign(kPort, machine.devicePath());
    }
    // Stops the loop before the clock it runs on is detached. This runs for the missing-port test
    // too, where no session was started.
    void TearDown() override {
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    // Initialises the library here and not in SetUp, and expects the start to succeed. A test for
    // a refused start therefore has to make these calls itself.
    void start(int code) {
        const std::string logFolder = root.path().string() + "/";
        InitErgolink(nullptr, logFolder.c_str());
        ComStuffSetSport(0);
        ComStuffSetDeviceID(code);
        ComStuffSetCOMPort(kPort);
        ComStuffSetBodyWeight(171, false);
        HLDXSetCourseIsLoaded(true);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
    }
};

TEST_F(ComputrainerTest, X41DecodesSpeedOnceReadyAndLoadsTheGrade) {
    start(5);
    // Before the machine answers, the whole command table goes out, with a flat load.
    const Bytes table = hexBytes(
        "29 00 00 16 40 00 E0  61 00 00 16 08 00 E0  59 00 00 16 10 00 E0"
        "06 00 00 16 18 55 C1");
    ASSERT_TRUE(machine.waitUntil([&] { return contains(machine.received(), table); }));
    EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());

    machine.send(hexBytes("00 00 00 01 00 00 E0"));  // ready
    ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
    EXPECT_EQ(HLDXGetButton(0), 4);
    machine.send(hexBytes("00 00 00 40 0A 00 E0"));
    // Waits just below the target and then checks the exact value, so a wrong speed above 19.9
    // fails with its number instead of timing out.
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 19.9f; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 20.0f);

    HLDXSetGradeValue(5.0f, 0);
    // Forgets what was sent so far, so the match below can only come from commands written after
    // the grade was set.
    machine.clearReceived();
    // 5 %: g = 50, check byte 0x61 - 25, value 25, even.
    ASSERT_TRUE(machine.waitUntil([&] { return contains(machine.received(), hexBytes("48 00 00 16 08 19 E0")); }));
}

TEST_F(ComputrainerTest, GarbageBeforeAFrameIsResynchronised) {
    start(5);
    machine.send(hexBytes("00 00 00 01 00 00 E0"));
    ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
    // Four stray bytes precede the frame. Read in sevens, the first group would end in 00, which
    // has no end bit, so the reader has to move on byte by byte until E0 is last.
    machine.send(hexBytes("FF 13 7E 05 00 00 00 40 0B 00 E0"));
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 29.9f; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 30.0f);
    // 0x64 doubled is 200 and the C2 ending adds 257, which gives 457. It also shows that the
    // reader is still aligned after the garbage.
    machine.send(hexBytes("00 00 00 40 10 64 C2"));  // power
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) == 457; }));
}

TEST_F(ComputrainerTest, ConsoleButtonsThroughTheWindow) {
    start(48);
    machine.send(hexBytes("00 00 00 01 00 00 E0"));  // ready: button 4
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 4; }));
    machine.send(hexBytes("00 00 00 40 0A 00 E0"));  // no press with the window open: 0
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 0; }));
    machine.send(hexBytes("00 00 00 02 00 00 E0"));
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 16; }));
    // The press holds for the window (counted in frames times the pass length, about
    // a second); afterwards a frame without a press clears it.
    int frames = 0;
    // Each turn sends one frame without a press and waits until it has been taken, so frames
    // counts what the library has read. The limit of 400 ends the loop if the press is never
    // cleared, and the check after it then fails.
    while (HLDXGetButton(0) != 0 && frames < 400) {
        machine.send(hexBytes("00 00 00 40 0A 00 E0"));
        ASSERT_TRUE(machine.waitUntil([&] { return machine.idle(); }));
        ASSERT_TRUE(eventually([&] { return machine.received().size() > 0; }));
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(HLDXGetButton(0), 0);
    EXPECT_GE(frames, 30);  // not at the next frame
    // The C4 button reports 2 and 1 in turn.
    machine.send(hexBytes("00 00 00 00 00 00 C4"));
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 2; }));
}

// Unlike codes 5 and 48, this machine needs no ready frame: the countdown is allowed as soon as
// the start returns.
TEST_F(ComputrainerTest, PC1WakesWithItsGreetingAndCountsDownAtOnce) {
    start(6);
    EXPECT_TRUE(contains(machine.received(), mv2::testing::textBytes("RacerMate")));
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    // Power has to come first, because the PC1 decoder reports speed 0 until it has seen some.
    machine.send(hexBytes("00 00 00 40 10 10 C2"));  // 288 W
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 288; }));
    machine.send(hexBytes("00 00 00 40 0A 40 E0"));
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 22.0f; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 22.8f, 1e-3);
}

// Does not use start(), which asserts success.
TEST_F(ComputrainerTest, MissingPortGives102) {
    ports.unassign(kPort);
    const std::string logFolder = root.path().string() + "/";
    InitErgolink(nullptr, logFolder.c_str());
    ComStuffSetDeviceID(48);
    ComStuffSetCOMPort(kPort);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
}

}  // namespace
}  // namespace ergolink
