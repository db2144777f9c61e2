#pragma once

#include <cstdint>
#include <limits>

namespace mv2::core {

// A value stored in tenths, truncated toward zero. Worked in float, the type of the
// fields, so that a value read from tenths (tenths x 0.1f) is written back as the
// same tenths; in double, 0.7f would come back as 6. A value beyond what the DWORD
// holds (only a damaged store or a stray field gives one) is stored at the nearest
// end, and no number at all as 0: converting it as it stands is undefined.
inline int32_t TenthsOf(float value) {
    float tenths = value * 10.0f;
    if (tenths != tenths) return 0;
    if (tenths >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (tenths <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(tenths);
}

}  // namespace mv2::core
