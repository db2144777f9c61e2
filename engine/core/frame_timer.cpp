/*
 * Clock readings become per-frame values: Tick waits until enough time has passed, measures from
 * lastTimeMs, updates the public fields and moves lastTimeMs on. Restart belongs before the first
 * Tick, because lastTimeMs begins at 0 and the first interval would otherwise span the whole clock
 * reading. SetStart does not touch lastTimeMs.
 */
#include "engine/core/frame_timer.h"

#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"

#include <algorithm>

FrameTimer::FrameTimer(bool pauseWhenStoppedArg) : FrameTimer(pauseWhenStoppedArg, mv2::core::engineClock()) {}

FrameTimer::FrameTimer(bool pauseWhenStoppedArg, mv2::Clock& clockSource)
    : pauseWhenStopped(pauseWhenStoppedArg), source_(clockSource) {}

FrameTimer::~FrameTimer() = default;

uint64_t FrameTimer::readClock() const { return source_.microseconds() / 1000; }

void FrameTimer::SetStart(float seconds) {
    clock = seconds;
    running = false;
    raceTime = 0;
}

void FrameTimer::Restart() {
    running = false;
    lastTimeMs = readClock();
    nowMs = 0;
    frameDelta = 0;
    framesPerSecond = 0;
    clock = 0;
    raceTime = 0;
}

void FrameTimer::Tick(float speed, bool newDataFlag) {
    newData = newDataFlag;
    nowMs = readClock();
    // A reading below the last one gives a huge unsigned difference and no wait.
    const uint32_t sleepStep = static_cast<uint32_t>(std::max(1, mv2::core::engineStart().minimumSleepMs));
    while (nowMs - lastTimeMs < mv2::core::kMinimumTickMs) {
        source_.sleepMs(sleepStep);
        nowMs = readClock();
    }
    const float d = static_cast<float>(nowMs - lastTimeMs) * 0.001f;
    frameDelta = d;
    clock += d;
    if (running && (!pauseWhenStopped || speed > 0)) raceTime += d;
    // The wait above keeps d at 0.002 s or more, so the rate cannot exceed about 500.
    framesPerSecond = 1.0f / d;
    lastTimeMs = nowMs;
}
