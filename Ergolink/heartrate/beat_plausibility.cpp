#include "Ergolink/heartrate/beat_preprocessing.h"

// How far the next beat interval can move from the last one. The two chains widen
// step by step over the time of the marked intervals between the two beats, so a
// long gap allows a larger change of rate than back-to-back beats do.
namespace mv2::heartrate {
namespace {

// The longest interval that can follow d.
int32_t UpperStep(int32_t d) {
    if (d < 251) return 251;
    if (d < 300) return 12 * d / 10 - 50;
    if (d < 400) return 11 * d / 10 - 20;
    if (d < 500) return 15 * d / 10 - 180;
    if (d < 850) return d + 33 * d / 50 - 261;
    if (d < 1050) return 5 * d / 4 + 87;
    if (d < 1200) return 2 * d / 3 + 700;
    if (d < 1600) return 5 * d / 8 + 750;
    if (d < 1750) return 2 * d / 10 + 1430;
    if (d < 1800) return 2 * d / 5 + 1080;
    if (d < 3000) return d;
    return 3000;
}

// The shortest interval that can follow d.
int32_t LowerStep(int32_t d) {
    if (d < 251) return 250;
    if (d < 300) return 4 * d / 5 + 50;
    if (d < 400) return 9 * d / 10 + 20;
    if (d < 600) return 17 * d / 20 + 40;
    if (d < 1100) return 3 * d / 5 + 190;
    if (d < 1400) return d / 15 + 7 * d / 10 + 7;
    if (d < 1600) return d + 19 * d / 40 - 985;
    if (d < 1750) return d + d / 6 - 492;
    if (d < 1850) return 9 * d / 4 - 2388;
    return 1775;
}

int32_t UpperLimit(int32_t a, int32_t gap) {
    int32_t d = a, sum = 0;
    for (int n = 0;; ++n) {
        if (n == 20) return 3000;
        d = UpperStep(d);
        sum += d;
        if (sum >= gap || d >= 3000) return d;
    }
}

// The lower chain falls to 250 within a few dozen steps from any start, so it ends
// even when the gap is never covered.
int32_t LowerLimit(int32_t a, int32_t gap) {
    int32_t d = a, sum = 0;
    for (;;) {
        d = LowerStep(d);
        sum += d;
        if (sum >= gap || d <= 250) return d;
    }
}

}  // namespace

bool IsPlausibleFollower(int16_t a, int16_t b, int16_t gap) {
    if (UpperLimit(a, gap) < b) return false;
    return LowerLimit(a, gap) <= b;
}

}  // namespace mv2::heartrate
