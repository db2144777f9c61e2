#pragma once

#include "platform/clock/clock.h"

#include <cstdint>

// The engine's frame clock. Each rendered frame ticks it once: it measures the
// real time since the previous tick on a 64-bit millisecond clock, never lets two
// ticks come closer than 2 ms (so the interval is never 0 and every
// speed-times-interval step and the frame rate stay finite), and publishes the
// frame interval, the frame rate, a race time that runs only while the race is on
// and a free-running clock. Readers take the fields directly. One thread only.
class FrameTimer {
public:
    // With `pauseWhenStopped` the race time advances only on ticks whose speed is
    // above 0 (the ride's automatic start and stop). The clock is the engine's.
    explicit FrameTimer(bool pauseWhenStopped);
    FrameTimer(bool pauseWhenStopped, mv2::Clock& clock);
    virtual ~FrameTimer();
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    void Start() { running = true; }
    // The clock starts from `seconds`; the race is stopped and its time cleared.
    void SetStart(float seconds);
    // Everything back to 0, the next interval counted from now.
    void Restart();
    // Only the sign of `speed` matters; `newDataFlag` says whether the machine sent
    // fresh data this frame (shown by the heads-up display).
    void Tick(float speed, bool newDataFlag);

    bool running = false;
    bool pauseWhenStopped = false;
    bool computeFps = true;
    uint64_t lastTimeMs = 0;  // clock reading of the previous tick (or of Restart)
    uint64_t nowMs = 0;       // clock reading of the current tick
    float frameDelta = 0;     // seconds
    float framesPerSecond = 0;
    float raceTime = 0;  // seconds counted while running
    bool newData = false;
    float clock = 0;  // seconds since SetStart (plus its start value) or Restart

private:
    uint64_t readClock() const;

    mv2::Clock& source_;
};

namespace mv2::core {

// The least wait of the frame clock: two ticks are at least this far apart.
inline constexpr uint64_t kMinimumTickMs = 2;

}  // namespace mv2::core
