#pragma once

#include "platform/clock/clock.h"
#include "testing/pty_machine.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace mv2::testing {

// A fake clock for code that talks to simulated machines from threads of its own.
// Before a sleep ends, the watched machines answer what they have been sent and the
// answer is given a moment of real time to cross the terminal; then the fake time
// moves on. Seconds of a module's own time so pass in milliseconds, with every answer
// in the pass where a real machine's would have come.
//
// Two ways for time to move:
// - Timeline::EachSleep: every sleep moves the time on by its length at once.
// - Timeline::Ordered: time is shared like real time. A thread that sleeps 50 ms
//   wakes 50 ms later however often another thread slept 10 ms meanwhile (a polling
//   loop beside the tracker thread): time moves to the earliest wake-up once every
//   thread that sleeps on this clock is asleep. A thread awake for longer than a grace
//   period of real time (a test thread waiting for a result) is not waited for. Use
//   it where a test measures a loop's timing.
class PacedClock final : public Clock {
public:
    enum class Timeline { EachSleep, Ordered };

    explicit PacedClock(uint64_t startMs = 0, uint32_t realUsPerSleep = 500, Timeline timeline = Timeline::EachSleep)
        : nowUs_(startMs * 1000), timeline_(timeline), realUsPerSleep_(realUsPerSleep) {}
    PacedClock(uint64_t startMs, Timeline timeline) : PacedClock(startMs, 500, timeline) {}

    void watch(const PtyMachine& machine) {
        std::lock_guard lock(mutex_);
        machines_.push_back(&machine);
    }

    uint32_t milliseconds() const override { return static_cast<uint32_t>(microseconds() / 1000); }
    uint64_t microseconds() const override {
        std::lock_guard lock(mutex_);
        return nowUs_;
    }
    void sleepMs(uint32_t ms) override;
    // Moves the time on at once (for a test's own steps).
    void advanceMs(uint64_t ms) {
        std::lock_guard lock(mutex_);
        nowUs_ += ms * 1000;
        woken_.notify_all();
    }
    uint64_t sleptMs() const {
        std::lock_guard lock(mutex_);
        return sleptMs_;
    }

private:
    using steady = std::chrono::steady_clock;
    static constexpr auto kAwakeGrace = std::chrono::milliseconds(50);
    static constexpr auto kSettleLimit = std::chrono::milliseconds(200);

    struct Sleeper {
        bool asleep = false;
        uint64_t wakeUs = 0;
        steady::time_point awakeSince;
    };

    void settle() const;
    bool mayWake(std::thread::id self) const;

    mutable std::mutex mutex_;
    std::condition_variable woken_;
    uint64_t nowUs_;
    uint64_t sleptMs_ = 0;
    Timeline timeline_;
    uint32_t realUsPerSleep_;
    std::map<std::thread::id, Sleeper> sleepers_;
    std::vector<const PtyMachine*> machines_;
};

}  // namespace mv2::testing
