#pragma once

// The wheel-pulse speed sensor (code 1, "Computrainer 'Anytrainer'"): it
// sends one character on its serial port for every wheel revolution. The
// characters mean nothing; the loop times their arrival to get the speed,
// the only value the sensor gives.

#include "Ergolink/core/device_module.h"

#include <cstdint>

namespace ergolink {

int PulseSensorOpen();
// With `open` set opens through the open dispatcher and returns its result;
// 0 without opening.
int PulseSensorTest(int open);
int PulseSensorStart();
void PulseSensorLoop();

// Miles per hour of one wheel revolution that took `periodMs`: 0 unless the
// period is above 0 and below the longest one that counts (`timeoutMs`).
float pulseSpeedMph(float wheelCircMm, uint32_t periodMs, uint32_t timeoutMs);

extern const DeviceModule kWheelPulseModule;  // 1

}  // namespace ergolink
