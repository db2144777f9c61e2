#pragma once

#include <cmath>
#include <limits>

namespace mv2::riders {

// Distances along a course of `length` ft. A length that is not above 0 (a course
// without length) wraps nothing, so nothing loops on it or divides by it; a value
// that is not a number is left as it is.

// The most laps one call counts, so that a count always fits an int.
inline constexpr float kMostLapsCounted = 1.0e6f;

// Takes whole lengths off `value` while it exceeds `length` and returns how many.
inline int WrapDown(float& value, float length) {
    if (!(length > 0) || !(value > length) || !std::isfinite(value)) return 0;
    float rest = std::fmod(value, length);
    if (rest == 0) rest = length;  // an exact multiple stops at the length itself
    const float laps = std::round((value - rest) / length);
    value = rest;
    return static_cast<int>(std::fmin(laps, kMostLapsCounted));
}

// Adds whole lengths to `value` while it is below 0.
inline void WrapUp(float& value, float length) {
    if (!(length > 0) || !(value < 0) || !std::isfinite(value)) return;
    value = std::fmod(value, length);
    if (value < 0) value += length;
}

// The number of whole lengths that bring `excess` down to at most `length`.
inline float LengthsAbove(float excess, float length) {
    if (!(length > 0) || !(excess > length) || !std::isfinite(excess)) return 0;
    float n = std::ceil(excess / length) - 1;
    if (excess - n * length > length) n += 1;  // rounding of a large excess
    return n;
}

// Truncates toward zero into the range of an int (the C cast is undefined beyond it).
inline int TruncToInt(float value) {
    if (!(value == value)) return 0;
    constexpr float kLimit = static_cast<float>(std::numeric_limits<int>::max() / 2);
    return static_cast<int>(std::fmax(-kLimit, std::fmin(value, kLimit)));
}

}  // namespace mv2::riders
