#pragma once

#include "platform/serial/comm_timeouts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mv2 {
class Clock;
}

namespace mv2::serial {

// The clock every port's waits follow. Null (the default): real time, each
// wait one poll of the line. A test installs its fake clock here (the
// equipment library does so with its own clock), so that read and write
// time-outs pass in fake time: the port then looks at the line, sleeps on the
// clock in short steps and looks again until the time-out has passed on it.
void setWaitClock(Clock* clock);

enum class Parity : int { None = 0, Odd = 1, Even = 2 };

// Line settings of a port: what the equipment code puts into a Windows port state.
struct LineSettings {
    int baud = 9600;
    int dataBits = 8;  // 5 to 8
    Parity parity = Parity::None;
    int stopBits = 1;  // 1 or 2
};

// One serial port, opened exclusively and in raw mode: no echo, no line editing, no
// translation, no flow control. Reads and writes wait as the port's CommTimeouts say.
// Every call returns a Windows error number (0 = success) or a byte count, and never
// throws. Not for use from two threads at once; the equipment code serialises access.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;

    // Opens COM port n (see comPortPath) for reading and writing. Fails with
    // kErrorAccessDenied while another handle has the port open.
    uint32_t open(int comPort);
    uint32_t openPath(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // The settings last applied (at open: the line's own). A pseudo-terminal keeps only
    // the speed and always carries 8 bits without parity; the port still reports what
    // was asked of it, as it does for the modem lines.
    uint32_t setLineSettings(const LineSettings& settings);
    uint32_t getLineSettings(LineSettings& settings) const;

    uint32_t setTimeouts(const CommTimeouts& timeouts);
    const CommTimeouts& timeouts() const { return timeouts_; }

    // Modem lines. A pseudo-terminal has none; the request is then remembered and
    // reported as done, so machines on a simulator open as on a real line.
    uint32_t setDtr(bool on);
    uint32_t setRts(bool on);
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }

    // Discards what waits in the chosen directions. Bytes already written are
    // given up to kDrainBoundMs to leave first: a write is complete once sent.
    uint32_t purge(bool transmit, bool receive);
    static constexpr int kDrainBoundMs = 250;

    // Bytes moved; 0 when the call fails or nothing came within the time-outs.
    size_t read(void* buffer, size_t count);
    size_t write(const void* buffer, size_t count);
    // A read with its own total deadline in place of the port's time-outs: returns
    // as soon as `count` bytes have come or the deadline passes.
    size_t readWithin(void* buffer, size_t count, uint32_t timeoutMs);

    // Waits up to timeoutMs for received bytes; true when some are waiting.
    bool waitForInput(uint32_t timeoutMs) const;
    // Bytes received and not yet read.
    size_t bytesWaiting() const;

    const std::string& path() const { return path_; }
    // The file descriptor, or -1 when closed.
    int nativeHandle() const { return fd_; }
    // Forgets a descriptor that someone else has closed already, without closing it.
    void abandon() { fd_ = -1; }

private:
    enum class WaitResult { Ready, TimedOut, Failed };
    // Waits up to timeoutMs for the events, on the wait clock when one is set.
    WaitResult waitFor(short events, int timeoutMs) const;
    WaitResult pollOnce(short events, int timeoutMs) const;
    // True once the output queue is empty (within kDrainBoundMs).
    bool drainOutput() const;
    size_t readPlanned(uint8_t* out, size_t count, const ReadWaitPlan& plan);
    uint32_t setModemLine(int line, bool on, bool& remembered);

    int fd_ = -1;
    std::string path_;
    CommTimeouts timeouts_;
    LineSettings settings_;
    bool dtr_ = false;
    bool rts_ = false;
};

}  // namespace mv2::serial
