#pragma once

// The SportsArt machines that speak CSAFE: 50 (bike), 122 (elliptical) and
// 309 (XT rower). Their connect and close steps are the CSAFE module's; this
// is their polling loop and the bike's resistance level from a table of watts
// by cadence band and level.

#include "Ergolink/core/device_module.h"

#include <cstdint>
#include <optional>

namespace ergolink {

extern int g_nSportsArtLastLoad;     // load watts a level was last sent for
extern int g_nSportsArtLoadWatts;    // watts to turn into a level
extern int g_nSportsArtLoadCadence;  // cadence that picks the table row

// The level (1..20) whose table value first exceeds the watts in the band of
// the cadence (15 rpm or more).
int sportsArtLevel(int watts, int cadence);

// The power the loop sends with set power: nothing when the machine already
// reports the held power; the held power otherwise, raised by 10 W when it is
// what was last sent and below 100 W.
std::optional<int> sportsArtPowerToSend(int held, int machinePower, int lastSent);

// The two bytes of set power, low byte first. The console takes no low byte
// above 0xEF: such a power goes out as the next multiple of 256 (240 W as 256).
struct SportsArtPowerBytes {
    uint8_t low = 0;
    uint8_t high = 0;
};
SportsArtPowerBytes sportsArtPowerBytes(int watts);

void SportsArtLoop();
void SportsArtSetLoad();

extern const DeviceModule kSportsArtModule;  // 50, 122, 309

}  // namespace ergolink
