#pragma once

// Pulse-timing sensors on a 2400-baud serial line that stream the packet of
// the PEAK interface (devices/peak/pulse_packet.h): the Kinetics trainer with
// built-in sensors (code 42: steering from the packet, power from the
// trainer's curve) and the Remvaro paddle ergometer (code 310: no steering of
// its own, no power). Neither takes a load.

#include "Ergolink/core/device_module.h"

namespace ergolink {

int KineticsOpen();
int KineticsTest(int open);
int KineticsStart();
void KineticsLoop();

int RemvaroOpen();
int RemvaroTest(int open);
int RemvaroStart();
void RemvaroLoop();

extern const DeviceModule kKineticsModule;  // 42
extern const DeviceModule kRemvaroModule;   // 310

}  // namespace ergolink
