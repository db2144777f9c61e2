#pragma once

// The Blackburn Exerscape trainer: each request 'R' is answered with five
// bytes: the heart period in ms (high byte first), the wheel period (high
// byte first) and a validity byte, 1 for the heart period, 2 for the wheel
// period, 3 for both.

#include "testing/pty_machine.h"

#include <mutex>

namespace mv2::testing {

class ExerscapeSim {
public:
    explicit ExerscapeSim(const Clock* clock = nullptr) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~ExerscapeSim() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    // Returns the requests answered before the new reply: every later one gets it.
    int set(int heartPeriodMs, int wheelPeriodMs, int validity) {
        std::lock_guard lock(mutex_);
        reply_ = {static_cast<uint8_t>(heartPeriodMs >> 8), static_cast<uint8_t>(heartPeriodMs),
                  static_cast<uint8_t>(wheelPeriodMs >> 8), static_cast<uint8_t>(wheelPeriodMs),
                  static_cast<uint8_t>(validity)};
        return requests_;
    }
    // Requests answered so far.
    int requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void onBytes(const Bytes& chunk) {
        Bytes reply;
        {
            std::lock_guard lock(mutex_);
            for (uint8_t byte : chunk) {
                if (byte != 'R') continue;
                ++requests_;
                reply.insert(reply.end(), reply_.begin(), reply_.end());
            }
        }
        if (!reply.empty()) pty_.send(reply);
    }

    PtyMachine pty_;
    mutable std::mutex mutex_;
    Bytes reply_ = {0, 0, 0, 0, 0};
    int requests_ = 0;
};

}  // namespace mv2::testing
