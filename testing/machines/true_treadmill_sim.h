#pragma once

// A True Fitness treadmill on a pseudo-terminal, written from the treadmill's
// side: frames of 0xFF, a command, its data and a check byte (the complement
// of the byte sum with bit 7 set). It identifies itself, acknowledges start
// and incline commands and answers a status request with its heart rate,
// speed and incline level.

#include "testing/pty_machine.h"

#include <mutex>
#include <vector>

namespace mv2::testing {

class TrueTreadmillSim {
public:
    explicit TrueTreadmillSim(const Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~TrueTreadmillSim() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    static uint8_t check(const Bytes& bytes) {
        unsigned sum = 0;
        for (uint8_t b : bytes) sum += b;
        return uint8_t(~((sum % 256) | 0x80));
    }
    void setStatus(int heartRate, int speedTenths) {
        std::lock_guard lock(mutex_);
        heartRate_ = heartRate;
        speedTenths_ = speedTenths;
    }
    // Status replies go out with a wrong check byte.
    void damageStatus(bool damage) {
        std::lock_guard lock(mutex_);
        damage_ = damage;
    }
    std::vector<int> levels() const {
        std::lock_guard lock(mutex_);
        return levels_;
    }
    int commands(uint8_t command) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (uint8_t c : commandsSeen_) n += c == command;
        return n;
    }

private:
    static size_t frameSize(uint8_t command) { return command == 0x09 ? 4 : 3; }

    void onBytes(const Bytes& chunk) {
        std::vector<Bytes> replies;
        {
            std::lock_guard lock(mutex_);
            pending_.insert(pending_.end(), chunk.begin(), chunk.end());
            for (;;) {
                while (!pending_.empty() && pending_[0] != 0xFF) pending_.erase(pending_.begin());
                if (pending_.size() < 2 || pending_.size() < frameSize(pending_[1])) break;
                const size_t size = frameSize(pending_[1]);
                const Bytes frame(pending_.begin(), pending_.begin() + long(size));
                pending_.erase(pending_.begin(), pending_.begin() + long(size));
                if (frame.back() != check({frame.begin(), frame.end() - 1})) continue;
                commandsSeen_.push_back(frame[1]);
                if (frame[1] == 0x09) {
                    level_ = frame[2];
                    levels_.push_back(level_);
                }
                replies.push_back(reply(frame[1]));
            }
        }
        for (const auto& r : replies) pty_.send(r);
    }
    Bytes reply(uint8_t command) {
        Bytes r;
        if (command == 0x01) {
            r = {0xFF, 0x01, 0x00, uint8_t(heartRate_), uint8_t(speedTenths_), uint8_t(level_), 0, 0, 0};
            r.push_back(uint8_t(check(r) ^ (damage_ ? 0x01 : 0)));
        } else {
            r = {0xFF, command, 0x00};
            r.push_back(check(r));
        }
        return r;
    }

    mutable std::mutex mutex_;
    PtyMachine pty_;
    Bytes pending_;
    std::vector<uint8_t> commandsSeen_;
    std::vector<int> levels_;
    int heartRate_ = 0, speedTenths_ = 0, level_ = 0;
    bool damage_ = false;
};

}  // namespace mv2::testing
