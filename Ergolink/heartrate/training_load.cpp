/*
 * Moves a training load through one step of exercise and rates the result. TrainingLoadStep adds a
 * gain that depends on intensity and the load so far, then applies part of the decay;
 * TrainingEffectOf places a load between the level thresholds. No state is kept, so the caller
 * carries the load along.
 */
#include "Ergolink/heartrate/training_load.h"
#include "Ergolink/heartrate/fixed_point.h"

#include <array>

namespace mv2::heartrate {
namespace {

// Gains for intensities 0, 3, 6, ..., 99 percent.
constexpr std::array<int32_t, 34> kLoadGain{0,      1,      10,     53,     167,    408,    845,    1566,   2672,
                                            4279,   6522,   9550,   13525,  18629,  25057,  33020,  42746,  54476,
                                            68470,  85001,  104359, 126849, 152792, 182525, 216399, 254783, 298060,
                                            346630, 400906, 461321, 528319, 602362, 683929, 773511};
constexpr int32_t kLoadGainAbove99 = 805241;

}  // namespace

int32_t LoadGainTable(uint8_t c) {
    if (c > 99) return kLoadGainAbove99;
    const int i = c / 3, r = c % 3;
    // A multiple of 3 returns its entry outright, which also keeps 99 from reading past index 33.
    // 50 gives 42746 + 2 * 11730 / 3 = 50566.
    if (r == 0) return kLoadGain[i];
    return kLoadGain[i] + r * (kLoadGain[i + 1] - kLoadGain[i]) / 3;
}

int32_t RecoveryWeight(uint8_t a) {
    if (a == 0) return 65536;
    const int64_t b = FxDiv(int64_t(a) * kFxOne, 100 * kFxOne);
    if (b >= 0 && b <= 32768) return SaturateToInt32(65536 - 2 * FxMul(b, b));
    if (b > 32768 && b <= 65536) return SaturateToInt32(2 * FxMul(65536 - b, 65536 - b));
    return 0;
}

int32_t TrainingLoadGain(int32_t a, int32_t b, uint8_t c) {
    const int64_t d = LoadGainTable(c);
    const int64_t e = 34118 * int64_t(c);
    // The 1 keeps both divisors nonzero at intensity 0.
    const int64_t f = 57016 * int64_t(c) / 100 + 1;
    const int64_t ratio = FxDiv(e, f);
    // A load at or past the knee, e + ratio * d, grows by d alone. Below it the slope is d + f,
    // and a step that crosses the knee ends at e + d * h, so f never contributes more than e.
    if (e < a && FxMul(ratio, d) <= a - e) return SaturateToInt32(a + FxMul(d, b));
    const int64_t g = d + f;
    const int64_t h = FxDiv(a, g) + b;
    if (ratio > h) return SaturateToInt32(a + FxMul(b, g));
    return SaturateToInt32(e + FxMul(d, h));
}

int32_t TrainingLoadStep(uint8_t a, int32_t b, int stepSeconds) {
    const bool minute = stepSeconds == 60;
    // Twelve 5-second decays come to about one minute's: (65017 / 65536)^12 is close to 59578 /
    // 65536.
    const int64_t decayed = FxMul(minute ? 59578 : 65017, b);
    const int64_t gain = TrainingLoadGain(b, minute ? 65535 : 5461, a);
    const int64_t r = gain + FxMul(RecoveryWeight(a), decayed - b);
    return SaturateToInt32(decayed < r ? r : decayed);
}

int32_t LevelThreshold(int level, int x) {
    switch (level) {
        case 1: return 0;
        case 2: return SaturateToInt32(TruncToInt64(17498.112 * x + 87162.88));
        case 3: return SaturateToInt32(TruncToInt64(52428.8 * x + 262144));
        case 4: return SaturateToInt32(TruncToInt64(119734.272 * x + 598343.68));
        case 5: return SaturateToInt32(TruncToInt64(188743.68 * x + 943718.4));
        default: return -1;
    }
}

int32_t TrainingEffectOf(int32_t load, int x) {
    // At x 50 levels 3 and 4 start at 44.0 and about 100.5, so a load of 72.2 gives about 3.5.
    for (int level = 5; level >= 1; --level) {
        const int64_t t = LevelThreshold(level, x);
        if (load < t) continue;
        if (level == 5) return 5 * 65536;
        return SaturateToInt32(level * kFxOne + FxDiv(load - t, LevelThreshold(level + 1, x) - t));
    }
    return 0;
}

}  // namespace mv2::heartrate
