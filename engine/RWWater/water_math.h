#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Conversions from the water's real numbers to indexes and bytes. The values come from
// the water file and from arithmetic on it (texture coordinates times scales, heights
// times 255), so none of them may be trusted to fit: a value that is not a number, or
// lies beyond what the target holds, must not reach a conversion whose result is
// undefined or an index outside its array.
namespace mv2::water {

// The value truncated toward zero, held to the range of an int (0 for not a number).
inline int truncToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// trunc(value) mod n, always within 0..n-1 so that it can index a map of n entries
// (negative values wrap from the far side, as the map tiles); 0 for not a number or
// infinity. n must be at least 1.
inline int wrapIndex(double value, int n) {
    if (!std::isfinite(value)) return 0;
    double r = std::fmod(std::trunc(value), static_cast<double>(n));
    if (r < 0) r += n;
    const int index = static_cast<int>(r);
    return index >= n ? 0 : index;
}

// trunc(value) held to 0..255 (0 for not a number): a colour channel.
inline std::uint8_t toByte(double value) {
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    return static_cast<std::uint8_t>(value);
}

// Held to 0..1, not a number to 0.
inline float clamp01(float value) {
    if (!(value > 0)) return 0;
    return value > 1 ? 1 : value;
}

// The smallest power of two that is at least `value` and at least `least`; `limit`
// caps it (the callers bound their inputs below it).
inline int powerOfTwoAtLeast(int value, int least, int limit = 1 << 30) {
    int n = least;
    while (n < value && n < limit) n *= 2;
    return n;
}

}  // namespace mv2::water
