#pragma once

// The Blackburn Exerscape trainer (code 23): speed and heart-rate sensors on a
// serial port. Each request 'R' is answered with five bytes: the heart period
// and the wheel period in ms (high byte first) and a validity byte (1 heart,
// 2 wheel, 3 both). The port opens from the inline serial defaults; the
// trainer takes no load.

#include "Ergolink/core/device_module.h"

#include <cstdint>

namespace ergolink {

inline constexpr uint8_t kExerscapeRequest = 'R';

int BlackburnOpen();
// Empties the capture buffers; with `open` set opens through the open
// dispatcher and returns its result, else 0. There is no hand-shake.
int BlackburnTest(int open);
int BlackburnStart();
void BlackburnLoop();

// Miles per hour of a wheel period (ms) of the trainer's roller.
inline float exerscapeSpeedMph(int wheelPeriodMs) { return wheelPeriodMs > 0 ? 4659.09f / wheelPeriodMs : 0.0f; }

extern const DeviceModule kBlackburnModule;  // 23

}  // namespace ergolink
