#pragma once

// A Concept II PM2+ monitor on a pseudo-terminal, written from the monitor's
// side: each command character (followed by a NUL) gets its reply, 0xB0 the
// status byte and a 32-bit float that changes while the rower moves, 0xB1 the
// stroke rate and the pace (a float, seconds per metre), 0xB2 the 16-bit heart
// period, all low byte first.

#include "testing/pty_machine.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace mv2::testing {

class Pm2Sim {
public:
    explicit Pm2Sim(const Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~Pm2Sim() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    void set(bool moving, int strokeRate, float pace, int heartPeriod, bool strokeBit = false) {
        std::lock_guard lock(mutex_);
        moving_ = moving;
        strokeRate_ = strokeRate;
        pace_ = pace;
        heartPeriod_ = heartPeriod;
        strokeBit_ = strokeBit;
    }
    // Replies lose their last byte.
    void cutReplies(bool cut) {
        std::lock_guard lock(mutex_);
        cut_ = cut;
    }
    // The next reply to `command` alone loses its last byte.
    void cutNextReplyTo(uint8_t command) {
        std::lock_guard lock(mutex_);
        cutOnce_ = command;
    }
    // The commands in the order they came, and the place among them of the
    // one whose reply was cut once (-1 before).
    std::vector<uint8_t> order() const {
        std::lock_guard lock(mutex_);
        return order_;
    }
    long cutAt() const {
        std::lock_guard lock(mutex_);
        return cutAt_;
    }
    int commands(uint8_t command) const {
        std::lock_guard lock(mutex_);
        return command == 0xB0 ? statusCommands_ : command == 0xB1 ? paceCommands_ : heartCommands_;
    }

private:
    static void appendFloat(Bytes& out, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
    }
    void onBytes(const Bytes& chunk) {
        Bytes replies;
        {
            std::lock_guard lock(mutex_);
            for (uint8_t byte : chunk) {
                if (byte == 0x00 && command_ != 0) {
                    Bytes r = reply(command_);
                    order_.push_back(command_);
                    if (cut_ || cutOnce_ == command_) r.pop_back();
                    if (cutOnce_ == command_) cutOnce_ = 0, cutAt_ = long(order_.size()) - 1;
                    replies.insert(replies.end(), r.begin(), r.end());
                    command_ = 0;
                } else {
                    command_ = byte;
                }
            }
        }
        if (!replies.empty()) pty_.send(replies);
    }
    Bytes reply(uint8_t command) {
        Bytes r;
        if (command == 0xB0) {
            ++statusCommands_;
            if (moving_) motion_ += 1.5f;
            r.push_back(strokeBit_ ? 0x02 : 0x00);
            appendFloat(r, motion_);
        } else if (command == 0xB1) {
            ++paceCommands_;
            r.push_back(uint8_t(strokeRate_));
            appendFloat(r, pace_);
        } else if (command == 0xB2) {
            ++heartCommands_;
            r = {uint8_t(heartPeriod_), uint8_t(heartPeriod_ >> 8)};
        }
        return r;
    }

    mutable std::mutex mutex_;
    PtyMachine pty_;
    uint8_t command_ = 0;
    uint8_t cutOnce_ = 0;
    long cutAt_ = -1;
    std::vector<uint8_t> order_;
    bool moving_ = false, strokeBit_ = false, cut_ = false;
    int strokeRate_ = 0, heartPeriod_ = 0;
    float pace_ = 0, motion_ = 0;
    int statusCommands_ = 0, paceCommands_ = 0, heartCommands_ = 0;
};

}  // namespace mv2::testing
