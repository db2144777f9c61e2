#pragma once

// Float-to-int conversions of values that come from the host or a machine. A
// cast of a value outside int's range (or of NaN) is undefined; these clamp
// in float first.

#include <cmath>

namespace ergolink {

// The value truncated toward zero and kept within lo..hi; NaN gives the
// value of lo..hi nearest to 0.
inline int clampedTrunc(float value, int lo, int hi) {
    if (std::isnan(value)) return lo > 0 ? lo : (hi < 0 ? hi : 0);
    if (value <= static_cast<float>(lo)) return lo;
    if (value >= static_cast<float>(hi)) return hi;
    return static_cast<int>(value);
}

// The same for a double, as vendor libraries hand them over.
inline int clampedTrunc(double value, int lo, int hi) {
    if (std::isnan(value)) return lo > 0 ? lo : (hi < 0 ? hi : 0);
    if (value <= static_cast<double>(lo)) return lo;
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<int>(value);
}

}  // namespace ergolink
