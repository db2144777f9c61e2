#include "Ergolink/heartrate/beat_preprocessing.h"
#include "Ergolink/heartrate/fixed_point.h"

#include <array>

// Breathing modulates the beat intervals; its rate is the strongest oscillation of the
// resampled series in a band that starts a little above a base frequency set by the
// heart rate. Each frequency bin is measured with a Goertzel filter.
namespace mv2::heartrate {
namespace {

// 16.16 Hz at 60, 100, 140, 180 and 220 beats per minute.
constexpr std::array<int32_t, 5> kBaseFrequency{4867, 8869, 16160, 29447, 53656};

// 2 cos(pi i / 32) in 16.16; bin i stands for i x 2600 (16.16 Hz, 0.0397 Hz).
constexpr std::array<int32_t, 32> kBinCoefficient{
    131072, 130440, 128553, 125428,  121094,  115595,  108982,  101320,  92681,   83151,  72819,
    61786,  50159,  38048,  25570,   12847,   0,       -12847,  -25570,  -38048,  -50159, -61786,
    -72819, -83151, -92681, -101320, -108982, -115595, -121094, -125428, -128553, -130440};

constexpr int32_t kBinWidth = 2600;
constexpr int32_t kRise = 13107;     // 0.2 Hz
constexpr int32_t kFall = 26214;     // 0.4 Hz
constexpr int32_t kBandTop = 39321;  // 0.6 Hz

int64_t BinPower(const BeatSeries& s, int32_t coefficient) {
    int64_t s1 = 0, s2 = 0;
    for (int k = 0; k < kWindowSize - 1; ++k) {
        int64_t y = FxMul(coefficient, s1) + int64_t(s[k]) * kFxOne - s2;
        s2 = s1;
        s1 = y;
    }
    int64_t y = FxMul(coefficient, s1) + int64_t(s[kWindowSize - 1]) * kFxOne - s2;
    int64_t a = SaturateToInt16(FxRound(y));
    int64_t b = SaturateToInt16(FxRound(s1));
    int64_t d = SaturateToInt16(FxRound(int64_t(coefficient) * a));
    return a * a - d * b + b * b;
}

// Weight of a bin: rises over 0.2 Hz above f0, flat for 0.2 Hz, falls over 0.2 Hz.
int64_t BandWeight(int32_t f0, int32_t t) {
    if (f0 + 2 * kRise < t) return 2 * FxDiv(f0 + kBandTop - t, kFall);
    if (t < f0 + kRise) return 2 * FxDiv(t - f0, kFall);
    return kFxOne;
}

}  // namespace

int32_t RespirationBaseFrequency(uint8_t hr) {
    if (hr < 60) return kBaseFrequency.front();
    if (hr > 220) return kBaseFrequency.back();
    int i = (hr - 60) / 40;
    int r = (hr - 60) % 40;
    if (r == 0) return kBaseFrequency[i];
    return kBaseFrequency[i] + r * (kBaseFrequency[i + 1] - kBaseFrequency[i]) / 40;
}

int32_t EstimateRespirationRate(const BeatSeries& resampled, uint8_t hr) {
    const int32_t f0 = RespirationBaseFrequency(hr);
    int32_t bestFrequency = f0 + 19660;
    int64_t bestPower = 0;

    BeatSeries s = resampled;
    if (hr > 0) {
        const int32_t mean = 60000 / hr;
        for (auto& sample : s)
            if (sample > 0) sample = SaturateToInt16(sample - mean);
    }

    const int first = (f0 + kBinWidth - 1) / kBinWidth;
    const int last = (f0 + kBandTop) / kBinWidth;
    for (int i = first; i <= last && i < kWindowSize; ++i) {
        const int32_t t = i * kBinWidth;
        int64_t power = BinPower(s, kBinCoefficient[i]);
        const int64_t u = BandWeight(f0, t);
        const int64_t v = u > 0 ? FxMul(u, u) : 0;
        // A bin whose weight has fallen to nothing lies outside the band.
        if (v <= 0) continue;
        const int64_t q = SaturateToInt16(FxRound(FxDiv(kFxOne, v)));
        if (q > 0) power /= q;
        if (power > bestPower) {
            bestPower = power;
            bestFrequency = t;
        }
    }
    return bestFrequency * 60;
}

}  // namespace mv2::heartrate
