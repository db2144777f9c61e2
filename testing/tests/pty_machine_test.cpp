#include "testing/pty_machine.h"
#include "platform/serial/serial_port.h"
#include "testing/com_port_map.h"
#include "testing/fake_clock.h"
#include "testing/paced_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace mv2::testing {
namespace {

using serial::SerialPort;

class PtyMachineTest : public ::testing::Test {
protected:
    FakeClock clock{5000};
    ComPortMap ports;
    PtyMachine machine{&clock};
    SerialPort port;

    void SetUp() override {
        ports.assign(1, machine.devicePath());
        ASSERT_EQ(port.open(1), 0u);
        ASSERT_EQ(port.setTimeouts({0, 0, 1000, 0, 1000}), 0u);
    }
    Bytes readExactly(size_t n) {
        Bytes b(n);
        b.resize(port.read(b.data(), n));
        return b;
    }
    void write(const Bytes& b) { ASSERT_EQ(port.write(b.data(), b.size()), b.size()); }
};

TEST(TestBytes, HexAndText) {
    EXPECT_EQ(hexBytes("02 3a03"), (Bytes{0x02, 0x3A, 0x03}));
    EXPECT_EQ(textBytes("OK"), (Bytes{'O', 'K'}));
    EXPECT_THROW(hexBytes("0"), std::invalid_argument);
    EXPECT_THROW(hexBytes("0G"), std::invalid_argument);
}

TEST_F(PtyMachineTest, ScriptedRepliesAnswerRequestsInOrder) {
    machine.replyTo(textBytes("ID?"), textBytes("BIKE"));
    machine.replyTo(textBytes("GO"), hexBytes("06"), /*once=*/true);
    write(textBytes("xxID?"));
    EXPECT_EQ(readExactly(4), textBytes("BIKE"));
    write(textBytes("GO"));
    EXPECT_EQ(readExactly(1), hexBytes("06"));
    // The once rule is gone; the lasting one still answers, also when split over writes.
    write(textBytes("GOI"));
    write(textBytes("D?"));
    EXPECT_EQ(readExactly(4), textBytes("BIKE"));
    EXPECT_EQ(machine.received(), textBytes("xxID?GOGOID?"));
}

TEST_F(PtyMachineTest, SilentMachineLogsButDoesNotAnswer) {
    machine.replyTo(textBytes("ID?"), textBytes("BIKE"));
    std::atomic<int> handled{0};
    machine.setHandler([&](const Bytes&) { ++handled; });
    machine.setSilent(true);
    write(textBytes("ID?"));
    ASSERT_TRUE(machine.waitForReceived(3));
    uint8_t none[4];
    EXPECT_EQ(port.readWithin(none, 4, 50), 0u);
    EXPECT_EQ(handled, 0);
    machine.setSilent(false);
    write(textBytes("x"));
    ASSERT_TRUE(machine.waitUntil([&] { return handled == 1; }));
}

TEST_F(PtyMachineTest, ArrivalsCarryTheClockTime) {
    write(textBytes("a"));
    ASSERT_TRUE(machine.waitForReceived(1));
    clock.advanceMs(250);
    write(textBytes("b"));
    ASSERT_TRUE(machine.waitForReceived(2));
    auto arrivals = machine.arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].atMs, 5000u);
    EXPECT_EQ(arrivals[1].atMs, 5250u);
    machine.clearReceived();
    EXPECT_TRUE(machine.received().empty());
}

TEST_F(PtyMachineTest, PacedClockLetsTheMachineAnswerBeforeTimeMoves) {
    // No extra moment of real time per sleep: the clock waits for the machine itself.
    PacedClock paced(0, /*realUsPerSleep=*/0);
    paced.watch(machine);
    machine.setHandler([&](const Bytes& chunk) { machine.send(chunk); });  // an echoing machine
    for (int pass = 0; pass < 20; ++pass) {
        uint8_t b = uint8_t(pass);
        ASSERT_EQ(port.write(&b, 1), 1u);
        paced.sleepMs(50);
        // The echo has come by the time the fake time has moved on: a read that
        // does not wait takes it.
        uint8_t back = 0xFF;
        ASSERT_EQ(port.readWithin(&back, 1, 0), 1u) << "pass " << pass;
        EXPECT_EQ(back, b);
    }
    EXPECT_EQ(paced.milliseconds(), 1000u);
}

TEST(PacedClock, OrderedTimelineWakesEachSleeperOnTime) {
    PacedClock clock(1000, PacedClock::Timeline::Ordered);
    std::vector<uint32_t> slowWakes;
    std::thread fast([&] {
        for (int i = 0; i < 60; ++i) clock.sleepMs(10);
    });
    std::thread slow([&] {
        for (int i = 0; i < 10; ++i) {
            clock.sleepMs(50);
            slowWakes.push_back(clock.milliseconds());
        }
    });
    slow.join();
    fast.join();
    // The 10 ms sleeper did not hurry the 50 ms one along: it woke every 50 ms.
    ASSERT_EQ(slowWakes.size(), 10u);
    for (size_t i = 1; i < slowWakes.size(); ++i) EXPECT_EQ(slowWakes[i] - slowWakes[i - 1], 50u) << i;
}

TEST(PacedClock, OrderedTimelineWaitsForAThreadHeldUpMidPass) {
    // One loop takes long over each pass, as when the computer keeps it from running
    // (runnable all the while): the time waits for it, so the other never runs ahead.
    PacedClock clock(0, PacedClock::Timeline::Ordered);
    std::vector<uint32_t> wakes;
    std::thread heldUp([&] {
        std::thread other;
        for (int i = 0; i < 5; ++i) {
            clock.sleepMs(10);
            wakes.push_back(clock.milliseconds());
            // The other loop starts while this one is awake, so that both are known.
            if (i == 0)
                other = std::thread([&] {
                    for (int j = 0; j < 3; ++j) clock.sleepMs(15);
                });
            const auto passEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(80);
            while (std::chrono::steady_clock::now() < passEnd) {}
        }
        other.join();
    });
    heldUp.join();
    EXPECT_EQ(wakes, (std::vector<uint32_t>{10, 20, 30, 40, 50}));
}

TEST(PacedClock, RunToHoldsTheTimeWhereTheTestActs) {
    for (const auto timeline : {PacedClock::Timeline::EachSleep, PacedClock::Timeline::Ordered}) {
        SCOPED_TRACE(timeline == PacedClock::Timeline::Ordered ? "ordered" : "each sleep");
        PacedClock clock(1000, 500, timeline);
        std::atomic<bool> stop{false};
        std::thread loop([&] {
            while (!stop) clock.sleepMs(30);
        });
        ASSERT_TRUE(clock.runTo(1300));
        // Held at the last pass that ends by 1300, however long the test takes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(clock.milliseconds(), 1300u);
        ASSERT_TRUE(clock.runTo(1400));
        EXPECT_EQ(clock.milliseconds(), 1390u);
        ASSERT_TRUE(clock.runTo(1405)) << "still held: the next pass ends at 1420";
        EXPECT_EQ(clock.milliseconds(), 1390u);
        stop = true;
        clock.release();
        loop.join();
        EXPECT_GT(clock.milliseconds(), 1390u);
    }
}

}  // namespace
}  // namespace mv2::testing
