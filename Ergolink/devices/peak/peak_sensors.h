#pragma once

// The PEAK / CycleFX sensor interface (codes 9, 44 "Kinetics Trainer w/ PEAK
// sensors" and 303): an inline machine of the generic loop that streams
// packets with the heart, crank and wheel periods and a steering reading. It
// takes no load. Code 44 gets its power from the Kinetics trainer's curve,
// the others from the PEAK calibration table when a calibration is chosen.

#include "Ergolink/core/inline_machine.h"

#include <cstdint>

namespace ergolink {

// The power of the PEAK calibration at a speed in mph (codes 9 and 303), for a
// wheel circumference in mm; 0 for a wheel of 30 mm or less.
int peakCalibratedWatts(float speedMph, float wheelCircMm);

// Longest time without a packet before the values fall to 0: the no-data
// time-out that the open sets from the wheel (the longest wheel period that
// still counts), and never less than the sensor box's 1.5 s.
uint32_t peakSilenceMs();

extern const InlineMachine kPeakMachine;  // 9, 44, 303

}  // namespace ergolink
