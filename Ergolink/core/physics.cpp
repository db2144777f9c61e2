/*
 * Computes speeds, loads and grades for a rider from a few closed formulas. Rider weight, fixed
 * watts, running flag and calibration column come from the shared g_ComStuff; apart from
 * PeakLoadTable, nothing is stored here, so timers and previous values are passed in by the
 * caller. WattsFromSpeed, GradeFromSpeeds, RoadLoadForce and the drafting grade share one set of
 * metric constants. WattsFromCadence and MovantrisGetSpeedFromWatts use coefficients of their own,
 * so a changed constant does not reach them.
 */
#include "Ergolink/core/physics.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/safe_convert.h"

#include <cmath>

namespace ergolink {

namespace {

constexpr float kMphToMs = 0.447f;
constexpr float kLbToKg = 0.4545f;
constexpr float kAirDrag = 0.1839f;
constexpr float kDraftingAirDrag = 0.0613f;
constexpr float kRolling = 0.049f;
constexpr float kGravity = 9.8f;
constexpr float kGradeToFraction = 0.01f;
// No machine takes or reports more; a speed or grade far out of range must not
// make a wattage int cannot hold.
constexpr int kMaxWatts = 100000;

// A 150 lb rider with 25 lb extra gives 175 * 0.4545, about 79.5 kg.
float massKg(int extraMassLb) { return static_cast<float>(g_ComStuff.nWeightLb + extraMassLb) * kLbToKg; }

}  // namespace

// All zeros until LoadPeakCalibration copies a valid column.
int PeakLoadTable[kPeakRows] = {};

float GetGearRatio(int gear) {
    static constexpr float kRatios[21] = {1.1f,   1.1f,   1.25f,  1.444f, 1.625f, 1.86f, 1.966f,
                                          2.053f, 2.208f, 2.294f, 2.527f, 2.6f,   2.65f, 2.786f,
                                          3.0f,   3.12f,  3.25f,  3.534f, 3.788f, 4.08f, 4.42f};
    // Any gear outside the table, negative ones too, gets the top ratio instead of reading past
    // the array.
    if (gear < 0 || gear > 20) return 4.42f;
    return kRatios[gear];
}

// 80 rpm in gear 14 (ratio 3.0) gives 80 * 3.0 * 0.078125 = 18.75 mph.
float SpeedFromCadence(int cadence, int gear) { return static_cast<float>(cadence) * GetGearRatio(gear) * 0.078125f; }

// Each check time holds the last moment its shift was not called for, so the distance to nowMs is
// how long the cadence has asked for that shift. The unsigned subtraction stays right when the
// millisecond counter wraps.
int AutoShiftGear(int gear, int cadence, uint32_t nowMs, uint32_t& lastDownCheck, uint32_t& lastUpCheck) {
    // Without this start value the first call would measure from 0 and could shift at once.
    if (lastDownCheck == 0) lastDownCheck = nowMs;
    if (lastUpCheck == 0) lastUpCheck = nowMs;
    if (cadence > 80) lastDownCheck = nowMs;
    // Above gear 6 the higher limit leaves a band from 81 to 89 rpm in which both timers are reset
    // and the gear holds.
    const int upLimit = gear > 6 ? 90 : 80;
    if (cadence < upLimit) lastUpCheck = nowMs;
    if (nowMs - lastDownCheck > 2000) {
        // Restarting the timer makes the next downshift wait another two seconds, so gears change
        // one by one.
        lastDownCheck = nowMs;
        return gear > 1 ? gear - 1 : 1;
    }
    if (nowMs - lastUpCheck > 2000) {
        lastUpCheck = nowMs;
        return gear < 20 ? gear + 1 : 20;
    }
    return gear;
}

int WattsFromCadence(int gear, int cadence, float speed, float grade) {
    // Weight stays in pounds and speed is not converted here, so these factors cannot be swapped
    // with the metric ones above. A steep descent may give negative watts.
    const float m = static_cast<float>(g_ComStuff.nWeightLb + 25);
    const float force = 0.0859f * speed * speed + 0.0532f * m + 4.44f * m * (grade * 0.01f);
    const float watts =
        force * 6.283f * 0.334f * 0.985f * (GetGearRatio(gear) * 0.5f) * (static_cast<float>(cadence) * 0.0167f);
    return clampedTrunc(watts, -kMaxWatts, kMaxWatts);
}

int WattsFromSpeed(float speed, float grade, int previousWatts, uint32_t elapsedMs, int extraMassLb) {
    if (g_ComStuff.nFixedWatts != 0) return g_ComStuff.nFixedWatts;
    const float v = speed * kMphToMs;
    const float m = massKg(extraMassLb);
    float power = v * (kAirDrag * v * v + kRolling * m + kGravity * m * (grade * kGradeToFraction));
    // Written as a negation so that NaN ends up as 0 too, along with descents that need no power.
    if (!(power > 0)) power = 0;
    // No elapsed time means there is nothing to ramp from: the full load applies at once.
    if (elapsedMs == 0) return clampedTrunc(power, 0, kMaxWatts);

    // The load closes twice its gap per second. A pass of half a second or
    // more closes all of it: a larger factor would carry the load past the
    // balance and make it swing.
    float factor = 2.0f * (static_cast<float>(elapsedMs) * 0.001f);
    if (factor > 1.0f) factor = 1.0f;
    const float w0 = static_cast<float>(previousWatts);
    // From 100 W towards 200 W after 250 ms the factor is 0.5 and the result 150 W.
    const float limited = w0 + (power - w0) * factor;
    if (std::fabs(limited - power) < 0.5f) return clampedTrunc(power, 0, kMaxWatts);
    const int rounded = clampedTrunc(limited, -kMaxWatts, kMaxWatts);
    // Truncation hides small rises: from 100 W towards 110 W in 10 ms gives 100.2, which is 100
    // again. The extra watt below makes it 101, so short passes still get there.
    if (rounded != previousWatts) return rounded;
    // The step was lost in the truncation: move by at least one watt.
    return limited <= static_cast<float>(rounded) ? clampedTrunc(limited - 1.0f, -kMaxWatts, kMaxWatts)
                                                  : clampedTrunc(limited + 1.0f, -kMaxWatts, kMaxWatts);
}

// Finds the grade at which the measured speed costs the same power as the virtual speed on the
// given grade. With equal speeds it returns the given grade, apart from rounding.
float GradeFromSpeeds(float measuredSpeed, float virtualSpeed, float grade, int extraMassLb) {
    // Also keeps NaN out and prevents the division by h below from being one by zero.
    if (!(measuredSpeed > 0) || !(virtualSpeed > 0)) return 0.0f;
    const float h = measuredSpeed * kMphToMs;
    const float t = virtualSpeed * kMphToMs;
    const float m = massKg(extraMassLb);
    const float rolling = kRolling * m;
    const float gravity = kGravity * m;
    const float needed = t * (kAirDrag * t * t + rolling + gravity * grade * kGradeToFraction);
    const float flat = h * (rolling + kAirDrag * h * h);
    return (needed - flat) / h / gravity * 100.0f;
}

float RoadLoadForce(float speed, float grade, int extraMassLb) {
    const float v = speed * kMphToMs;
    const float m = massKg(extraMassLb);
    return kAirDrag * v * v + kRolling * m + kGravity * m * (grade * kGradeToFraction);
}

void LoadPeakCalibration() {
    const int column = g_ComStuff.nPeakCalibration;
    if (column == 0) return;
    // Columns count from 1, so 39 reads index 38. Any other number leaves PeakLoadTable as it was.
    if (column < 1 || column > kPeakColumns) return;
    for (int row = 0; row < kPeakRows; ++row)
        PeakLoadTable[row] = static_cast<int>(PeakCalibrationTable[row][column - 1]);
}

}  // namespace ergolink

using namespace ergolink;

int HLDXGetTestNUGSWatts(float speed, float grade, int previousWatts, unsigned elapsedMs, int extraMassLb) {
    return WattsFromSpeed(speed, grade, previousWatts, elapsedMs, extraMassLb);
}

float MovantrisGetSpeedFromWatts(int watts, float speed, float grade, int extraMassLb) {
    // While not running, the speed comes back untouched, without the limits at the end.
    if (!g_ComStuff.bRunning) return speed;
    const float weightN = static_cast<float>(g_ComStuff.nWeightLb + extraMassLb) * 4.4482f;
    const float a = (grade * 0.01f + 0.005f) * weightN;  // gravity and rolling
    const float b = 0.15f * 1.226f;                      // air drag
    const float power = 0.985f * static_cast<float>(watts);

    // Newton's method on v (B v^2 + A) = P from 20 m/s. A derivative of zero or a
    // step that leaves the numbers (a steep descent) counts as no convergence.
    float target = 0.0f;
    float v = 20.0f;
    for (int step = 0; step < 19; ++step) {
        // Derivative of b v^3 + a v, the left side of the power equation.
        const float slope = 3.0f * b * v * v + a;
        if (slope == 0.0f) break;
        const float next = v - (v * (b * v * v + a) - power) / slope;
        if (!std::isfinite(next)) break;
        if (std::fabs(next - v) < 0.05f) {
            // From m/s over km/h to mph: 10 m/s becomes about 22.4.
            target = next * 3.6f * 0.621f;
            break;
        }
        v = next;
    }

    // The speed moves at most 0.25 mph per call: from 10 towards 18 it returns 10.25. Without
    // convergence target is still 0, so the speed coasts down in the same steps.
    float result = target;
    if (speed + 0.25f < target) {
        result = speed + 0.25f;
    } else if (speed - 0.25f > target) {
        result = speed - 0.25f;
    }
    if (result < 0.0f) result = 0.0f;
    if (result > 50.0f) result = 50.0f;
    return result;
}

float MovantrisGetDraftingGrade(float speed, float grade, int extraMassLb) {
    const float v = speed * kMphToMs;
    // At a standstill the formula is 0/0; its limit is the grade itself.
    if (!(v > 0.0f)) return grade;
    const float m = massKg(extraMassLb);
    const float rolling = kRolling * m;
    const float gravity = kGravity * m;
    // Both powers use the same speed, so rolling cancels and only the smaller drag counts. At 20
    // mph and 175 lb in total the grade comes out about 1.26 points lower.
    const float drafting = v * (kDraftingAirDrag * v * v + rolling + gravity * grade * kGradeToFraction);
    const float full = v * (rolling + kAirDrag * v * v);
    return (drafting - full) / v / gravity * 100.0f;
}
