#pragma once

// The Waterrower whose monitor is a USB serial port (code 307). It speaks
// lines of text ended by CR LF: the library reads monitor registers with
// request lines and gets them back as hexadecimal values; the monitor also
// reports stroke start and end, key presses and its readiness. The power
// comes from the stroke times and the tank volume, which the monitor reports
// once.

#include "Ergolink/core/device_module.h"

#include <optional>
#include <string_view>

namespace ergolink {

int WaterrowerOpen();
int WaterrowerTest(int arg);
int WaterrowerStart();
void WaterrowerLoop();
void WaterrowerClose();

// The value after a line's 6-character prefix as upper-case hexadecimal; any
// other character counts as the digit 0.
int WaterrowerParseValue(std::string_view line);
// The tank constant k of the tank register's value (150 + the tank's excess,
// held to 0 .. 50).
int waterrowerTankConstant(int tankRegister);
// The stroke's power from the stroke time t142, the stroke rate, the tank
// constant and the previous and the new stroke-register values; none where
// the stroke rate leaves the formula undefined.
std::optional<int> waterrowerStrokePower(int t142, int strokeRate, int k, int previous, int current);

extern const DeviceModule kWaterrowerUsbModule;  // 307

}  // namespace ergolink
