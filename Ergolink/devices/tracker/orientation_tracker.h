#pragma once

// The three-axis orientation tracker on a serial port of its own, beside the
// exercise machine. After a hand-shake at 1200 baud ("c", "v", "p", "d") the
// line runs at 38400 baud; every poll ("3") is answered with three signed
// 16-bit angles, low byte first, of 180/32768 degrees. Its waits are measured
// on the library's clock, which is monotonic. The tracker thread reads it
// every 10 ms while bTrackerEnabled is set (no export sets it). Source unit
// "Tracker".

#include <array>
#include <cstdint>

namespace ergolink {

// Opens COM port n as the tracker's port (1200 baud, 8N1, reads that return
// at once, writes of up to 5 s); 1 when open, else 0.
int TrackerOpenPort(int comPort);
// Opens the port and runs the hand-shake; 1 when the tracker answered every
// step (the line then runs at 38400 baud), else 0 with the port closed.
int TrackerOpen(int comPort);
// Polls the three angles in degrees; when no whole report comes within 5 ms
// the last angles are given (0 before the first report).
void TrackerRead(float& angle1, float& angle2, float& angle3);
void TrackerClose();
bool trackerIsOpen();

// The angles of a 6-byte report, in degrees.
std::array<float, 3> trackerAngles(const uint8_t (&report)[6]);
// The last report's three numbers as the tracker sent them (degrees x 32768 / 180).
std::array<int, 3> trackerLastReadings();

}  // namespace ergolink
