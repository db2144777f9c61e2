#pragma once

// A Nury Tec VR3000 treadmill on a pseudo-terminal, from the treadmill's side:
// single-byte commands (0xA0 start, 0xA1 stop, the polls 0xE0 speed, 0xE1 heart
// rate and 0xE5 incline) answered with 5-byte frames of a type byte and four
// ASCII digits, and incline commands (0xA4 up, 0xA5 down, four digits) that
// set its incline. Its REMOTE button sends 0xAC; the test presses it.

#include "testing/pty_machine.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace ergolink::fakes {

class NurytecTreadmill {
public:
    explicit NurytecTreadmill(const mv2::Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const mv2::testing::Bytes& chunk) { onBytes(chunk); });
    }
    ~NurytecTreadmill() { pty_.stop(); }
    mv2::testing::PtyMachine& pty() { return pty_; }

    void set(int speedSetting, int heartRate) {
        std::lock_guard<std::mutex> guard(lock_);
        speed_ = speedSetting;
        heartRate_ = heartRate;
    }
    // The rider presses REMOTE; the console chatters a little first.
    void pressRemote() { pty_.send(mv2::testing::Bytes{0x31, 0x5A, 0xAC}); }
    void pressStop() { pty_.send(mv2::testing::Bytes{0xA1}); }
    // Answered only while in remote mode (the library echoed 0xAC).
    bool remote() const {
        std::lock_guard<std::mutex> guard(lock_);
        return remote_;
    }
    bool running() const {
        std::lock_guard<std::mutex> guard(lock_);
        return running_;
    }
    int stops() const {
        std::lock_guard<std::mutex> guard(lock_);
        return stops_;
    }
    // The incline values the library stepped to, tenths of a percent, with the
    // direction byte of each.
    std::vector<std::pair<uint8_t, int>> inclineSteps() const {
        std::lock_guard<std::mutex> guard(lock_);
        return steps_;
    }

private:
    static mv2::testing::Bytes frame(uint8_t type, int value) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", value);
        return {type, uint8_t(digits[0]), uint8_t(digits[1]), uint8_t(digits[2]), uint8_t(digits[3])};
    }

    void onBytes(const mv2::testing::Bytes& chunk) {
        std::vector<mv2::testing::Bytes> replies;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (uint8_t byte : chunk) {
                if (!pending_.empty()) {
                    pending_.push_back(byte);
                    if (pending_.size() == 5) {
                        const int value = std::stoi(std::string(pending_.begin() + 1, pending_.end()));
                        steps_.emplace_back(pending_[0], value);
                        incline_ = value;
                        pending_.clear();
                    }
                    continue;
                }
                switch (byte) {
                    case 0xAC: remote_ = true; break;
                    case 0xA0: running_ = true; break;
                    case 0xA1:
                        running_ = false;
                        ++stops_;
                        break;
                    case 0xA4:
                    case 0xA5: pending_.push_back(byte); break;
                    case 0xE0:
                        if (remote_) replies.push_back(frame(0xF0, speed_));
                        break;
                    case 0xE1:
                        if (remote_) replies.push_back(frame(0xF5, heartRate_));
                        break;
                    case 0xE5:
                        if (remote_) replies.push_back(frame(0xF1, incline_));
                        break;
                    default: break;
                }
            }
        }
        for (const auto& reply : replies) pty_.send(reply);
    }

    mutable std::mutex lock_;
    mv2::testing::PtyMachine pty_;
    mv2::testing::Bytes pending_;
    std::vector<std::pair<uint8_t, int>> steps_;
    bool remote_ = false;
    bool running_ = false;
    int stops_ = 0;
    int speed_ = 0, heartRate_ = 0, incline_ = 0;
};

}  // namespace ergolink::fakes
