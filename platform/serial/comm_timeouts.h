#pragma once

#include <cstdint>
#include <optional>

namespace mv2::serial {

inline constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

// A wait that the port's settings would leave unbounded (all time-outs zero) gives up
// after this long, so that a stop is never held up by a silent machine or a line that
// does not drain.
inline constexpr uint32_t kUnboundedWaitCapMs = 2000;

// The five time-outs of a Windows serial port, in milliseconds, with their meaning:
// a read waits at most multiplier x bytes + constant in total, and (interval non-zero)
// at most the interval between two bytes once the first has come. Interval kMaxDword
// with both read totals zero returns at once with whatever has arrived.
struct CommTimeouts {
    uint32_t readIntervalTimeout = 0;
    uint32_t readTotalTimeoutMultiplier = 0;
    uint32_t readTotalTimeoutConstant = 0;
    uint32_t writeTotalTimeoutMultiplier = 0;
    uint32_t writeTotalTimeoutConstant = 0;

    // Reads that return at once with what has arrived, and the given write time-outs.
    static CommTimeouts returnAtOnce(uint32_t writeMultiplier, uint32_t writeConstant) {
        return {kMaxDword, 0, 0, writeMultiplier, writeConstant};
    }
};

// How one read of `count` bytes waits, derived from the time-outs.
struct ReadWaitPlan {
    bool returnAtOnce = false;           // never wait: take what has arrived
    bool returnOnFirstByte = false;      // wait up to totalMs for any byte, then return
    uint32_t totalMs = 0;                // deadline for the whole read
    std::optional<uint32_t> intervalMs;  // longest gap between two bytes, once one has come
};

ReadWaitPlan planRead(const CommTimeouts& t, uint32_t count);

// Deadline in ms for writing `count` bytes.
uint32_t planWriteMs(const CommTimeouts& t, uint32_t count);

}  // namespace mv2::serial
