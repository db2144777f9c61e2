#pragma once

// A CycleOps electronic trainer on a pseudo-terminal, written from the
// trainer's side: frames are 0xF1, a message code, its data and 0xF2. It keeps
// the host's start requests (A0 01) and power targets (B4 hi lo); the test
// sends the trainer's reports: status (A0), speed (A5, 0.01 mph, high byte
// first), cadence (A7), heart rate (B0), power (33) and keys (D2).

#include "testing/pty_machine.h"

#include <mutex>
#include <vector>

namespace mv2::testing {

class CycleOpsSim {
public:
    explicit CycleOpsSim(const Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~CycleOpsSim() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    void report(uint8_t code, Bytes data) {
        Bytes frame{0xF1, code};
        frame.insert(frame.end(), data.begin(), data.end());
        frame.push_back(0xF2);
        pty_.send(frame);
    }
    void status(uint8_t bits) { report(0xA0, {bits}); }
    void speed(int hundredthsMph) { report(0xA5, {uint8_t(hundredthsMph >> 8), uint8_t(hundredthsMph)}); }
    void key(uint8_t code) { report(0xD2, {code}); }

    int startRequests() const {
        std::lock_guard lock(mutex_);
        return startRequests_;
    }
    std::vector<int> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    void onBytes(const Bytes& chunk) {
        std::lock_guard lock(mutex_);
        for (uint8_t byte : chunk) {
            if (byte == 0xF1) frame_.clear();
            frame_.push_back(byte);
            if (byte != 0xF2 || frame_.empty() || frame_[0] != 0xF1) continue;
            if (frame_.size() == 4 && frame_[1] == 0xA0 && frame_[2] == 0x01) ++startRequests_;
            if (frame_.size() == 5 && frame_[1] == 0xB4) targets_.push_back(frame_[2] * 256 + frame_[3]);
            frame_.clear();
        }
    }

    mutable std::mutex mutex_;
    PtyMachine pty_;
    Bytes frame_;
    int startRequests_ = 0;
    std::vector<int> targets_;
};

}  // namespace mv2::testing
