#pragma once

// The Trelvan USB Sensors box (codes 52 bike, 123 run, 311 row) on a serial
// port: a wheel or roller period, heart rate and cadence on three channels. It
// is configured with short text commands, each answered with a line, and then
// sends one line per measurement: "A", the channel digit, and the value after
// the last ':'. A value older than its channel's silence time (1000 ms for the
// wheel and cadence, 2000 ms for heart rate) reads 0 whether or not the box
// sends anything else. Source unit "TrelvanSensors".

#include "Ergolink/core/device_module.h"

#include <optional>
#include <string>

namespace ergolink {

int TrelvanSensorsOpen();
// 0 when the box answered every command of its set-up; 1 when it did not (the
// port is closed again), or the open's error.
int TrelvanSensorsTest(int open);
int TrelvanSensorsStart();
void TrelvanSensorsLoop();
void TrelvanSensorsClose();

struct TrelvanMeasurement {
    int channel = 0;  // 0 wheel period, 1 heart rate, 2 cadence
    long value = 0;   // the number after the last ':', 0 without one
};
// A complete measurement line (ending in a line feed); nullopt for anything else.
std::optional<TrelvanMeasurement> trelvanMeasurement(const std::string& line);

extern const DeviceModule kTrelvanSensorsModule;  // 52, 123, 311

}  // namespace ergolink
