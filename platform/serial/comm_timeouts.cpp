/*
 * Turns a port's five time-outs and a byte count into the deadlines that SerialPort's reads and
 * writes wait by.
 */
#include "platform/serial/comm_timeouts.h"

#include <algorithm>

namespace mv2::serial {

namespace {
// multiplier x count + constant, saturating; zero means "no total time-out".
uint32_t totalMs(uint32_t multiplier, uint32_t constant, uint32_t count) {
    uint64_t total = uint64_t(multiplier) * count + constant;
    if (total == 0) return kUnboundedWaitCapMs;
    // The sum is formed in 64 bits, so a huge multiplier stops at kMaxDword - 1 instead of
    // wrapping to a short wait.
    return uint32_t(std::min<uint64_t>(total, kMaxDword - 1));
}
}  // namespace

ReadWaitPlan planRead(const CommTimeouts& t, uint32_t count) {
    ReadWaitPlan plan;
    if (t.readIntervalTimeout == kMaxDword) {
        if (t.readTotalTimeoutMultiplier == 0 && t.readTotalTimeoutConstant == 0) {
            plan.returnAtOnce = true;
            return plan;
        }
        if (t.readTotalTimeoutMultiplier == kMaxDword && t.readTotalTimeoutConstant > 0 &&
            t.readTotalTimeoutConstant < kMaxDword) {
            plan.returnOnFirstByte = true;
            plan.totalMs = t.readTotalTimeoutConstant;
            return plan;
        }
    }
    plan.totalMs = totalMs(t.readTotalTimeoutMultiplier, t.readTotalTimeoutConstant, count);
    // An interval of kMaxDword that gets this far, say with multiplier 0 and constant 100, sets no
    // gap limit: the total alone bounds the read.
    if (t.readIntervalTimeout != 0 && t.readIntervalTimeout != kMaxDword) plan.intervalMs = t.readIntervalTimeout;
    return plan;
}

uint32_t planWriteMs(const CommTimeouts& t, uint32_t count) {
    return totalMs(t.writeTotalTimeoutMultiplier, t.writeTotalTimeoutConstant, count);
}

}  // namespace mv2::serial
