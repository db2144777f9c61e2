#pragma once

// A three-axis orientation tracker on a pseudo-terminal, from the tracker's
// side: "c" is answered "o"; "v" and a zero byte with "v", a zero byte, two
// 16-bit words and fifty bytes; "p" with "p" and one byte; "d" with "d"; every
// "3" with its three angles, signed 16-bit numbers low byte first.

#include "testing/pty_machine.h"

#include <mutex>

namespace ergolink::fakes {

class OrientationTracker {
public:
    explicit OrientationTracker(const mv2::Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const mv2::testing::Bytes& chunk) { onBytes(chunk); });
    }
    ~OrientationTracker() { pty_.stop(); }
    mv2::testing::PtyMachine& pty() { return pty_; }

    void setReport(const mv2::testing::Bytes& report) {
        std::lock_guard<std::mutex> guard(lock_);
        report_ = report;
    }
    // Answers the wake-up with this byte instead of "o".
    void wakeAnswer(uint8_t answer) {
        std::lock_guard<std::mutex> guard(lock_);
        wake_ = answer;
    }
    // Stops answering the polls (the hand-shake is still answered).
    void stopReporting() {
        std::lock_guard<std::mutex> guard(lock_);
        reporting_ = false;
    }
    int polls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return polls_;
    }

private:
    void onBytes(const mv2::testing::Bytes& chunk) {
        mv2::testing::Bytes reply;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (uint8_t byte : chunk) {
                if (afterV_) {
                    afterV_ = false;
                    if (byte == 0) {
                        reply.insert(reply.end(), {'v', 0, 0x01, 0x00, 0x02, 0x00});
                        reply.insert(reply.end(), 50, 0x20);
                    }
                    continue;
                }
                switch (byte) {
                    case 'c': reply.push_back(wake_); break;
                    case 'v': afterV_ = true; break;
                    case 'p': reply.insert(reply.end(), {'p', 0x07}); break;
                    case 'd': reply.push_back('d'); break;
                    case '3':
                        ++polls_;
                        if (reporting_) reply.insert(reply.end(), report_.begin(), report_.end());
                        break;
                    default: break;
                }
            }
        }
        if (!reply.empty()) pty_.send(reply);
    }

    mutable std::mutex lock_;
    mv2::testing::PtyMachine pty_;
    mv2::testing::Bytes report_{0, 0, 0, 0, 0, 0};
    uint8_t wake_ = 'o';
    bool afterV_ = false;
    bool reporting_ = true;
    int polls_ = 0;
};

}  // namespace ergolink::fakes
