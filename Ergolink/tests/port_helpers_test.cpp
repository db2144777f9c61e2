/*
 * Checks the helpers that the inline serial devices share: default line settings, opening,
 * reading, writing, capturing and listing ports. A pseudo-terminal plays the machine behind COM4,
 * and the tests compare what it receives and sends with what the helpers return. The helpers work
 * on global settings and one global port handle, so the fixture resets these around each test.
 * DeviceSerialDefaults has to run before OpenInlineSerialPort, as it fills in the settings the
 * port is opened with.
 */
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/inline_serial.h"
#include "Ergolink/core/live_record.h"
#include "platform/serial/port_handles.h"
#include "testing/com_port_map.h"
#include "testing/pty_machine.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>

namespace ergolink {
namespace {

using mv2::testing::Bytes;
using mv2::testing::hexBytes;

class PortHelpersTest : public mv2::testing::DataRootTest {
protected:
    mv2::testing::ComPortMap ports;
    mv2::testing::PtyMachine machine;

    void SetUp() override {
        // A port that cannot be opened is logged: into the test's own data folder.
        closeDebugLog();
        setLogFolder((tempRoot.path().string() + "/").c_str());
        InitComStuff();
        // Zero means not given. DeviceSerialDefaults keeps values that are already set, so a rate
        // left by an earlier test would hide the device's own.
        g_nBaud = g_nParity = g_nDataBits = g_nStopBits = 0;
        g_ComStuff.nComPort = 4;
        ports.assign(4, machine.devicePath());
    }
    void TearDown() override {
        // Some tests arrive here with the handle already at kInvalidHandle, so closing has to
        // accept that too.
        CloseComPort(g_ComStuff.hPort);
        g_bTesting = false;
        closeDebugLog();
        setLogFolder(nullptr);
    }
};

// 6990 + 20 = 7010 would pass the limit, so the capture starts again at the front and the count
// becomes 20, not 7010. The buffer is not initialised here, so the 0 behind the data has to come
// from AppendCapture.
TEST_F(PortHelpersTest, CaptureRestartsBeforeItWouldReach7000Bytes) {
    uint8_t buffer[kCaptureBufferSize];
    int count = 6990;
    Bytes twenty(20, 0xAB);
    AppendCapture(buffer, count, twenty.data(), 20);
    EXPECT_EQ(count, 20);
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(buffer[20], 0);
    AppendCapture(buffer, count, twenty.data(), 20);
    EXPECT_EQ(count, 40);
    // One transfer larger than the buffer cannot overrun it.
    Bytes huge(kCaptureBufferSize + 500, 0x11);
    AppendCapture(buffer, count, huge.data(), int(huge.size()));
    EXPECT_EQ(count, kCaptureBufferSize);
}

TEST_F(PortHelpersTest, ComputrainerPortReadsReturnAtOnceAndCaptureWhileTesting) {
    ASSERT_TRUE(DeviceSerialDefaults(5));
    EXPECT_EQ(g_nBaud, 2400);
    EXPECT_EQ(g_ComStuff.nPollMs, 10);
    ASSERT_EQ(OpenInlineSerialPort(5), 0u);
    auto* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->dtr());
    EXPECT_FALSE(port->rts());
    mv2::serial::LineSettings line;
    port->getLineSettings(line);
    EXPECT_EQ(line.baud, 2400);

    uint8_t buf[7];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadPort(buf, 7), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));

    g_bTesting = true;
    // Captures are appended at these counts, so they must start at 0 for the received frame to
    // stand at the front of g_RcvBuf.
    g_nNumSendBytes = g_nNumRcvBytes = 0;
    Bytes frame = hexBytes("29 00 00 16 40 00 E0");
    EXPECT_EQ(WritePort(frame.data(), 7), 7);
    ASSERT_TRUE(machine.waitForReceived(7));
    EXPECT_EQ(machine.received(), frame);
    machine.send(hexBytes("00 00 00 40 0A 00 E0"));
    // ReadPort does not wait for data, so the whole frame must have arrived first or the read
    // could return only part of it.
    ASSERT_TRUE(machine.waitUntil([&] { return port->bytesWaiting() == 7; }));
    EXPECT_EQ(ReadPort(buf, 7), 7);
    EXPECT_EQ(g_nNumSendBytes, 7);
    EXPECT_EQ(g_nNumRcvBytes, 7);
    EXPECT_EQ(Bytes(g_RcvBuf, g_RcvBuf + 7), hexBytes("00 00 00 40 0A 00 E0"));
}

TEST_F(PortHelpersTest, SettingsAlreadyGivenAreKept) {
    g_nBaud = 19200;
    g_nDataBits = 8;
    g_nStopBits = 1;
    g_ComStuff.nPollMs = 77;
    ASSERT_TRUE(DeviceSerialDefaults(15));
    EXPECT_EQ(g_nBaud, 19200);
    EXPECT_EQ(g_ComStuff.nPollMs, 77);
    EXPECT_TRUE(g_ComStuff.bHasPower);       // the device flags are set all the same
    EXPECT_FALSE(DeviceSerialDefaults(40));  // not an inline machine
}

TEST_F(PortHelpersTest, LineLevelsFollowTheCode) {
    struct Case {
        int code, retry;
        bool dtr, rts;
    } cases[] = {{109, 0, false, true}, {16, 1, true, true}, {16, 2, false, false}, {9, 0, true, true}};
    for (const auto& c : cases) {
        // Cleared so that each code brings its own rate instead of keeping the one before. For
        // code 16 the levels also depend on the retry: both lines are high on retry 1 and both low
        // on retry 2.
        g_nBaud = 0;
        g_nTestRetry = c.retry;
        ASSERT_TRUE(DeviceSerialDefaults(c.code));
        ASSERT_EQ(OpenInlineSerialPort(c.code), 0u) << c.code;
        auto* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
        EXPECT_EQ(port->dtr(), c.dtr) << c.code;
        EXPECT_EQ(port->rts(), c.rts) << c.code;
        // There is one global handle, so the port has to be closed before the next code opens it
        // again.
        CloseComPort(g_ComStuff.hPort);
    }
    g_nTestRetry = 0;
}

TEST_F(PortHelpersTest, MissingPortGivesItsErrorAndNoHandle) {
    ports.unassign(4);
    DeviceSerialDefaults(13);
    // A result of 0 means the port is open; anything else is the error. Reads and writes on the
    // invalid handle then report 0 bytes.
    EXPECT_EQ(OpenInlineSerialPort(13), 2u);
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    EXPECT_TRUE(std::filesystem::exists(tempRoot.path() / "COMDebug.txt")) << "the failure is in the log";
    uint8_t b = 0;
    EXPECT_EQ(WritePort(&b, 1), 0);
    EXPECT_EQ(ReadPort(&b, 1), 0);
    PurgePort();  // nothing to purge, nothing fails
}

TEST_F(PortHelpersTest, OverlappedReadServesOtherDevicesToo) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The read end of a pipe serves as the handle, which shows that the overlapped read needs no
    // serial port. An empty pipe gives 0, and a read for 4 bytes returns the 3 that are there.
    // CloseComPort takes over the read end, so only the write end is closed below.
    g_ComStuff.hPort = pipeFds[0];
    uint8_t buf[4];
    EXPECT_EQ(ReadPortOverlapped(buf, 4, 20), 0);
    ASSERT_EQ(write(pipeFds[1], "abc", 3), 3);
    EXPECT_EQ(ReadPortOverlapped(buf, 4, 1000), 3);
    CloseComPort(g_ComStuff.hPort);
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    close(pipeFds[1]);
}

TEST(CommPorts, ListsThePortsThatOpen) {
    mv2::testing::ComPortMap ports;
    mv2::testing::PtyMachine com3, com5;
    ports.assign(3, com3.devicePath());
    ports.assign(5, com5.devicePath());
    int list[16] = {};
    HLDXGetCommPorts(list);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(list[1], 5);
    // Found ports fill the list from the front in rising order, and the entries behind them stay
    // 0.
    for (int i = 2; i < 16; ++i) EXPECT_EQ(list[i], 0);
    EXPECT_EQ(HLDXGetCommPorts(nullptr), 0);
}

}  // namespace
}  // namespace ergolink
