#pragma once

// The i-Magic brake: the two resistance tables, the power the brake absorbs at
// a brake value and speed, the search for the brake value of a power, and the
// grade-only brake table of the set-load step. Speeds are in tenths of km/h.

#include <cstdint>

namespace ergolink {

// Below this speed the low-speed table applies.
inline constexpr int kTacxHighSpeedFrom = 96;
// The brake search starts here and stops at the top value.
inline constexpr int kTacxBrakeSearchFirst = 22;
inline constexpr int kTacxBrakeSearchLast = 224;

// The power factor x 128 of a brake value in the table for this speed.
int tacxResistance(int speedTenths, int brake);
// Watts the brake absorbs at this speed and brake value.
int tacxBrakePower(int speedTenths, int brake);
// The least and the most the brake can absorb at this speed.
int tacxLeastPower(int speedTenths);
int tacxMostPower(int speedTenths);
// The lowest brake value from 22 up whose power reaches `watts` (at most 224).
int tacxBrakeForPower(int speedTenths, float watts);
// The brake value of a grade in percent, from the trainer's own grade table.
int tacxBrakeForGrade(float grade);

}  // namespace ergolink
