#include "platform/serial/serial_port.h"

#include "platform/clock/clock.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/win32_errors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace mv2::serial {

namespace {

std::atomic<Clock*> g_waitClock{nullptr};

// How long one step of a wait on an injected clock sleeps before the line is
// looked at again.
constexpr uint32_t kClockStepMs = 5;

// A deadline on the wait clock, or on real time without one.
class Deadline {
public:
    explicit Deadline(uint32_t ms) : clock_(g_waitClock.load()), start_(now()), ms_(ms) {}
    int millisecondsLeft() const {
        const uint64_t elapsed = now() - start_;
        return elapsed >= ms_ ? 0 : int(ms_ - elapsed);
    }

private:
    uint64_t now() const {
        if (clock_) return clock_->microseconds() / 1000;
        return uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
    Clock* clock_;
    uint64_t start_;
    uint64_t ms_;
};

bool speedFor(int baud, speed_t& speed) {
    switch (baud) {
        case 300: speed = B300; return true;
        case 600: speed = B600; return true;
        case 1200: speed = B1200; return true;
        case 2400: speed = B2400; return true;
        case 4800: speed = B4800; return true;
        case 9600: speed = B9600; return true;
        case 19200: speed = B19200; return true;
        case 38400: speed = B38400; return true;
        case 57600: speed = B57600; return true;
        case 115200: speed = B115200; return true;
        case 230400: speed = B230400; return true;
        default: return false;
    }
}

int baudFor(speed_t speed) {
    switch (speed) {
        case B300: return 300;
        case B600: return 600;
        case B1200: return 1200;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        case B230400: return 230400;
        default: return 0;
    }
}

tcflag_t sizeFlag(int dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

LineSettings readLineSettings(const termios& tio) {
    LineSettings s;
    s.baud = baudFor(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
        case CS5: s.dataBits = 5; break;
        case CS6: s.dataBits = 6; break;
        case CS7: s.dataBits = 7; break;
        default: s.dataBits = 8; break;
    }
    s.parity = !(tio.c_cflag & PARENB) ? Parity::None : (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    s.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    return s;
}

// A pseudo-terminal answers modem-line requests with one of these.
bool noModemLines(int err) { return err == ENOTTY || err == EINVAL; }

// The slave side of a pseudo-terminal (Unix 98 majors 136 to 143).
bool isPseudoTerminal(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

}  // namespace

void setWaitClock(Clock* clock) { g_waitClock.store(clock); }

SerialPort::~SerialPort() { close(); }

SerialPort::SerialPort(SerialPort&& other) noexcept { *this = std::move(other); }

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        timeouts_ = other.timeouts_;
        settings_ = other.settings_;
        dtr_ = other.dtr_;
        rts_ = other.rts_;
        lastError_ = std::move(other.lastError_);
        lineLost_ = other.lineLost_;
        lossNoticed_ = other.lossNoticed_;
    }
    return *this;
}

uint32_t SerialPort::open(int comPort) {
    std::string path = comPortPath(comPort);
    if (path.empty()) return kErrorFileNotFound;
    return openPath(path);
}

uint32_t SerialPort::openPath(const std::string& path) {
    close();
    path_ = path;
    lastError_.clear();
    lineLost_ = lossNoticed_ = false;
    // Non-blocking, so that a line without carrier does not hold up the open; every
    // wait afterwards goes through poll with the port's time-outs.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail("open", errno);
    if (!isatty(fd)) {
        ::close(fd);
        return failWith("open", "not a terminal", kErrorFileNotFound);
    }
    // Exclusive like a Windows COM port: the advisory lock keeps out every other handle
    // of ours (even of the same process and even as root); TIOCEXCL keeps out other
    // programs that open the device without locking.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return failWith("lock", "in use by another handle", kErrorAccessDenied);
        return fail("lock", err);
    }
    ioctl(fd, TIOCEXCL);
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        const int err = errno;
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return fail("line settings", err);
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int err = errno;
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return fail("line settings", err);
    }
    fd_ = fd;
    settings_ = readLineSettings(tio);
    timeouts_ = {};
    dtr_ = rts_ = false;
    return kErrorSuccess;
}

uint32_t SerialPort::fail(const char* call, int err) {
    return failWith(call, std::strerror(err), win32ErrorFromErrno(err));
}

uint32_t SerialPort::failWith(const char* call, const char* reason, uint32_t windowsError) {
    lastError_ = std::string(call) + " " + path_ + ": " + reason;
    return windowsError;
}

void SerialPort::loseLine(const char* call, int err) const {
    if (lineLost_) return;
    lineLost_ = true;
    lastError_ =
        std::string(call) + " " + path_ + ": the line was lost (" + (err ? std::strerror(err) : "hang-up") + ")";
}

void SerialPort::close() {
    if (fd_ < 0) return;
    // The exclusive flag lives with the terminal, not with this handle: clear it, or the
    // next open of the same device would be refused while anyone else holds it open.
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

uint32_t SerialPort::setLineSettings(const LineSettings& s) {
    if (fd_ < 0) return kErrorInvalidHandle;
    speed_t speed;
    if (!speedFor(s.baud, speed) || s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2))
        return failWith("line settings", "a speed, size or stop bits the line cannot take", kErrorInvalidParameter);
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return fail("line settings", errno);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= sizeFlag(s.dataBits);
    if (s.parity == Parity::Odd) tio.c_cflag |= PARENB | PARODD;
    if (s.parity == Parity::Even) tio.c_cflag |= PARENB;
    if (s.stopBits == 2) tio.c_cflag |= CSTOPB;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
        // A pseudo-terminal always carries 8 bits without parity, and refuses a
        // request that changes nothing it keeps (the speed already set).
        const int err = errno;
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD);
        tio.c_cflag |= CS8;
        if (!(err == EINVAL && isPseudoTerminal(fd_) && tcsetattr(fd_, TCSANOW, &tio) == 0)) {
            return fail("line settings", err);
        }
    }
    settings_ = s;
    return kErrorSuccess;
}

uint32_t SerialPort::getLineSettings(LineSettings& s) const {
    if (fd_ < 0) return kErrorInvalidHandle;
    s = settings_;
    return kErrorSuccess;
}

uint32_t SerialPort::setTimeouts(const CommTimeouts& timeouts) {
    if (fd_ < 0) return kErrorInvalidHandle;
    timeouts_ = timeouts;
    return kErrorSuccess;
}

uint32_t SerialPort::setModemLine(int line, bool on, bool& remembered) {
    if (fd_ < 0) return kErrorInvalidHandle;
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0 && !noModemLines(errno)) return fail("modem lines", errno);
    remembered = on;
    return kErrorSuccess;
}

uint32_t SerialPort::modemStatus(ModemStatus& status) const {
    status = {};
    if (fd_ < 0) return kErrorInvalidHandle;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) {
        if (noModemLines(errno)) return kErrorSuccess;
        lastError_ = std::string("modem lines ") + path_ + ": " + std::strerror(errno);
        return kErrorGenFailure;
    }
    status.cts = (lines & TIOCM_CTS) != 0;
    status.dsr = (lines & TIOCM_DSR) != 0;
    return kErrorSuccess;
}

uint32_t SerialPort::setDtr(bool on) { return setModemLine(TIOCM_DTR, on, dtr_); }
uint32_t SerialPort::setRts(bool on) { return setModemLine(TIOCM_RTS, on, rts_); }

uint32_t SerialPort::purge(bool transmit, bool receive) {
    if (fd_ < 0) return kErrorInvalidHandle;
    if (transmit && !drainOutput() && tcflush(fd_, TCOFLUSH) != 0) return fail("purge", errno);
    if (receive && tcflush(fd_, TCIFLUSH) != 0) return fail("purge", errno);
    return kErrorSuccess;
}

SerialPort::WaitResult SerialPort::waitFor(short events, int timeoutMs) const {
    Clock* clock = g_waitClock.load();
    if (!clock) return pollOnce(events, timeoutMs);
    // Fake time: look, sleep a step on the clock (a paced test clock lets the
    // simulated machine answer meanwhile), look again.
    const WaitResult now = pollOnce(events, 0);
    if (now != WaitResult::TimedOut || timeoutMs <= 0) return now;
    clock->sleepMs(std::min<uint32_t>(uint32_t(timeoutMs), kClockStepMs));
    return pollOnce(events, 0);
}

SerialPort::WaitResult SerialPort::pollOnce(short events, int timeoutMs) const {
    pollfd p{fd_, events, 0};
    int n;
    do {
        n = poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        loseLine("wait", errno);
        return WaitResult::Failed;
    }
    if (n == 0) return WaitResult::TimedOut;
    // A hung-up line also reports itself readable; the read before this wait has
    // already taken whatever was left, so it counts as failed.
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        loseLine("wait", 0);
        return WaitResult::Failed;
    }
    return (p.revents & events) ? WaitResult::Ready : WaitResult::Failed;
}

size_t SerialPort::read(void* buffer, size_t count) {
    if (fd_ < 0 || count == 0) return 0;
    return readPlanned(static_cast<uint8_t*>(buffer), count, planRead(timeouts_, uint32_t(count)));
}

size_t SerialPort::readWithin(void* buffer, size_t count, uint32_t timeoutMs) {
    if (fd_ < 0 || count == 0) return 0;
    ReadWaitPlan plan;
    plan.totalMs = timeoutMs;
    return readPlanned(static_cast<uint8_t*>(buffer), count, plan);
}

size_t SerialPort::readPlanned(uint8_t* out, size_t count, const ReadWaitPlan& plan) {
    const Deadline deadline(plan.totalMs);
    size_t got = 0;
    for (;;) {
        ssize_t n = ::read(fd_, out + got, count - got);
        if (n > 0) {
            got += size_t(n);
            if (got == count) return got;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            loseLine("read", errno);
            return got;
        }
        // Raw mode with no minimum: an empty read returns 0, and the wait below tells
        // an idle line from one that has gone.
        if (plan.returnAtOnce || (plan.returnOnFirstByte && got > 0)) return got;
        int wait = deadline.millisecondsLeft();
        if (got > 0 && plan.intervalMs && int(*plan.intervalMs) < wait) wait = int(*plan.intervalMs);
        if (wait == 0) return got;
        const WaitResult waited = waitFor(POLLIN, wait);
        if (waited == WaitResult::Failed) return got;
        // On an injected clock a wait is one step; the deadline says when to give up.
        if (waited == WaitResult::TimedOut && !g_waitClock.load()) return got;
    }
}

size_t SerialPort::write(const void* buffer, size_t count) {
    if (fd_ < 0 || count == 0) return 0;
    const Deadline deadline(planWriteMs(timeouts_, uint32_t(count)));
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t sent = 0;
    while (sent < count) {
        ssize_t n = ::write(fd_, in + sent, count - sent);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            loseLine("write", errno);
            break;
        }
        int wait = deadline.millisecondsLeft();
        if (wait == 0) break;
        const WaitResult waited = waitFor(POLLOUT, wait);
        if (waited == WaitResult::Failed || (waited == WaitResult::TimedOut && !g_waitClock.load())) break;
    }
    return sent;
}

bool SerialPort::drainOutput() const {
    // A write to a Windows port returns once its bytes have gone out, so the
    // machines' code purges the transmit side right after sending a last command
    // (the stop frame at close). Here write() returns once the bytes are queued:
    // give them time to leave before anything is discarded, or that last command
    // never reaches the machine. Only what is still queued after the bound goes.
    // Real time even on an injected clock: the bytes leave at the line's pace.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainBoundMs);
    for (;;) {
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool SerialPort::waitForInput(uint32_t timeoutMs) const {
    if (fd_ < 0) return false;
    const Deadline deadline(timeoutMs);
    for (;;) {
        const int left = deadline.millisecondsLeft();
        const WaitResult waited = waitFor(POLLIN, left);
        if (waited != WaitResult::TimedOut || left == 0 || !g_waitClock.load()) return waited == WaitResult::Ready;
    }
}

size_t SerialPort::bytesWaiting() const {
    int n = 0;
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
    return size_t(n);
}

}  // namespace mv2::serial
