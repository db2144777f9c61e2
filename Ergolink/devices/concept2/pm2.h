#pragma once

// The Concept II PM2+ rowing monitor on a serial port (code 301). The library
// asks for three replies in turn, each with a one-character command and a NUL:
// the status (a stroke bit and a value that changes while the rower moves),
// the stroke rate with the pace, and the heart period. The monitor takes no
// load.

#include "Ergolink/core/device_module.h"

#include <cstdint>

namespace ergolink {

int PM2Open();
int PM2Test(int open);
int PM2Start();
void PM2Loop();

struct Pm2Pace {
    float speed = 0;  // mph
    int watts = 0;
};
// A pace in seconds per metre: power trunc(2.8 / pace^3) and speed 2.237 / pace,
// both 0 for a pace of 0.07 s/m or less (no pace at all). The pace is a float
// of the monitor's, good to its 24 bits: a power that lies within that
// precision below a whole watt is that watt (0.2 s/m is 350 W).
Pm2Pace pm2PaceValues(float pace);
// Beats per minute of a heart period; 0 for a period of 0.
int pm2HeartRate(uint16_t period);

extern const DeviceModule kPm2Module;  // 301

}  // namespace ergolink
