#pragma once

#include "platform/clock/clock.h"

namespace mv2::core {

// The clock the engine's frames, sleeps and start-up waits run on: the system's
// steady clock unless a test sets its own. The engine reads it on its one
// user-interface thread.
Clock& engineClock();
// Null puts the system clock back.
void setEngineClock(Clock* clock);

// The engine clock in whole milliseconds as a 64-bit count that neither wraps
// nor goes back (the multiplayer transport's clock has the same form).
inline uint64_t engineTimeMs() { return engineClock().microseconds() / 1000; }

}  // namespace mv2::core
