#pragma once

// The Trelvan 16-to-1 hub (device type 51): one box on a serial port that
// links up to 16 exercise bikes, each known by a three-byte radio ID. The host
// reads and writes the hub's configuration (g_Hub16_to_1Config), registers,
// removes, enables and disables bikes, and starts the hub's polling; the
// polling loop then stores each bike's values under its slot index (slot 0 in
// the main record, slot n in g_MultiComStuff[n]) and sends each bike its own
// grade, once per grade period. Source unit "16-to-1".
//
// Locking: the host's operations and the polling loop share the port and the
// configuration block under the hub's own lock; the loop holds it for one
// pass at a time, and takes the statistics and grade locks inside it (never
// the other way round).

#include "Ergolink/core/device_module.h"

#include <cstdint>

namespace ergolink {

int Hub16_to_1Open();
int Hub16_to_1Test(int arg);
int Hub16_to_1Start();
void Hub16_to_1SetLoad();
void Hub16_to_1Close();
void Hub16_to_1Loop();

bool Hub16_to_1ReadConfig(void* buffer);
bool Hub16_to_1WriteConfig(uint8_t us, int network, uint8_t pounds);
int Hub16_to_1AddBikeAscii(const char* id1, const char* id2, const char* id3);
int Hub16_to_1AddBikeHex(uint8_t b1, uint8_t b2, uint8_t b3);
int Hub16_to_1RemoveBike(int slot);
int Hub16_to_1SetBikeEnabled(int slot, uint8_t enable);
int Hub16_to_1GetBikeEnabled(int slot);
bool Hub16_to_1StartPolling();
int Hub16_to_1Stop();

// How often each bike gets its grade, and how long a bike (or the whole hub)
// may stay silent before its values go to 0.
inline constexpr uint32_t kHubGradePeriodMs = 250;
inline constexpr uint32_t kHubSilenceMs = 5000;

extern const DeviceModule kHub16_to_1Module;  // 51

}  // namespace ergolink
