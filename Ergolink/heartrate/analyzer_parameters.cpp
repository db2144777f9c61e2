/*
 * Checks the rider's values as they arrive and fills the gaps before an analysis begins.
 * SetAnalyzerParameter stores an accepted value with its given flag, and for three indexes a byte
 * copy in the state as well. EstimateMissingParameters then runs four steps that keep given values
 * and compute the others; ventilation draws on the aerobic capacity, so their order matters. A
 * step that lands outside its limits refuses, and the analysis cannot run.
 */
#include "Ergolink/heartrate/analyzer_parameters.h"
#include "Ergolink/heartrate/fixed_point.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mv2::heartrate {
namespace {

bool IsActivityClass(double x) {
    static constexpr std::array<double, 14> kClasses{0, 1, 2, 3, 4, 5, 6, 7, 7.5, 8, 8.5, 9, 9.5, 10};
    return std::find(kClasses.begin(), kClasses.end(), x) != kClasses.end();
}

// NaN fails every test here and is refused. The estimates below keep the same limits for indexes 7
// to 10.
bool IsAccepted(int index, double x) {
    switch (index) {
        case kAge: return x > 0 && x < 110;
        case kHeightCm: return x > 30 && x < 250;
        case kWeightKg: return x > 0 && x < 200;
        case kGender: return x == 1 || x == 2;
        case kActivityClass: return IsActivityClass(x);
        case kRespirationModifier: return x == 0 || x == 1;
        case kMaxHeartRate: return x >= 30 && x <= 240;
        case kRespirationScale: return x >= 6 && x <= 100;
        case kMaxAerobicMets: return x >= 0.57 && x <= 27;
        case kVentilation: return x >= 3 && x <= 250;
        default: return false;
    }
}

// k[0] to k[7] weight the terms of FitnessClassEstimate; k[8] and k[9] are the ages where its two
// extra cubic terms set in.
struct Coefficients {
    double k[10];
};
constexpr Coefficients kFitnessWomen{
    {5.415411, -0.1082451, 0.0004788, 0.0981677, -0.0015357, 0.1301237, 0.0013589, -0.0007762, 14, 18}};
constexpr Coefficients kFitnessMen{
    {12.11066, -0.218829, 0.000821, 0.2394851, -0.0043891, 0.1927431, 0.0011271, -0.0007911, 20, 25}};

// Each step of the estimation either stores a value or refuses (returns false).
class Estimation {
public:
    explicit Estimation(AnalyzerState& state) : s_(state), p_(state.parameters) {}

    bool maxHeartRate() {
        if (p_.given[kMaxHeartRate]) return true;
        // 210 - 0.648 x age, in 16.16 and rounded.
        const double a = std::trunc(age());
        // In 16.16, 229376 is 3.5 beats per second, or 210 per minute after the factor 60. Age 40
        // gives 184.08, stored as 184.
        const int16_t m = SaturateToInt16(FxRound(TruncToInt64((229376 - 707.7888 * a) * 60)));
        if (m < 30 || m > 240) return false;
        p_.value[kMaxHeartRate] = m;
        s_.maxHeartRate = uint8_t(m);
        return true;
    }

    bool aerobicCapacity() {
        if (p_.given[kMaxAerobicMets]) return true;
        // Activity is stored times ten, so classes above 7 count as 7 here. The last factor, 1 /
        // 3.5, turns ml/kg/min into METs: a man of 40 with class 5 and a BMI of 25 gets 42.865 /
        // 3.5, about 12.25.
        const double c = std::min(activity(), 70.0);
        const double v =
            (c * 1.921 * 0.1 + 56.363 - 0.381 * age() - 0.754 * bmi() + 10.987 * (gender() - 1)) * 0.2857142857142857;
        if (v < 0.57 || v > 27) return false;
        p_.value[kMaxAerobicMets] = v;
        return true;
    }

    bool ventilation() {
        if (p_.given[kVentilation]) return true;
        double v;
        // Only given values choose the formula. An estimated capacity does not select the second
        // one, though the last one uses it through oxygen().
        if (p_.given[kRespirationScale]) {
            const double p8 = p_.value[kRespirationScale];
            v = male() ? 3.5273368606701943 * p8 - 31.6977 : 3.258390355164549 * p8 - 48.9151;
        } else if (p_.given[kMaxAerobicMets]) {
            v = male() ? 29.9667 * oxygen() + 8.1673 : 26.4293 * oxygen() + 16.6193;
        } else {
            double l = -0.72 * age() + 0.78 * weight() + 71.5;
            if (active()) l += 7.8;
            if (gender() == 1) l *= 0.75;
            v = (FitnessClassEstimate(gender(), age(), weight(), height()) * 6.494 + 3.034 + oxygen() * 28.774 + l) *
                0.5;
        }
        if (v < 3 || v > 250) return false;
        p_.value[kVentilation] = v;
        return true;
    }

    bool respirationScale() {
        if (p_.given[kRespirationScale]) return true;
        double v;
        if (p_.given[kMaxAerobicMets]) {
            v = male() ? 9.1968 * oxygen() + 17.4211 : 7.4927 * oxygen() + 13.6979;
        } else if (p_.given[kVentilation]) {
            const double p10 = p_.value[kVentilation];
            v = male() ? 0.3069 * p10 + 14.9151 : 0.2835 * p10 + 8.9863;
        } else {
            // Reached when neither capacity nor ventilation was given, although both slots hold
            // estimates by now. Age 40, 180 cm, 80 kg and modifier 0 give 37.3, or 38.7 for an
            // active rider, whose byte copy becomes 38.
            v = -0.28 * age() - 0.24 * height() + 0.12 * weight() + 2.8 * p_.value[kRespirationModifier] + 82.1;
            if (active()) v += 1.4;
        }
        if (v < 6 || v > 100) return false;
        p_.value[kRespirationScale] = v;
        s_.respirationScale = uint8_t(v);  // truncated here, not rounded
        return true;
    }

private:
    double age() const { return p_.value[kAge]; }
    double height() const { return p_.value[kHeightCm]; }
    double weight() const { return p_.value[kWeightKg]; }
    double gender() const { return p_.value[kGender]; }
    double activity() const { return p_.value[kActivityClass]; }  // class x 10
    bool male() const { return gender() == 2; }                   // gender code 2; code 1 is a woman
    bool active() const { return activity() * 0.1 >= 3; }
    double bmi() const { return weight() / ((height() * 0.01) * (height() * 0.01)); }
    // Oxygen uptake at the maximal aerobic capacity, litres per minute.
    double oxygen() const { return p_.value[kMaxAerobicMets] * weight() * 0.001 * 3.5; }

    AnalyzerState& s_;
    AnalyzerParameters& p_;
};

}  // namespace

int SetAnalyzerParameter(AnalyzerState& state, int index, double value) {
    if (index < 1 || index > 10) return 2;
    // Both checks come before any write, so a refused value leaves the earlier value and its flag
    // untouched.
    if (!IsAccepted(index, value)) return 3;
    AnalyzerParameters& p = state.parameters;
    p.given[index] = true;
    p.value[index] = value;
    switch (index) {
        case kActivityClass:
            // Replaces the raw class stored above: 7.5 becomes 75, the scale Estimation reads.
            p.value[index] = value * 10;
            state.activityValue = uint8_t(TruncToInt64(value * 10));
            break;
        case kMaxHeartRate: state.maxHeartRate = uint8_t(TruncToInt64(value + 0.5)); break;
        case kRespirationScale: state.respirationScale = uint8_t(TruncToInt64(value + 0.5)); break;
        default: break;
    }
    return 0;
}

bool EstimateMissingParameters(AnalyzerState& state) {
    const AnalyzerParameters& p = state.parameters;
    if (state.heartRateUsed != 0 || state.targetLevel == 0) return true;
    for (int i = kAge; i <= kRespirationModifier; ++i)
        if (!p.given[i]) return true;

    Estimation estimate(state);
    // Ventilation needs the capacity from the step before it. A refusal skips the later steps but
    // leaves stored what the earlier ones found.
    if (!estimate.maxHeartRate() || !estimate.aerobicCapacity() || !estimate.ventilation() ||
        !estimate.respirationScale())
        return true;
    // Class 0 passes the entry check and is caught here.
    return p.value[kMaxHeartRate] == 0 || p.value[kRespirationScale] == 0 || p.value[kActivityClass] == 0;
}

double FitnessClassEstimate(double gender, double age, double weight, double height) {
    const double* k = (gender >= 1.5 ? kFitnessMen : kFitnessWomen).k;
    const double c = std::pow(age - 8, 3);
    // With the men's set at age 30, c is 10648 and s1 becomes -8587.1 + 1000 = -7587.1; below age
    // 20 the second part is left out.
    double s1 = -(70 - k[8]) * (1.0 / 62) * c;
    if (age >= k[8]) s1 += std::pow(age - k[8], 3);
    double s2 = -(70 - k[9]) * (1.0 / 62) * c;
    if (age >= k[9]) s2 += std::pow(age - k[9], 3);
    const double bmi = weight / (0.01 * height) / (0.01 * height);
    const double y = k[0] + k[1] * height + k[2] * height * height + k[3] * bmi + k[4] * bmi * bmi + k[5] * age +
                     k[6] * s1 + k[7] * s2;
    return std::clamp(y, 1.0, 10.0);
}

}  // namespace mv2::heartrate
