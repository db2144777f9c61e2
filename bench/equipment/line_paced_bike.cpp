/*
 * Gathers terminal bytes into whole frames and answers them one at a time on a single worker
 * thread, so a command that comes during a paced reply waits for its end. The lock guards the time
 * logs that the worker fills and other threads read, and it is never held while a reply goes out.
 */
#include "bench/equipment/line_paced_bike.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>

namespace mv2::bench {

// The checksum is the low byte of the sum of STX, body and ETX, as two hex digits: for "03", 02 +
// 30 + 33 + 03 = 68, so "68" ends the frame.
std::string referenceFrameText(const std::string& body) {
    std::string frame = "\x02" + body + "\x03";
    unsigned sum = 0;
    for (char c : frame) sum += static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
    return frame + digits;
}

LinePacedBike::LinePacedBike() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    path_ = ptsname(master_);
    termios tio{};
    tcgetattr(master_, &tio);
    cfmakeraw(&tio);
    tcsetattr(master_, TCSANOW, &tio);
    // Fills index 0, as the first answer carries 1 watt; each later push_back then lands at its
    // own power's index.
    started_.resize(1);
    thread_ = std::thread([this] { run(); });
}

LinePacedBike::~LinePacedBike() {
    stop_ = true;
    thread_.join();
    close(master_);
}

bool LinePacedBike::answerStarted(int watts, steady::time_point& at) {
    std::lock_guard guard(lock_);
    if (watts <= 0 || size_t(watts) >= started_.size()) return false;
    at = started_[size_t(watts)];
    return true;
}

std::vector<steady::time_point> LinePacedBike::gradesArrived() {
    std::lock_guard guard(lock_);
    return grades_;
}

void LinePacedBike::run() {
    std::string pending;
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
        char chunk[64];
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) continue;
        pending.append(chunk, size_t(n));
        for (;;) {
            const size_t stx = pending.find('\x02');
            const size_t etx = stx == std::string::npos ? stx : pending.find('\x03', stx);
            // A frame is whole once both checksum digits follow ETX; until then its bytes stay in
            // pending for the next read.
            if (etx == std::string::npos || pending.size() < etx + 3) break;
            answer(pending.substr(stx, etx + 3 - stx));
            pending.erase(0, etx + 3);
        }
    }
}

void LinePacedBike::answer(const std::string& frame) {
    const std::string command = frame.substr(1, 2);
    if (command == "00") {
        sendPaced(referenceFrameText("000E000000"));  // power, cadence, heart rate; mph
    } else if (command == "01") {
        sendPaced("\x06");
    } else if (command == "03") {
        int watts;
        {
            // The time is logged before the first byte leaves, so whoever reads this power from
            // the line finds its entry.
            std::lock_guard guard(lock_);
            watts = watts_++;
            started_.push_back(steady::now());
        }
        char body[32];
        // Speed 20.0 mph, the power, cadence 90, heart rate 140, steering centred, ready.
        std::snprintf(body, sizeof body, "0300C8%04X5A8C7F01", watts & 0xFFFF);
        // An 18-character body makes a 22-byte frame, about 23 ms on the line.
        sendPaced(referenceFrameText(body));
    } else if (command == "04") {
        {
            std::lock_guard guard(lock_);
            grades_.push_back(steady::now());
        }
        sendPaced("\x06");
    }
}

void LinePacedBike::sendPaced(const std::string& bytes) {
    for (char c : bytes) {
        if (write(master_, &c, 1) != 1) return;
        std::this_thread::sleep_for(kByteTime);
    }
}

}  // namespace mv2::bench
