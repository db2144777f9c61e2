#pragma once

// The Korvane sensor box: it answers each query byte, 0xFF speed, 0xFE
// cadence and 0xFD steering, with the query byte and one value byte, and
// takes 0x55 as the goodbye. Speed values may be queued so that each speed
// query gets the next one.

#include "testing/pty_machine.h"

#include <deque>
#include <mutex>

namespace mv2::testing {

class KorvaneBoxSim {
public:
    explicit KorvaneBoxSim(const Clock* clock = nullptr) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~KorvaneBoxSim() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    void set(int speedValue, int cadence, int steering) {
        std::lock_guard lock(mutex_);
        speed_ = speedValue;
        cadence_ = cadence;
        steering_ = steering;
    }
    // The next speed queries are answered with these, then with the set value.
    void queueSpeeds(std::initializer_list<int> values) {
        std::lock_guard lock(mutex_);
        queued_.insert(queued_.end(), values.begin(), values.end());
    }
    // Every answer is these two bytes instead (a box that talks nonsense).
    void answerWith(Bytes pair) {
        std::lock_guard lock(mutex_);
        garbage_ = std::move(pair);
    }
    // The query bytes received, in order (goodbyes included).
    Bytes queries() const { return pty_.received(); }

private:
    void onBytes(const Bytes& chunk) {
        Bytes reply;
        {
            std::lock_guard lock(mutex_);
            for (uint8_t query : chunk) {
                if (query != 0xFF && query != 0xFE && query != 0xFD) continue;
                if (!garbage_.empty()) {
                    reply.insert(reply.end(), garbage_.begin(), garbage_.end());
                    continue;
                }
                int value = steering_;
                if (query == 0xFE) value = cadence_;
                if (query == 0xFF) {
                    value = speed_;
                    if (!queued_.empty()) {
                        value = queued_.front();
                        queued_.pop_front();
                    }
                }
                reply.push_back(query);
                reply.push_back(static_cast<uint8_t>(value));
            }
        }
        if (!reply.empty()) pty_.send(reply);
    }

    PtyMachine pty_;
    mutable std::mutex mutex_;
    int speed_ = 0, cadence_ = 0, steering_ = 128;
    std::deque<int> queued_;
    Bytes garbage_;
};

}  // namespace mv2::testing
