#pragma once

// The Zavrik bike driver library as this system calls it: loaded by name, all
// thirteen functions bound by name. Values come back through pointers; the int
// results are not relied on, except the shift status's (non-zero: a reading).

namespace ergolink::zavrik {

inline constexpr const char* kLibrary = "Zavrik";

using IntOutFn = int (*)(int*);           // server status, device status, type, direction, shift status
using DoubleOutFn = int (*)(double*);     // cadence, resistance, range, heart rate, speed
using IsSupportedFn = int (*)(int code);  // non-zero: supported
using SetResistanceFn = int (*)(double watts);

inline constexpr int kResistanceFunction = 109;
inline constexpr int kHeartRateFunction = 10000;
inline constexpr int kShiftFunction = 115;

}  // namespace ergolink::zavrik
