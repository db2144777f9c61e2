#pragma once

// The device module of the ANT USB stick (codes 38, 116, 205 and 601): three receive
// channels on the ANT+ network for a bicycle speed sensor, a heart-rate strap and a
// bicycle cadence sensor. The stick's library calls back on its own thread; the
// polling loop only smooths and stores what the callbacks decoded. The same stick is
// the external heart-rate source 2 of any other machine.

#include "Ergolink/core/device_module.h"

#include <cstdint>

namespace ergolink {

extern const DeviceModule kAntModule;

inline bool isAntCode(int code) { return code == 38 || code == 116 || code == 205 || code == 601; }

int ANTOpen();
bool ANTInitStick();
int ANTTest(bool open);
bool ANTStart();
void ANTLoop();
void ANTClose();
int ANTGetHeartRate();

int ANTClearDeviceNumber(int channel);
int ANTGetDeviceNumber(int channel, int* deviceNumber);
int ANTSetDeviceNumber(int channel, int deviceNumber);

bool ANTResponseCallback(uint8_t channel, uint8_t messageId);
bool ANTChannelEvent(uint8_t channel, uint8_t event);

// The state of a channel: 0 idle, 1 configured and opening, 2 searching, 3 receiving.
int ANTChannelState(int channel);

}  // namespace ergolink
