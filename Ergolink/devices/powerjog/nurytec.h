#pragma once

// The Nury Tec VR3000 treadmill (type 115) on a serial port: single-byte
// commands and 5-byte frames of a type byte and four ASCII digits. Before a
// ride the rider presses REMOTE on the console (the treadmill sends 0xAC and is
// answered with it); during the ride the module polls for speed, heart rate
// and incline and steps the incline toward the grade in 0.5 % steps. Source
// unit "Nurytec".

#include "Ergolink/core/device_module.h"

#include <cstdint>
#include <vector>

namespace ergolink {

inline constexpr int kNurytecCode = 115;

int NurytecOpen();
// 0 ready (or waiting at the console without dialogs: no-dialog state 903),
// -1 cancelled, or the open's error.
int NurytecTest(int open);
int NurytecStart();
void NurytecLoop();
void NurytecSetLoad();
void NurytecClose();

// The incline steps from `from` (tenths of a percent) toward a grade: each
// step the command byte (0xA4 up, 0xA5 down) and the new value in four ASCII
// digits.
std::vector<std::vector<uint8_t>> nurytecInclineSteps(int from, float grade);

extern const DeviceModule kNurytecModule;  // 115

}  // namespace ergolink
