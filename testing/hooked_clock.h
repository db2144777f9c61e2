#pragma once

#include "platform/clock/clock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace mv2::testing {

// A fake clock for code that blocks while it waits for a simulated server: every sleep
// first runs the hooks (the simulators answer what they were sent), then moves the time
// on. Everything stays on the test's thread, and time-outs pass in no real time.
class HookedClock final : public Clock {
public:
    explicit HookedClock(uint64_t startMs = 5000) : us_(startMs * 1000) {}

    uint32_t milliseconds() const override { return static_cast<uint32_t>(us_.load() / 1000); }
    uint64_t microseconds() const override { return us_.load(); }
    void sleepMs(uint32_t ms) override {
        runHooks();
        us_ += uint64_t(ms) * 1000;
    }
    void advanceMs(uint64_t ms) { us_ += ms * 1000; }
    void runHooks() {
        for (auto& hook : hooks) hook();
    }

    std::vector<std::function<void()>> hooks;

private:
    std::atomic<uint64_t> us_;
};

}  // namespace mv2::testing
