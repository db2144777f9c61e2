#pragma once

// The LAT Magnetic Trainer (type 39): a bicycle trainer that speaks CSAFE on
// a serial port, with commands of its own for the rider set-up, the grade in
// tenths of a percent and the distance to the race leader. Its status report
// also carries buttons, steering, the rider's position, pedalling efficiency
// and a power ratio.

#include "Ergolink/core/device_module.h"
#include "Ergolink/devices/csafe/csafe_frame.h"

namespace ergolink {

int LATOpen();
int LATTest(int arg);
int LATStart();
void LATLoop();
void LATSetLoad();
void LATClose();

// The grade command for a grade in tenths of a percent (16-bit two's complement).
csafe::Bytes latGradeFrame(int tenths);
// Speed of the trainer's speed item in mph; nullopt for a unit it does not read.
std::optional<float> latSpeedMph(int value, uint8_t unit);

extern const DeviceModule kLatModule;  // 39

}  // namespace ergolink
