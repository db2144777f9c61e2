#pragma once

#include <cstdint>

namespace mv2::core {

// A value stored in tenths, truncated toward zero. Worked in float, the type of the
// fields, so that a value read from tenths (tenths x 0.1f) is written back as the
// same tenths; in double, 0.7f would come back as 6.
inline int32_t TenthsOf(float value) { return static_cast<int32_t>(value * 10.0f); }

}  // namespace mv2::core
