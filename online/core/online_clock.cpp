/*
 * Forwards time queries and sleeps to an injected clock, or to the system clock when none is set.
 */
#include "online/core/online_clock.h"

#include <atomic>

namespace mv2::online {

namespace {
std::atomic<Clock*> injectedClock{nullptr};
}

void OnlineSetClock(Clock* clock) { injectedClock = clock; }

Clock& OnlineClock() {
    Clock* clock = injectedClock.load();
    // The injected clock is not owned and must outlive its use here.
    return clock ? *clock : SystemClock::Instance();
}

uint64_t OnlineMicroseconds() { return OnlineClock().microseconds(); }

uint32_t OnlineTicks() { return OnlineClock().milliseconds(); }

void OnlineSleep(uint32_t ms) { OnlineClock().sleepMs(ms); }

}  // namespace mv2::online
