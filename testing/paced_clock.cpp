// PacedClock is compiled here rather than in its header: a test that uses it
// must link mv2_paced_clock, and linking it is what marks the test to run alone.

#include "testing/paced_clock.h"

namespace mv2::testing {

void PacedClock::settle() const {
    std::vector<const PtyMachine*> machines;
    {
        std::lock_guard lock(mutex_);
        machines = machines_;
    }
    // Bounded: a machine that keeps busy cannot stall the code under test.
    const auto deadline = steady::now() + kSettleLimit;
    for (const PtyMachine* m : machines)
        while (!m->idle() && steady::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

bool PacedClock::mayWake(std::thread::id self) const {
    const Sleeper& me = sleepers_.at(self);
    if (nowUs_ >= me.wakeUs) return true;
    const auto now = steady::now();
    for (const auto& [id, other] : sleepers_) {
        if (id == self) continue;
        if (other.asleep && other.wakeUs < me.wakeUs) return false;               // it wakes first
        if (!other.asleep && now - other.awakeSince < kAwakeGrace) return false;  // mid-pass
    }
    return true;
}

void PacedClock::sleepMs(uint32_t ms) {
    settle();
    std::this_thread::sleep_for(std::chrono::microseconds(realUsPerSleep_));
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    sleptMs_ += ms;
    if (timeline_ == Timeline::EachSleep) {
        nowUs_ += uint64_t(ms) * 1000;
        woken_.notify_all();
        return;
    }
    Sleeper& me = sleepers_[self];
    me.asleep = true;
    me.wakeUs = nowUs_ + uint64_t(ms) * 1000;
    woken_.notify_all();
    while (!mayWake(self)) woken_.wait_for(lock, std::chrono::milliseconds(1));
    if (nowUs_ < me.wakeUs) nowUs_ = me.wakeUs;
    me.asleep = false;
    me.awakeSince = steady::now();
    woken_.notify_all();
}

}  // namespace mv2::testing
