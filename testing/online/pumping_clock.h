#pragma once

#include "platform/clock/clock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace mv2::testing {

// A fake clock for code that waits in loops of its own (the blocking calls of the
// online client): every sleep first runs the hook, which pumps the simulated
// servers on the same thread, and then moves the time on at once. So a blocking
// call meets its servers' answers in the pass where real ones would have come,
// without a thread and without real waiting.
class PumpingClock final : public Clock {
public:
    explicit PumpingClock(uint64_t startMs = 0) : us_(startMs * 1000) {}

    void onSleep(std::function<void()> hook) { hook_ = std::move(hook); }

    uint32_t milliseconds() const override { return static_cast<uint32_t>(us_.load() / 1000); }
    uint64_t microseconds() const override { return us_.load(); }
    void sleepMs(uint32_t ms) override {
        if (hook_) hook_();
        us_ += uint64_t(ms) * 1000;
    }
    void advanceMs(uint64_t ms) { us_ += ms * 1000; }

private:
    std::atomic<uint64_t> us_;
    std::function<void()> hook_;
};

}  // namespace mv2::testing
