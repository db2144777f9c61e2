#pragma once

#include "Ergolink/core/safe_convert.h"

#include <limits>

namespace ergolink {

// The no-data time-out of the machines with a wheel sensor (nNoDataTimeoutMs): the
// wheel circumference in mm times 2.3, truncated, and held within int's range, since
// the circumference is the host's.
inline int wheelNoDataTimeoutMs(float wheelCircMm) {
    return clampedTrunc(wheelCircMm * 2.3f, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

}  // namespace ergolink
