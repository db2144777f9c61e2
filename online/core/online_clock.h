#pragma once

#include "platform/clock/clock.h"

#include <cstdint>

namespace mv2::online {

// The online client reads time through one injectable clock, so tests can run
// its time-outs on a FakeClock. Null restores the system clock.
void OnlineSetClock(Clock* clock);
Clock& OnlineClock();

// Microseconds from the high-resolution clock.
uint64_t OnlineMicroseconds();
// The millisecond tick count (wraps at 2^32).
uint32_t OnlineTicks();
// Pauses the caller through the same clock (blocking variants loop on ticks with it).
void OnlineSleep(uint32_t ms);

}  // namespace mv2::online
