#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// 16.16 fixed point: signed integers with 16 fraction bits. The beat analysis keeps
// its values in 32 or 16 bits; every intermediate product and sum is formed in 64 bits
// so that no step can overflow, and narrowing back saturates instead of wrapping.
namespace mv2::heartrate {

constexpr int64_t kFxOne = 65536;

// Truncates toward zero into 64 bits; NaN gives 0, values beyond the range saturate.
inline int64_t TruncToInt64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (x <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

inline int32_t SaturateToInt32(int64_t x) {
    if (x > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (x < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

inline int16_t SaturateToInt16(int64_t x) {
    if (x > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (x < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(x);
}

inline uint8_t SaturateToUint8(int64_t x) {
    if (x > 255) return 255;
    if (x < 0) return 0;
    return static_cast<uint8_t>(x);
}

// trunc((a / 65536) x (b / 65536) x 65536), formed in floating point.
inline int64_t FxMul(int64_t a, int64_t b) {
    return TruncToInt64(double(a) / 65536.0 * (double(b) / 65536.0) * 65536.0);
}

// trunc((a / 65536) / (b / 65536) x 65536), formed in floating point. A division by
// zero gives 0 for 0 / 0 and saturates otherwise, never an undefined conversion.
inline int64_t FxDiv(int64_t a, int64_t b) {
    if (b == 0) {
        if (a == 0) return 0;
        return a > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    }
    return TruncToInt64(double(a) / 65536.0 / (double(b) / 65536.0) * 65536.0);
}

// Rounds 16.16 to the nearest integer: (x + 32768) >> 16, an arithmetic shift.
inline int64_t FxRound(int64_t x) { return (x + 32768) >> 16; }

}  // namespace mv2::heartrate
