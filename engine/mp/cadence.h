#pragma once

#include <cstdint>

namespace mv2::mp {

// One turn per period, on a schedule of the caller's clock, for calls that come
// at frame rate. A "a period since the last turn" rule turns only at the first
// frame after the period, so each turn comes up to a frame late and the late
// parts add up (100 ms at 60 frames a second becomes 117 ms). Here, while calls
// come at least twice a period, the turn taken at the first call after it was due
// leaves the next one due a period after this one was due: the rate is exactly one
// a period at any frame rate, and no two turns are closer than a period less one
// frame. After a pause the schedule starts again from the call that ends it, so
// nothing is made up in a burst.
class Cadence {
public:
    explicit Cadence(uint64_t periodUs = 0) : periodUs_(periodUs) {}

    void SetPeriod(uint64_t periodUs) { periodUs_ = periodUs; }
    uint64_t PeriodUs() const { return periodUs_; }
    // The next turn is due at whenUs (a new cadence is due at its first call).
    void ScheduleAt(uint64_t whenUs) { nextUs_ = whenUs; }

    // True when a turn is due at nowUs; taking it schedules the next one.
    bool Take(uint64_t nowUs) {
        uint64_t previousCall = lastCallUs_;
        lastCallUs_ = nowUs;
        if (nowUs < nextUs_) return false;
        bool onSchedule = previousCall < nextUs_ && nowUs - previousCall <= periodUs_ / 2;
        nextUs_ = (onSchedule ? nextUs_ : nowUs) + periodUs_;
        return true;
    }

private:
    uint64_t periodUs_;
    uint64_t nextUs_ = 0;
    uint64_t lastCallUs_ = 0;
};

}  // namespace mv2::mp
