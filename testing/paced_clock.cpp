// PacedClock is compiled here rather than in its header: a test that uses it
// must link mv2_paced_clock, and linking it is what marks the test to run alone.

#include "testing/paced_clock.h"

#include <cstdio>
#include <cstring>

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

namespace {

// Whether the kernel has the thread running or ready to run, rather than blocked.
bool runnable(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
    std::FILE* file = std::fopen(path, "r");
    if (!file) return false;
    char stat[512] = {};
    const size_t n = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    // "tid (name) state ...": the name may hold spaces and parentheses.
    const char* end = std::strrchr(stat, ')');
    return n > 0 && end && end[1] == ' ' && end[2] == 'R';
}

}  // namespace

// Whether time waits for another thread that sleeps on this clock before it moves on.
bool PacedClock::waitedFor(Sleeper& other, steady::time_point now) const {
    if (!other.presence->alive || other.asleep) return false;
    if (other.entering) return true;
    if (other.presence->testWaits > 0) return false;  // the test, waiting for a result
    // The test's own thread sleeps on the clock only inside the calls it makes; once
    // back in the test, it goes at its own pace, as the host program would.
    if (other.presence->tid == testThread_) return now - other.awakeSince < kTestThreadGrace;
    if (now - other.awakeSince >= kRunningLimit) return false;
    if (runnable(other.presence->tid)) other.runningSince = now;
    return now - other.runningSince < kBlockedGrace;
}

bool PacedClock::mayWake(std::thread::id self) const {
    const Sleeper& me = sleepers_.at(self);
    if (beyondHold(me.wakeUs)) return false;
    if (nowUs_ >= me.wakeUs) return true;
    const auto now = steady::now();
    for (auto& [id, other] : sleepers_) {
        if (id == self || !other.presence->alive) continue;
        if (other.asleep && other.wakeUs < me.wakeUs) return false;  // it wakes first
        if (waitedFor(other, now)) return false;                     // mid-pass
    }
    return true;
}

// In the ordered timeline, whether no thread can move the time before the hold: every
// other thread is asleep past it or not waited for.
bool PacedClock::stoppedAtHold(std::thread::id self) const {
    if (!beyondHold(sleepers_.at(self).wakeUs)) return false;
    const auto now = steady::now();
    for (auto& [id, other] : sleepers_) {
        if (id == self || !other.presence->alive) continue;
        if (other.asleep ? !beyondHold(other.wakeUs) : waitedFor(other, now)) return false;
    }
    return true;
}

void PacedClock::noteHeld() {
    if (heldEpoch_ == holdEpoch_) return;
    heldEpoch_ = holdEpoch_;
    woken_.notify_all();
}

void PacedClock::sleepMs(uint32_t ms) {
    const auto self = std::this_thread::get_id();
    if (timeline_ == Timeline::Ordered) {
        // Waited for while the machines answer: the sleep has begun.
        std::lock_guard lock(mutex_);
        // A thread that has ended leaves its entry, and a new thread may be given its id.
        std::erase_if(sleepers_, [](const auto& entry) { return !entry.second.presence->alive; });
        Sleeper& me = sleepers_[self];
        if (!me.presence) me.presence = threadPresence();
        me.entering = true;
    }
    settle();
    std::this_thread::sleep_for(std::chrono::microseconds(realUsPerSleep_));
    std::unique_lock lock(mutex_);
    sleptMs_ += ms;
    const auto heldUntil = steady::now() + kHoldLimit;
    if (timeline_ == Timeline::EachSleep) {
        while (beyondHold(nowUs_ + uint64_t(ms) * 1000)) {
            noteHeld();
            if (woken_.wait_until(lock, heldUntil) == std::cv_status::timeout) holdUs_.reset();
        }
        nowUs_ += uint64_t(ms) * 1000;
        woken_.notify_all();
        return;
    }
    Sleeper& me = sleepers_[self];
    me.entering = false;
    me.asleep = true;
    me.wakeUs = nowUs_ + uint64_t(ms) * 1000;
    woken_.notify_all();
    while (!mayWake(self)) {
        if (steady::now() >= heldUntil) holdUs_.reset();
        if (stoppedAtHold(self)) noteHeld();
        woken_.wait_for(lock, std::chrono::milliseconds(1));
    }
    if (nowUs_ < me.wakeUs) nowUs_ = me.wakeUs;
    me.asleep = false;
    me.awakeSince = me.runningSince = steady::now();
    woken_.notify_all();
}

bool PacedClock::runTo(uint64_t ms, int timeoutMs) {
    const TestWait waiting;
    std::unique_lock lock(mutex_);
    holdUs_ = ms * 1000;
    ++holdEpoch_;
    woken_.notify_all();
    return woken_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return heldEpoch_ == holdEpoch_; });
}

void PacedClock::release() {
    std::lock_guard lock(mutex_);
    holdUs_.reset();
    woken_.notify_all();
}

}  // namespace mv2::testing
