#pragma once

// The library's small cycling model: virtual gears, the power balance and its
// inverse, and the grade equivalent of drafting. Speeds are mph at the
// interface and m/s inside the balance; grades in percent; masses in pounds.

#include <cstdint>

namespace ergolink {

float GetGearRatio(int gear);
float SpeedFromCadence(int cadence, int gear);
// Shifts one gear per two seconds: down after two seconds at 80 rpm or less,
// up after two seconds at 80 (90 above gear 6) or more. The two check times
// are kept by the caller (0 = not yet set).
int AutoShiftGear(int gear, int cadence, uint32_t nowMs, uint32_t& lastDownCheck, uint32_t& lastUpCheck);
int WattsFromCadence(int gear, int cadence, float speed, float grade);
// The load for a speed on a grade, moved from the previous load at twice the
// gap per second.
int WattsFromSpeed(float speed, float grade, int previousWatts, uint32_t elapsedMs, int extraMassLb);
float GradeFromSpeeds(float measuredSpeed, float virtualSpeed, float grade, int extraMassLb);
float RoadLoadForce(float speed, float grade, int extraMassLb);

// The PEAK sensor load table: the calibration column chosen by nPeakCalibration.
inline constexpr int kPeakRows = 21;
inline constexpr int kPeakColumns = 39;
extern int PeakLoadTable[kPeakRows];
// Rows are speed steps, columns the trainers' calibrations (column k at index k - 1).
extern const float PeakCalibrationTable[kPeakRows][kPeakColumns];
void LoadPeakCalibration();

}  // namespace ergolink
