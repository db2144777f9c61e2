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
// throws; lastError() keeps the text of the last failure (which call, which device,
// the system's reason), and lineLost() tells a line that went away from one that is
// only quiet. Not for use from two threads at once; the equipment code serialises
// access.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;

    // Opens COM port n (see comPortPath) for reading and writing. Failures:
    // kErrorFileNotFound: no device at the path, or a file that is no terminal;
    // kErrorAccessDenied: no permission, or another handle has the port (the lock);
    // another number: the terminal refused its raw line settings. lastError() says
    // which of open, lock and line settings failed, and why.
    uint32_t open(int comPort);
    uint32_t openPath(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // The settings last applied (at open: the line's own). A pseudo-terminal keeps only
    // the speed and always carries 8 bits without parity; the port still reports what
    // was asked of it, as it does for the modem lines. Failures: kErrorInvalidHandle
    // (not open), kErrorInvalidParameter (a speed, size or stop bits the line cannot
    // take), or the terminal's refusal.
    uint32_t setLineSettings(const LineSettings& settings);
    uint32_t getLineSettings(LineSettings& settings) const;

    // Fails only with kErrorInvalidHandle (not open).
    uint32_t setTimeouts(const CommTimeouts& timeouts);
    const CommTimeouts& timeouts() const { return timeouts_; }

    // Modem lines. A pseudo-terminal has none; the request is then remembered and
    // reported as done, so machines on a simulator open as on a real line. Failures:
    // kErrorInvalidHandle, or the device's refusal.
    uint32_t setDtr(bool on);
    uint32_t setRts(bool on);
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }

    // The lines the device drives. A pseudo-terminal has none: they read as off.
    // Failures: kErrorInvalidHandle, or the device's refusal.
    struct ModemStatus {
        bool cts = false;
        bool dsr = false;
    };
    uint32_t modemStatus(ModemStatus& status) const;

    // Discards what waits in the chosen directions. Bytes already written are
    // given up to kDrainBoundMs to leave first: a write is complete once sent.
    // Failures: kErrorInvalidHandle, or the terminal's refusal.
    uint32_t purge(bool transmit, bool receive);
    static constexpr int kDrainBoundMs = 250;

    // Bytes moved; fewer than asked (0 too) when nothing more came within the
    // time-outs, the port is not open, or the line was lost: lineLost() tells the
    // last from the others.
    size_t read(void* buffer, size_t count);
    size_t write(const void* buffer, size_t count);
    // A read with its own total deadline in place of the port's time-outs: returns
    // as soon as `count` bytes have come or the deadline passes.
    size_t readWithin(void* buffer, size_t count, uint32_t timeoutMs);

    // Waits up to timeoutMs for received bytes; true when some are waiting.
    bool waitForInput(uint32_t timeoutMs) const;
    // Bytes received and not yet read.
    size_t bytesWaiting() const;

    // The text of the last failure: "<call> <device>: <the system's reason>", the
    // call being open, lock, line settings, modem lines, purge, read or write.
    // Empty while nothing failed since the port was opened.
    const std::string& lastError() const { return lastError_; }
    // The line went away while open (the device vanished or hung up): reads and
    // writes move nothing from then on. Cleared by the next open.
    bool lineLost() const { return lineLost_; }
    // True once for each loss, for whoever reports it.
    bool takeLineLostNotice() {
        const bool notice = lineLost_ && !lossNoticed_;
        lossNoticed_ = lossNoticed_ || lineLost_;
        return notice;
    }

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
    // Records the failure of `call` with errno `err` and returns its Windows number.
    uint32_t fail(const char* call, int err);
    uint32_t failWith(const char* call, const char* reason, uint32_t windowsError);
    // The line went away: reads and writes from now on move nothing.
    void loseLine(const char* call, int err) const;

    int fd_ = -1;
    std::string path_;
    CommTimeouts timeouts_;
    LineSettings settings_;
    bool dtr_ = false;
    bool rts_ = false;
    // Kept by the const waits too, which are the first to see a line go.
    mutable std::string lastError_;
    mutable bool lineLost_ = false;
    bool lossNoticed_ = false;
};

}  // namespace mv2::serial
