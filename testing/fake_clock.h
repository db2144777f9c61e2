#pragma once

#include "platform/clock/clock.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace mv2::testing {

// A clock that only moves when told to. sleepMs() advances it at once, so code
// that waits out a time-out runs instantly in a test. Safe to read from several
// threads; every sleeper advances the same time line.
class FakeClock final : public Clock {
public:
    explicit FakeClock(uint64_t startMs = 0) : us_(startMs * 1000) {}

    uint32_t milliseconds() const override { return static_cast<uint32_t>(us_.load() / 1000); }
    uint64_t microseconds() const override { return us_.load(); }
    void sleepMs(uint32_t ms) override {
        slept_ += ms;
        us_ += uint64_t(ms) * 1000;
        // Let other threads run, as a real sleep would.
        std::this_thread::yield();
    }

    void advanceMs(uint64_t ms) { us_ += ms * 1000; }
    void advanceUs(uint64_t us) { us_ += us; }
    void setMs(uint64_t ms) { us_ = ms * 1000; }
    // Total time requested through sleepMs().
    uint64_t sleptMs() const { return slept_.load(); }

private:
    std::atomic<uint64_t> us_;
    std::atomic<uint64_t> slept_{0};
};

}  // namespace mv2::testing
