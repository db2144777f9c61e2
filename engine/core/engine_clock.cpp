/*
 * Keeps the override as a plain pointer, looked up afresh on each call.
 */
#include "engine/core/engine_clock.h"

namespace mv2::core {
namespace {
Clock* g_clock = nullptr;
}

Clock& engineClock() { return g_clock ? *g_clock : SystemClock::Instance(); }

void setEngineClock(Clock* clock) { g_clock = clock; }

}  // namespace mv2::core
