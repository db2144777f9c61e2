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
// The calibration value of column (1..39) and row (0..20); 0 outside the table.
float peakCalibration(int column, int row);
void LoadPeakCalibration();

}  // namespace ergolink
