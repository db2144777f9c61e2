#pragma once

// Tunturi bicycle ergometers (type 36: T4, T6 and E series; type 37: T8) on a
// serial port. Frames have the CSAFE shape (F1, XOR checksum, F2, F3
// stuffing) with the machine's own command bytes. The machine reports heart
// rate, power, cadence and a key; it is sent a target power: from the course
// grade through the model, or, for a rider profile with course 17, the value
// the host passes as the grade, in watts.

#include "Ergolink/core/device_module.h"
#include "Ergolink/devices/csafe/csafe_frame.h"

namespace ergolink {

int TunturiOpen();
int TunturiTest(int arg);
int TunturiStart();
void TunturiLoop();
void TunturiSetLoad();
void TunturiClose();
// Waits for a reply of at least `length` bytes ending in F2: 0 complete,
// 1 nothing or a wrongly ended reply, 2 too slow.
int TunturiTransact(int length, bool unstuff);

// The load frame for a power in watts.
csafe::Bytes tunturiLoadFrame(int watts);
// Whether the constant-power mode is on (the profile's course is 17).
bool tunturiConstantPower();

extern const DeviceModule kTunturiModule;  // 36, 37

}  // namespace ergolink
