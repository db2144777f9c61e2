/*
 * Checks the frame timer against a clock that the tests move by hand, and the guard that holds off
 * the system's power timeouts. Tick measures the time since the last tick, derives the frame
 * interval and rate from it and adds it to the running clock, and to the race time when the race
 * conditions allow. Restart comes before the first measured tick, as it sets the moment to count
 * from. The guard test uses the system timeout calls instead of the fake clock.
 */
#include "engine/core/frame_timer.h"
#include "engine/core/power_settings_guard.h"
#include "platform/window/system_params.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

namespace mv2::core::testing {
namespace {

using mv2::testing::FakeClock;

class FrameTimerTest : public ::testing::Test {
protected:
    // Starts at 1000 ms, so a time taken from the clock differs from a cleared 0.
    FakeClock clock{1000};
};

// No time has passed since Restart, so Tick sleeps until 2 ms are reached: 1000 becomes 1002, the
// interval 0.002 s and the rate 1 / 0.002 = 500. The floor also keeps the rate from being a
// division by zero.
TEST_F(FrameTimerTest, TicksWithinTheSameMillisecondWaitForTheTwoMillisecondFloor) {
    FrameTimer timer(false, clock);
    timer.Restart();
    timer.Tick(0, false);
    EXPECT_FLOAT_EQ(timer.frameDelta, 0.002f);
    EXPECT_FLOAT_EQ(timer.framesPerSecond, 500.0f);
    EXPECT_EQ(clock.sleptMs(), 2u) << "the wait sleeps in steps of the finest timer period";
    EXPECT_EQ(timer.nowMs, 1002u);
    EXPECT_EQ(timer.lastTimeMs, 1002u);
}

// Race time needs a started timer and, with the pause rule, a speed above 0 as well. Where both
// hold, the 20 ms step adds 0.02 s.
TEST_F(FrameTimerTest, RaceTimeRunsOnlyWhileRunningAndMovingWhenAsked) {
    struct Case {
        const char* name;
        bool pauseWhenStopped, running;
        float speed;
        float raceTime;
    } cases[] = {
        {"paused at speed 0", true, true, 0.0f, 0.0f},
        {"moving", true, true, 3.0f, 0.02f},
        {"no pause rule", false, true, 0.0f, 0.02f},
        {"not running", false, false, 10.0f, 0.0f},
        {"not running, moving, pause rule", true, false, 10.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTimer timer(c.pauseWhenStopped, clock);
        timer.Restart();
        if (c.running) timer.Start();
        clock.advanceMs(20);
        timer.Tick(c.speed, true);
        EXPECT_FLOAT_EQ(timer.raceTime, c.raceTime);
        EXPECT_FLOAT_EQ(timer.frameDelta, 0.02f) << "the frame interval runs whatever the race does";
        EXPECT_FLOAT_EQ(timer.clock, 0.02f);
        EXPECT_TRUE(timer.newData);
    }
}

// The 0.1 s counted before SetStart is gone from both times: the clock goes on from 12.5 to 12.52,
// while the race time stays 0 until Start is called again.
TEST_F(FrameTimerTest, SetStartGivesTheClockItsStartValueAndStopsTheRace) {
    FrameTimer timer(false, clock);
    timer.Restart();
    timer.Start();
    clock.advanceMs(100);
    timer.Tick(1, false);
    timer.SetStart(12.5f);
    clock.advanceMs(20);
    timer.Tick(1, false);
    EXPECT_FLOAT_EQ(timer.clock, 12.52f);
    EXPECT_FLOAT_EQ(timer.raceTime, 0.0f);
    EXPECT_FALSE(timer.running);
}

// After a 10 s stall the whole gap arrives as one frameDelta, so code that uses it must cope with
// large steps.
TEST_F(FrameTimerTest, ALongGapIsOneIntervalAndIsNotClamped) {
    FrameTimer timer(false, clock);
    timer.Restart();
    clock.advanceMs(10000);
    timer.Tick(0, false);
    EXPECT_FLOAT_EQ(timer.frameDelta, 10.0f);
    EXPECT_FLOAT_EQ(timer.framesPerSecond, 0.1f);
}

TEST_F(FrameTimerTest, RestartClearsEverythingAndCountsFromNow) {
    FrameTimer timer(false, clock);
    timer.Start();
    clock.advanceMs(50);
    timer.Tick(1, true);
    timer.Restart();
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(timer.lastTimeMs, clock.milliseconds());
    // nowMs stays 0 until the next Tick; only lastTimeMs takes the clock's time.
    EXPECT_EQ(timer.nowMs, 0u);
    EXPECT_EQ(timer.frameDelta, 0.0f);
    EXPECT_EQ(timer.framesPerSecond, 0.0f);
    EXPECT_EQ(timer.clock, 0.0f);
    EXPECT_EQ(timer.raceTime, 0.0f);
}

TEST(PowerSettingsGuard, KeepsTheTimeoutsAwayForItsLifeAndPutsThemBack) {
    using namespace mv2::window;
    // Three different values, so that a timeout put back in the wrong place would be noticed.
    ASSERT_TRUE(setSystemTimeout(SPI_SETSCREENSAVETIMEOUT, 600));
    ASSERT_TRUE(setSystemTimeout(SPI_SETLOWPOWERTIMEOUT, 120));
    ASSERT_TRUE(setSystemTimeout(SPI_SETPOWEROFFTIMEOUT, 300));
    int seconds = -1;
    {
        // The inner block ends the guard's life, and its destructor puts the timeouts back before
        // the checks below.
        PowerSettingsGuard guard;
        EXPECT_EQ(guard.kept().size(), 3u);
        EXPECT_EQ(guard.kept().at(SPI_SETSCREENSAVETIMEOUT), 600);
        ASSERT_TRUE(getSystemTimeout(SPI_GETSCREENSAVETIMEOUT, seconds));
        EXPECT_EQ(seconds, 0);
        EXPECT_TRUE(screenSaverInhibited());
        ASSERT_TRUE(getSystemTimeout(SPI_GETPOWEROFFTIMEOUT, seconds));
        EXPECT_EQ(seconds, 0);
    }
    ASSERT_TRUE(getSystemTimeout(SPI_GETSCREENSAVETIMEOUT, seconds));
    EXPECT_EQ(seconds, 600);
    ASSERT_TRUE(getSystemTimeout(SPI_GETLOWPOWERTIMEOUT, seconds));
    EXPECT_EQ(seconds, 120);
    ASSERT_TRUE(getSystemTimeout(SPI_GETPOWEROFFTIMEOUT, seconds));
    EXPECT_EQ(seconds, 300);
    EXPECT_FALSE(screenSaverInhibited());
}

}  // namespace
}  // namespace mv2::core::testing
