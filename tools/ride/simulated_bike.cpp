/*
 * Plays an exercise bike on the master side of a pseudo-terminal while the engine opens the other
 * side as its serial port. The constructor opens the pair and starts a thread running serve, which
 * collects bytes, cuts them into frames and hands each to answer, which replies through send. The
 * owner's thread sets the speed through an atomic and reads the grades under a mutex. The pending
 * bytes and the ready flag belong to the serving thread alone and need no lock.
 */
#include "tools/ride/simulated_bike.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdio>
#include <cstdlib>

namespace mv2::ride {
namespace {

constexpr char kStx = 0x02, kEtx = 0x03, kAck = 0x06;
constexpr int kPollMs = 20;
constexpr int kReadyButton = 0x01;  // status bit 0: ready, and button A once started

std::string hexByte(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Gives 0 when fewer than two characters are left, so a grade frame cut short reads as zeros.
int hexPair(const std::string& text, std::size_t at) {
    if (at + 2 > text.size()) return 0;
    return static_cast<int>(std::strtol(text.substr(at, 2).c_str(), nullptr, 16));
}

}  // namespace

// The checksum is the low byte of the sum, STX and ETX included. For the body "01" that is 02 + 30
// + 31 + 03 in hex, so "66" is appended.
std::string ReferenceFrame(const std::string& body) {
    std::string frame = std::string(1, kStx) + body + std::string(1, kEtx);
    int sum = 0;
    for (char c : frame) sum += static_cast<unsigned char>(c);
    return frame + hexByte(sum);
}

SimulatedBike::SimulatedBike() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd_ < 0) return;
    if (grantpt(fd_) != 0 || unlockpt(fd_) != 0 || !ptsname(fd_)) {
        close(fd_);
        fd_ = -1;
        return;
    }
    path_ = ptsname(fd_);
    slaveFd_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slaveFd_ >= 0 && tcgetattr(slaveFd_, &raw) == 0) {
        // Without raw mode the terminal layer would echo bytes, hold them back until a line end
        // and, by its usual settings, take ETX (0x03) as the interrupt key.
        cfmakeraw(&raw);
        tcsetattr(slaveFd_, TCSANOW, &raw);
    }
    thread_ = std::thread([this] { serve(); });
}

SimulatedBike::~SimulatedBike() {
    // The thread must be joined before the descriptors are closed, because serve still uses them.
    // Its poll waits at most 20 ms, so it soon sees the flag.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slaveFd_ >= 0) close(slaveFd_);
    if (fd_ >= 0) close(fd_);
}

std::vector<int> SimulatedBike::grades() const {
    std::lock_guard lock(mutex_);
    return grades_;
}

void SimulatedBike::send(const std::string& bytes) {
    std::size_t done = 0;
    // A write may take only part of the bytes, so the rest is tried again; an error drops what
    // remains.
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void SimulatedBike::answer(const std::string& frame) {
    const std::string command = frame.substr(1, 2);
    if (command == "00") {
        send(ReferenceFrame("00" + hexByte(0x1E) + "00" + "00"));  // power, cadence, heart rate, steering; mph
    } else if (command == "01") {
        readyPressed_ = true;
        send(std::string(1, kAck));
    } else if (command == "03") {
        // The rider presses the ready button once after each start and lets go: held
        // down, the same bit would read as a press of button A for the whole ride.
        const int status = readyPressed_ ? kReadyButton : 0;
        readyPressed_ = false;
        // The speed goes out in tenths as two hex bytes, high byte first: 20 mph is 200, sent as
        // "00" and "C8".
        const int speed = speedTenths_;
        send(ReferenceFrame("03" + hexByte(speed >> 8) + hexByte(speed) + hexByte(0) + hexByte(200) + hexByte(90) +
                            hexByte(120) + hexByte(127) + hexByte(status)));
    } else if (command == "04") {
        // A sign byte (1: downhill), then the magnitude in tenths of a percent.
        const int magnitude = hexPair(frame, 5);
        // The sign is at characters 3 and 4 of the frame, the magnitude at 5 and 6: "01" and "19"
        // give -25, or 2.5 percent downhill.
        const int grade = hexPair(frame, 3) == 1 ? -magnitude : magnitude;
        {
            std::lock_guard lock(mutex_);
            grades_.push_back(grade);
        }
        send(std::string(1, kAck));
    }
}

void SimulatedBike::serve() {
    char buffer[256];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0 || !(p.revents & POLLIN)) continue;
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) continue;
        pending_.append(buffer, static_cast<std::size_t>(n));
        for (;;) {
            const std::size_t stx = pending_.find(kStx);
            if (stx == std::string::npos) {
                pending_.clear();
                break;
            }
            const std::size_t etx = pending_.find(kEtx, stx);
            // A frame is complete only with the two checksum characters after ETX; until then its
            // bytes wait for the next read.
            if (etx == std::string::npos || pending_.size() < etx + 3) break;
            const std::string frame = pending_.substr(stx, etx + 3 - stx);
            // This also drops stray bytes ahead of the STX.
            pending_.erase(0, etx + 3);
            // A frame with an empty body is four characters long and gets no answer.
            if (frame.size() >= 5) answer(frame);
        }
    }
}

}  // namespace mv2::ride
