#include "platform/serial/serial_port.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/port_handles.h"
#include "platform/serial/port_probe.h"
#include "platform/serial/win32_errors.h"
#include "testing/com_port_map.h"
#include "testing/pty_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace mv2::serial {
namespace {

using mv2::testing::Bytes;
using mv2::testing::hexBytes;
using steady = std::chrono::steady_clock;

long msSince(steady::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - t).count());
}

class SerialPortTest : public ::testing::Test {
protected:
    mv2::testing::ComPortMap ports;
    mv2::testing::PtyMachine machine;
    SerialPort port;

    void openMachine(CommTimeouts t) {
        ports.assign(3, machine.devicePath());
        ASSERT_EQ(port.open(3), kErrorSuccess);
        ASSERT_EQ(port.setTimeouts(t), kErrorSuccess);
    }
};

TEST(ComPortPath, MappedOrDefault) {
    mv2::testing::ComPortMap ports;
    ports.assign(2, "/tmp/my-trainer");
    EXPECT_EQ(comPortPath(2), "/tmp/my-trainer");
    unsetenv("MV2_COMPORT_4");
    EXPECT_EQ(comPortPath(4), "/dev/ttyS3");
    setenv("MV2_COMPORT_4", "", 1);  // empty counts as not set
    EXPECT_EQ(comPortPath(4), "/dev/ttyS3");
    unsetenv("MV2_COMPORT_17");
    EXPECT_EQ(comPortPath(17), "/dev/ttyS16");
    EXPECT_EQ(comPortPath(0), "");
}

TEST_F(SerialPortTest, MissingPortAndNonTerminalsAreRefused) {
    EXPECT_EQ(port.open(3), kErrorFileNotFound);
    EXPECT_FALSE(port.isOpen());
    ports.assign(3, "/dev/null");
    EXPECT_EQ(port.open(3), kErrorFileNotFound);
    EXPECT_EQ(port.open(0), kErrorFileNotFound);
    // Operations on a closed port fail plainly.
    uint8_t b = 0;
    EXPECT_EQ(port.read(&b, 1), 0u);
    EXPECT_EQ(port.write(&b, 1), 0u);
    EXPECT_EQ(port.setDtr(true), kErrorInvalidHandle);
    EXPECT_EQ(port.purge(true, true), kErrorInvalidHandle);
}

TEST_F(SerialPortTest, OpenIsExclusiveUntilClosed) {
    openMachine({});
    SerialPort second;
    EXPECT_EQ(second.open(3), kErrorAccessDenied);
    port.close();
    EXPECT_EQ(second.open(3), kErrorSuccess);
    // Moving a port moves the ownership with it.
    SerialPort moved = std::move(second);
    EXPECT_TRUE(moved.isOpen());
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(port.open(3), kErrorAccessDenied);
}

TEST_F(SerialPortTest, RawModeCarriesEveryByteUnchanged) {
    openMachine(CommTimeouts{0, 0, 1000, 0, 1000});
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    ASSERT_EQ(port.write(all.data(), all.size()), 256u);
    ASSERT_TRUE(machine.waitForReceived(256));
    EXPECT_EQ(machine.received(), all);  // no CR/LF mapping, no echo, no control characters acted on

    machine.send(all);
    Bytes back(256);
    EXPECT_EQ(port.read(back.data(), back.size()), 256u);
    EXPECT_EQ(back, all);
}

TEST_F(SerialPortTest, LineSettingsRoundTrip) {
    openMachine({});
    struct Case {
        LineSettings set;
    } cases[] = {{{2400, 8, Parity::None, 1}},
                 {{9600, 7, Parity::Even, 2}},
                 {{1200, 8, Parity::Odd, 1}},
                 {{19200, 8, Parity::None, 1}}};
    for (const auto& c : cases) {
        ASSERT_EQ(port.setLineSettings(c.set), kErrorSuccess);
        LineSettings got;
        ASSERT_EQ(port.getLineSettings(got), kErrorSuccess);
        EXPECT_EQ(got.baud, c.set.baud);
        EXPECT_EQ(got.dataBits, c.set.dataBits);
        EXPECT_EQ(got.parity, c.set.parity);
        EXPECT_EQ(got.stopBits, c.set.stopBits);
    }
    EXPECT_EQ(port.setLineSettings({2500, 8, Parity::None, 1}), kErrorInvalidParameter);
    EXPECT_EQ(port.setLineSettings({9600, 9, Parity::None, 1}), kErrorInvalidParameter);
    EXPECT_EQ(port.setLineSettings({9600, 8, Parity::None, 3}), kErrorInvalidParameter);

    // A pseudo-terminal keeps 8 bits without parity; a port opened again and
    // asked for the speed it has with 7 bits and parity is not refused.
    ASSERT_EQ(port.setLineSettings({9600, 7, Parity::Even, 1}), kErrorSuccess);
    port.close();
    ASSERT_EQ(port.open(3), kErrorSuccess);
    EXPECT_EQ(port.setLineSettings({9600, 7, Parity::Even, 1}), kErrorSuccess) << port.lastError();
}

TEST_F(SerialPortTest, ReturnAtOnceReadsTakeWhatHasArrived) {
    openMachine(CommTimeouts::returnAtOnce(0, 2000));
    uint8_t buf[7];
    auto t0 = steady::now();
    EXPECT_EQ(port.read(buf, 7), 0u);
    EXPECT_LT(msSince(t0), 50);

    machine.send(hexBytes("00 00 00"));
    ASSERT_TRUE(machine.waitUntil([&] { return port.bytesWaiting() == 3; }));
    EXPECT_EQ(port.read(buf, 7), 3u);
}

TEST_F(SerialPortTest, TotalTimeoutBoundsAShortRead) {
    openMachine({0, 0, 100, 0, 20});
    machine.send(hexBytes("01 02 03"));
    uint8_t buf[7];
    auto t0 = steady::now();
    EXPECT_EQ(port.read(buf, 7), 3u);
    long waited = msSince(t0);
    EXPECT_GE(waited, 90);
    EXPECT_LT(waited, 1000);
}

TEST_F(SerialPortTest, ReadEndsAsSoonAsTheCountHasCome) {
    openMachine({0, 0, 2000, 0, 20});
    machine.send(hexBytes("01 02 03 04 05 06 E0"));
    uint8_t buf[7];
    auto t0 = steady::now();
    EXPECT_EQ(port.read(buf, 7), 7u);
    EXPECT_LT(msSince(t0), 1000);
    // A read with its own deadline ignores the port's time-outs.
    t0 = steady::now();
    EXPECT_EQ(port.readWithin(buf, 7, 30), 0u);
    EXPECT_LT(msSince(t0), 1000);
}

TEST_F(SerialPortTest, IntervalTimeoutEndsAReadAfterAGap) {
    openMachine({30, 0, 3000, 0, 20});
    machine.send(hexBytes("01 02"));
    uint8_t buf[10];
    auto t0 = steady::now();
    EXPECT_EQ(port.read(buf, 10), 2u);
    EXPECT_LT(msSince(t0), 1500);
}

TEST_F(SerialPortTest, WriteTimeoutBoundsAWriteThatCannotDrain) {
    openMachine({0, 0, 0, 0, 50});
    // Nobody drains the machine side fast enough for a megabyte; the write gives up.
    machine.setReading(false);
    Bytes big(1 << 20, 0x55);
    auto t0 = steady::now();
    size_t sent = port.write(big.data(), big.size());
    EXPECT_LT(sent, big.size());
    EXPECT_LT(msSince(t0), 1500);
}

TEST_F(SerialPortTest, ModemLinesAreToleratedOnAPseudoTerminal) {
    openMachine({});
    EXPECT_EQ(port.setDtr(true), kErrorSuccess);
    EXPECT_EQ(port.setRts(false), kErrorSuccess);
    EXPECT_TRUE(port.dtr());
    EXPECT_FALSE(port.rts());
    EXPECT_EQ(port.setRts(true), kErrorSuccess);
    EXPECT_TRUE(port.rts());
    SerialPort::ModemStatus lines;
    lines.cts = lines.dsr = true;
    EXPECT_EQ(port.modemStatus(lines), kErrorSuccess);
    EXPECT_FALSE(lines.cts || lines.dsr) << "no lines are driven";
}

TEST_F(SerialPortTest, PurgeDiscardsWaitingInput) {
    openMachine(CommTimeouts::returnAtOnce(0, 100));
    machine.send(hexBytes("AA BB CC"));
    ASSERT_TRUE(machine.waitUntil([&] { return port.bytesWaiting() == 3; }));
    EXPECT_EQ(port.purge(true, true), kErrorSuccess);
    uint8_t buf[3];
    EXPECT_EQ(port.read(buf, 3), 0u);
}

TEST_F(SerialPortTest, PurgeAfterALastCommandStillDeliversIt) {
    // A module sends its stop command and purges both directions at once; the
    // machine must still get the command. Repeated, since losing it is a race.
    openMachine(CommTimeouts::returnAtOnce(0, 100));
    const Bytes stop = hexBytes("02 30 32 03 36 35");
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(port.write(stop.data(), stop.size()), stop.size());
        EXPECT_EQ(port.purge(true, true), kErrorSuccess);
    }
    EXPECT_TRUE(machine.waitUntil([&] { return machine.received().size() == 20 * stop.size(); }));
}

TEST_F(SerialPortTest, AMachineThatGoesAwayEndsReadsAtOnce) {
    openMachine({0, 0, 1500, 0, 100});
    machine.hangUp();
    uint8_t buf[7];
    auto t0 = steady::now();
    EXPECT_EQ(port.read(buf, 7), 0u);
    EXPECT_LT(msSince(t0), 1000);
    EXPECT_FALSE(port.waitForInput(10) && port.read(buf, 7) > 0);
}

// A clock that moves only when slept on, at once and without giving the processor
// away (a fake clock's yield waits behind every busy process of a loaded machine), so
// that a wait on it takes only the real time of its own work.
class InstantClock final : public Clock {
public:
    uint32_t milliseconds() const override { return static_cast<uint32_t>(microseconds() / 1000); }
    uint64_t microseconds() const override { return us_.load(); }
    void sleepMs(uint32_t ms) override {
        us_ += uint64_t(ms) * 1000;
        slept_ += ms;
    }
    uint64_t sleptMs() const { return slept_.load(); }

private:
    std::atomic<uint64_t> us_{0}, slept_{0};
};

// With a clock injected, time-outs pass on it: a silent line costs no real time,
// and bytes that have come are still read.
TEST_F(SerialPortTest, WaitsFollowAnInjectedClock) {
    openMachine({0, 0, 2000, 0, 20});
    InstantClock clock;
    setWaitClock(&clock);
    uint8_t buf[7];
    const auto t0 = steady::now();
    EXPECT_EQ(port.read(buf, 7), 0u);
    EXPECT_FALSE(port.waitForInput(3000));
    EXPECT_LT(msSince(t0), 1000);
    EXPECT_GE(clock.sleptMs(), 5000u) << "both time-outs passed on the clock";
    machine.send(hexBytes("01 02 03"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let them cross the terminal
    EXPECT_EQ(port.read(buf, 3), 3u);
    setWaitClock(nullptr);
}

// The Windows numbers stay; the text says which call failed and why.
TEST_F(SerialPortTest, FailuresKeepTheirReason) {
    SerialPort missing;
    EXPECT_EQ(missing.openPath("/nonexistent/ttyX"), kErrorFileNotFound);
    EXPECT_EQ(missing.lastError().rfind("open /nonexistent/ttyX: ", 0), 0u) << missing.lastError();

    openMachine({0, 0, 10, 0, 10});
    EXPECT_TRUE(port.lastError().empty());
    SerialPort second;
    EXPECT_EQ(second.open(3), kErrorAccessDenied);
    EXPECT_EQ(second.lastError(), "lock " + machine.devicePath() + ": in use by another handle");

    LineSettings odd;
    odd.baud = 12345;
    EXPECT_EQ(port.setLineSettings(odd), kErrorInvalidParameter);
    EXPECT_EQ(port.lastError().rfind("line settings ", 0), 0u) << port.lastError();
}

// Nothing came and the line went away both read 0 bytes; only the second is lost.
TEST_F(SerialPortTest, ALostLineIsToldFromAQuietOne) {
    openMachine({0, 0, 20, 0, 20});
    uint8_t buf[4];
    EXPECT_EQ(port.read(buf, 4), 0u);
    EXPECT_FALSE(port.lineLost());
    EXPECT_FALSE(port.takeLineLostNotice());

    machine.hangUp();
    EXPECT_EQ(port.read(buf, 4), 0u);
    EXPECT_TRUE(port.lineLost());
    EXPECT_NE(port.lastError().find("the line was lost"), std::string::npos) << port.lastError();
    EXPECT_TRUE(port.takeLineLostNotice());
    EXPECT_EQ(port.read(buf, 4), 0u);
    EXPECT_FALSE(port.takeLineLostNotice()) << "one notice for one loss";
}

TEST_F(SerialPortTest, WaitForInput) {
    openMachine(CommTimeouts::returnAtOnce(0, 100));
    EXPECT_FALSE(port.waitForInput(20));
    machine.send(hexBytes("01"));
    EXPECT_TRUE(port.waitForInput(2000));
}

TEST(PortProbe, ListsThePortsThatOpenInOrder) {
    mv2::testing::ComPortMap ports;
    mv2::testing::PtyMachine com3, com5, com9;
    ports.assign(5, com5.devicePath());
    ports.assign(3, com3.devicePath());
    ports.assign(9, com9.devicePath());
    EXPECT_EQ(probeComPorts(), (std::vector<int>{3, 5, 9}));

    // A port in use is left out; the probe leaves every port closed behind it.
    SerialPort busy;
    ASSERT_EQ(busy.open(5), kErrorSuccess);
    EXPECT_EQ(probeComPorts(), (std::vector<int>{3, 9}));
    busy.close();
    EXPECT_EQ(probeComPorts(8), (std::vector<int>{3, 5}));
}

}  // namespace
}  // namespace mv2::serial

namespace mv2::serial {
namespace {

TEST(PortHandles, OpenUseAndClose) {
    mv2::testing::ComPortMap ports;
    mv2::testing::PtyMachine machine;
    ports.assign(2, machine.devicePath());
    uint32_t error = 99;
    EXPECT_EQ(OpenPortHandle(4, error), kInvalidPortHandle);
    EXPECT_EQ(error, kErrorFileNotFound);

    PortHandle h = OpenPortHandle(2, error);
    ASSERT_NE(h, kInvalidPortHandle);
    EXPECT_EQ(error, kErrorSuccess);
    SerialPort* port = PortFromHandle(h);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->write("hi", 2), 2u);
    EXPECT_TRUE(machine.waitForReceived(2));
    // Exclusive through handles too.
    EXPECT_EQ(OpenPortHandle(2, error), kInvalidPortHandle);
    EXPECT_EQ(error, kErrorAccessDenied);

    ClosePortHandle(h);
    EXPECT_EQ(PortFromHandle(h), nullptr);
    ClosePortHandle(h);  // twice is harmless
    EXPECT_EQ(PortFromHandle(kInvalidPortHandle), nullptr);
    h = OpenPortHandle(2, error);
    EXPECT_NE(h, kInvalidPortHandle);
    ClosePortHandle(h);
}

}  // namespace
}  // namespace mv2::serial
