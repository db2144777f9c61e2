#pragma once

// The CycleOps electronic trainer on a serial port (code 10). Frames in both
// directions are 0xF1, a message code, its data and 0xF2. The trainer reports
// speed, power, cadence, heart rate, its status and console keys; the library
// answers with a power target from the rider's speed and the grade. The
// console drives the session: a key starts the countdown, a pause shows there,
// and from some pauses a key ends the session.

#include "Ergolink/core/device_module.h"

#include <cstdint>
#include <vector>

namespace ergolink {

// The power target the trainer is sent (1 at load and after the start).
extern int g_nCycleOpsWatts;

int CycleOpsOpen();
int CycleOpsTest(int open);
int CycleOpsStart();
void CycleOpsLoop();
void CycleOpsSetLoad();

// F1 B4 hi lo F2: a power target in watts, high byte first.
std::vector<uint8_t> cycleOpsPowerFrame(int watts);

// How long an idle pass waits on the port for the trainer's next byte.
inline constexpr uint32_t kCycleOpsIdleWaitMs = 50;

extern const DeviceModule kCycleOpsModule;  // 10

}  // namespace ergolink
