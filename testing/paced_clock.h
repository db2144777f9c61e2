#pragma once

#include "platform/clock/clock.h"
#include "testing/pty_machine.h"
#include "testing/thread_presence.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
//   thread that sleeps on this clock is asleep. A thread that is awake and runnable
//   is mid-pass, and time waits for it until it sleeps again or ends, however long
//   the computer keeps it from running. Time does not wait for a thread that has
//   been blocked for a moment (joining a thread that sleeps on this clock, say), nor
//   for the test waiting for a result (in eventually() or a machine's waitUntil()),
//   nor for long for the test's own thread, which sleeps on the clock only inside the
//   calls it makes. Use it where a test measures a loop's timing.
//
// A test that acts at a time of the clock holds the time there: runTo() lets it move
// up to that time and no further, so the test acts at it however late the computer
// lets the test's thread run.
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

    // Lets the time move up to `ms` and holds it there: a sleep that would end later
    // waits until the hold moves on or is released. True once a sleeper waits at the
    // hold (bounded in real time), when the time is as near `ms` as the sleeps allow.
    bool runTo(uint64_t ms, int timeoutMs = 5000);
    // Lets the time move freely again.
    void release();

private:
    using steady = std::chrono::steady_clock;
    // How long time waits for the test's own thread once it is awake.
    static constexpr auto kTestThreadGrace = std::chrono::milliseconds(50);
    // A thread awake and blocked for this long waits for something else than time.
    static constexpr auto kBlockedGrace = std::chrono::milliseconds(50);
    // Nor is a thread that keeps running for this long mid-pass (a test that spins).
    static constexpr auto kRunningLimit = std::chrono::seconds(2);
    static constexpr auto kSettleLimit = std::chrono::milliseconds(200);
    // A hold the test never moves on gives way after this, so a test cannot hang.
    static constexpr auto kHoldLimit = std::chrono::seconds(10);

    struct Sleeper {
        bool entering = false;  // in sleepMs(), while the machines answer
        bool asleep = false;
        uint64_t wakeUs = 0;
        steady::time_point awakeSince;
        steady::time_point runningSince;  // last seen runnable while awake
        std::shared_ptr<ThreadPresence> presence;
    };

    void settle() const;
    bool mayWake(std::thread::id self) const;
    bool waitedFor(Sleeper& other, steady::time_point now) const;
    bool beyondHold(uint64_t wakeUs) const { return holdUs_ && wakeUs > *holdUs_; }
    bool stoppedAtHold(std::thread::id self) const;
    void noteHeld();

    mutable std::mutex mutex_;
    std::condition_variable woken_;
    uint64_t nowUs_;
    uint64_t sleptMs_ = 0;
    Timeline timeline_;
    uint32_t realUsPerSleep_;
    const pid_t testThread_ = gettid();
    std::optional<uint64_t> holdUs_;
    uint64_t holdEpoch_ = 0;  // counts the holds that runTo() set
    uint64_t heldEpoch_ = 0;  // the hold at which time last stopped
    mutable std::map<std::thread::id, Sleeper> sleepers_;
    std::vector<const PtyMachine*> machines_;
};

}  // namespace mv2::testing
