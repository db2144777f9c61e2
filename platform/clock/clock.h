#pragma once

#include <cstdint>

namespace mv2 {

// Time as the rest of the system reads it. The millisecond count wraps at 2^32
// like the multimedia timer it stands in for, so elapsed-time arithmetic must be
// done in uint32_t (now - then) to survive the wrap.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, wrapping at 2^32 (about 49.7 days).
    virtual uint32_t milliseconds() const = 0;
    // Microseconds since the same start; does not wrap in practice.
    virtual uint64_t microseconds() const = 0;
    // Blocks the caller for about the given time.
    virtual void sleepMs(uint32_t ms) = 0;
};

// steady_clock based, shared by the whole process.
class SystemClock final : public Clock {
public:
    uint32_t milliseconds() const override;
    uint64_t microseconds() const override;
    void sleepMs(uint32_t ms) override;

    static SystemClock& Instance();
};

// Elapsed milliseconds between two readings of milliseconds(), correct across the wrap.
inline uint32_t elapsedMs(uint32_t now, uint32_t then) { return now - then; }

}  // namespace mv2
