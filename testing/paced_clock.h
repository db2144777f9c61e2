#pragma once

#include "testing/fake_clock.h"
#include "testing/pty_machine.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace mv2::testing {

// A fake clock for code that talks to simulated machines from its own thread. Each
// sleep first lets the watched machines answer what they have been sent, then yields a
// moment of real time so the answer crosses the pseudo-terminal, and only then moves
// the fake time on. A polling loop that sleeps 50 ms between passes so runs through
// seconds of its own time in milliseconds of real time, yet sees every answer in the
// pass where a real machine's answer would have come.
class PacedClock final : public Clock {
public:
    explicit PacedClock(uint64_t startMs = 0, uint32_t realUsPerSleep = 500)
        : fake_(startMs), realUsPerSleep_(realUsPerSleep) {}

    void watch(const PtyMachine& machine) {
        std::lock_guard lock(mutex_);
        machines_.push_back(&machine);
    }

    uint32_t milliseconds() const override { return fake_.milliseconds(); }
    uint64_t microseconds() const override { return fake_.microseconds(); }
    void sleepMs(uint32_t ms) override {
        settle();
        std::this_thread::sleep_for(std::chrono::microseconds(realUsPerSleep_));
        fake_.sleepMs(ms);
    }
    void advanceMs(uint64_t ms) { fake_.advanceMs(ms); }
    uint64_t sleptMs() const { return fake_.sleptMs(); }

private:
    // Bounded: a machine that keeps busy cannot stall the code under test.
    void settle() const {
        std::vector<const PtyMachine*> machines;
        {
            std::lock_guard lock(mutex_);
            machines = machines_;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        for (const PtyMachine* m : machines)
            while (!m->idle() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    FakeClock fake_;
    uint32_t realUsPerSleep_;
    mutable std::mutex mutex_;
    std::vector<const PtyMachine*> machines_;
};

}  // namespace mv2::testing
