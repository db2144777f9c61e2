#pragma once

// The machines with a small protocol have no device module of their own; the open
// dispatcher gives them their serial defaults and opens their port from the table
// below (Korvane, Computrainer, PEAK sensors, the text-command ergometers, Minoura,
// Blackburn, Powerjog, True, Waterrower, Hollmar).

#include <cstdint>

namespace ergolink {

// Retry counter of the connection test; the Minoura open picks its line levels by
// its parity. Cleared by the test dispatcher.
extern int g_nTestRetry;

// Fills in the code's serial settings and poll time while g_nBaud is 0, and sets its
// device flags (power, heart rate, cadence, button event, no-data time-out) always.
// Returns false for a code without a row in the table.
bool DeviceSerialDefaults(int code);
// The longest wheel period that still counts as the wheel turning, from the
// rider's wheel (fWheelCirc x 2.3, within 0..kMaxNoDataTimeoutMs): the no-data
// time-out of the wheel sensors.
int WheelNoDataTimeoutMs();
inline constexpr int kMaxNoDataTimeoutMs = 60000;
// The PEAK sensor codes also load their calibration at open.
bool UsesPeakCalibration(int code);

// Opens COM port nComPort into hPort with the serial settings, the code's line
// control and time-outs; 0, or the Windows error of the failing step (the port is
// then closed again).
uint32_t OpenInlineSerialPort(int code);

}  // namespace ergolink
