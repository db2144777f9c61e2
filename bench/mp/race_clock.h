#pragma once

#include "platform/clock/clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace mv2::bench {

// The clock of a race played frame by frame: time moves by whole frames, so every
// station sees the same exact frame times, and a sleep really blocks (and moves the
// time on), so a pass that sleeps shows in the real time it takes.
class FrameClock final : public Clock {
public:
    explicit FrameClock(uint64_t startMs) : us_(startMs * 1000) {}
    uint32_t milliseconds() const override { return static_cast<uint32_t>(us_.load() / 1000); }
    uint64_t microseconds() const override { return us_.load(); }
    void sleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        us_ += uint64_t(ms) * 1000;
    }
    void advanceUs(uint64_t us) { us_ += us; }

private:
    std::atomic<uint64_t> us_;
};

}  // namespace mv2::bench
