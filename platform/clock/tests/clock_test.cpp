/*
 * Checks that the real clock advances across a sleep, and that the fake one moves only when told
 * to and wraps its milliseconds.
 */
#include "platform/clock/clock.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

namespace mv2 {
namespace {

TEST(SystemClock, AdvancesAndSleeps) {
    auto& clock = SystemClock::Instance();
    uint32_t ms0 = clock.milliseconds();
    uint64_t us0 = clock.microseconds();
    clock.sleepMs(20);
    // Only lower bounds are checked, as a sleep may run longer than asked.
    EXPECT_GE(elapsedMs(clock.milliseconds(), ms0), 19u);
    EXPECT_GE(clock.microseconds() - us0, 19000u);
}

TEST(FakeClock, SleepAdvancesTimeAtOnce) {
    testing::FakeClock clock(1000);
    clock.sleepMs(250);
    EXPECT_EQ(clock.milliseconds(), 1250u);
    EXPECT_EQ(clock.microseconds(), 1250000u);
    clock.advanceMs(5);
    EXPECT_EQ(clock.milliseconds(), 1255u);
    // advanceMs moves the time without counting as sleep, so the total stays 250.
    EXPECT_EQ(clock.sleptMs(), 250u);
}

TEST(FakeClock, MillisecondsWrapLikeTheMultimediaTimer) {
    // Starts 16 ms before the wrap, so advancing by 32 lands on 16.
    testing::FakeClock clock(0xFFFFFFF0u);
    uint32_t before = clock.milliseconds();
    clock.advanceMs(0x20);
    EXPECT_EQ(clock.milliseconds(), 0x10u);
    EXPECT_EQ(elapsedMs(clock.milliseconds(), before), 0x20u);
    // The microsecond count does not wrap with it.
    EXPECT_EQ(clock.microseconds(), (0xFFFFFFF0ull + 0x20ull) * 1000ull);
}

}  // namespace
}  // namespace mv2
