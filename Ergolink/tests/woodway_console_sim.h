#pragma once

// A Woodway Curve console on a pseudo-terminal, from the console's side: it
// answers each of the wake commands "D", "6" and a line feed with two bytes,
// starts streaming on "8" and stops on "9". The records it streams are the
// test's: each 16 bytes, 0x1A 0x00, the speed value (whole part at byte 5,
// thousandths at bytes 6-7, high byte first) and the heart rate at byte 15.

#include "testing/pty_machine.h"

#include <mutex>
#include <vector>

namespace ergolink::fakes {

class WoodwayConsole {
public:
    explicit WoodwayConsole(const mv2::Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const mv2::testing::Bytes& chunk) { onBytes(chunk); });
    }
    ~WoodwayConsole() { pty_.stop(); }
    mv2::testing::PtyMachine& pty() { return pty_; }

    static mv2::testing::Bytes record(int whole, int thousandths, int heartRate) {
        mv2::testing::Bytes r(16, 0x55);
        r[0] = 0x1A;
        r[1] = 0x00;
        r[5] = static_cast<uint8_t>(whole);
        r[6] = static_cast<uint8_t>(thousandths >> 8);
        r[7] = static_cast<uint8_t>(thousandths & 0xFF);
        r[15] = static_cast<uint8_t>(heartRate);
        return r;
    }
    void stream(const mv2::testing::Bytes& bytes) { pty_.send(bytes); }

    bool streaming() const {
        std::lock_guard<std::mutex> guard(lock_);
        return streaming_;
    }
    int wakes() const {
        std::lock_guard<std::mutex> guard(lock_);
        return wakes_;
    }
    int goodbyes() const {
        std::lock_guard<std::mutex> guard(lock_);
        return goodbyes_;
    }

private:
    void onBytes(const mv2::testing::Bytes& chunk) {
        std::vector<mv2::testing::Bytes> replies;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (uint8_t byte : chunk) {
                switch (byte) {
                    case 'D': ++wakes_; [[fallthrough]];
                    case '6':
                    case '\n': replies.push_back({0x06, 0x0D}); break;
                    case '8': streaming_ = true; break;
                    case '9':
                        streaming_ = false;
                        ++goodbyes_;
                        break;
                    default: break;
                }
            }
        }
        for (const auto& reply : replies) pty_.send(reply);
    }

    mutable std::mutex lock_;
    mv2::testing::PtyMachine pty_;
    bool streaming_ = false;
    int wakes_ = 0;
    int goodbyes_ = 0;
};

}  // namespace ergolink::fakes
