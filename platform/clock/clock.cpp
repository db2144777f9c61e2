/*
 * Implements the system clock on steady_clock. Both counts measure from one start, fixed at the
 * first reading, so they can be compared with each other.
 */
#include "platform/clock/clock.h"

#include <chrono>
#include <thread>

namespace mv2 {

namespace {
using steady = std::chrono::steady_clock;

steady::time_point processStart() {
    static const steady::time_point start = steady::now();
    return start;
}
}  // namespace

uint32_t SystemClock::milliseconds() const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - processStart()).count();
    // Keeps the low 32 bits: 4294967301 ms reads as 5, which is the wrap elapsedMs relies on.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

uint64_t SystemClock::microseconds() const {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - processStart()).count();
    return static_cast<uint64_t>(us);
}

void SystemClock::sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

SystemClock& SystemClock::Instance() {
    static SystemClock clock;
    return clock;
}

}  // namespace mv2
