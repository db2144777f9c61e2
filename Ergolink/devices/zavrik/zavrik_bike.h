#pragma once

// The Zavrik-enabled USB bikes (types 45 MagneTrainer, 46 PCGamerBike, 47
// TherapyTrainer), reached through the Zavrik driver library (zavrik_api.h): the
// bike reports cadence, direction, speed, heart rate, shift buttons and its pedal
// resistance; where it takes a resistance, the module drives it from the equipment
// physics, otherwise it takes the bike's own pedal speed. Source unit "Zavrik".

#include "Ergolink/core/device_module.h"

namespace ergolink {

extern const DeviceModule kZavrikModule;  // codes 45, 46, 47

// The watts sent for a load: held within the bike's resistance range.
int zavrikLoadWithinRange(int watts, double minimum, double maximum);

int ZavrikOpen();
int ZavrikTest(int open);
bool ZavrikStart();
void ZavrikSetLoad();
void ZavrikClose();
void ZavrikLoop();

}  // namespace ergolink
