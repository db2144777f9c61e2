#pragma once

// The Powerjog J Series treadmill (type 107) on a serial port: '#' text
// commands ending in a carriage return. Before a ride the module connects to
// the console, asks for its maximum grade and waits until the rider has chosen
// "Powerjog Interactive" (or picked a course at the console); during the ride
// it asks for speed and heart rate, keeps the console in interactive mode and
// sends the grade as the incline. Source unit "Powerjog".

#include "Ergolink/core/device_module.h"

#include <string>

namespace ergolink {

inline constexpr int kPowerjogCode = 107;

// The serial defaults of the inline table (9600 baud, odd parity, poll 30 ms)
// and the port.
int PowerjogOpen();
// 0 connected, -1 cancelled at the console, or the error of the open or of
// the console's reply. Without dialogs a connect that waits at the console
// returns 0 with the no-dialog state 903 (or 905 for a course selection);
// the continuation calls it again with 0.
int PowerjogTest(int open);
int PowerjogStart();
void PowerjogLoop();
void PowerjogSetLoad();

// The incline command of a grade: "#TG %02d.%d\r", the grade limited to the
// console's maximum and to 0 from below.
std::string powerjogGradeCommand(float grade);

extern const DeviceModule kPowerjogModule;  // 107

}  // namespace ergolink
