/*
 * Estimates exercise intensity with a small fixed network in integer arithmetic. EstimateIntensity
 * scales its arguments to four 16.16 inputs, IntensityNetwork passes them through the hidden units
 * to one output, and Logistic bounds each sum by table lookup. No state is kept between calls.
 */
#include "Ergolink/heartrate/intensity_network.h"
#include "Ergolink/heartrate/fixed_point.h"

namespace mv2::heartrate {
namespace {

// round(65536 / (1 + e^(-0.2 k))) for k = 0..20.
constexpr std::array<int32_t, 21> kLogistic{32768, 36034, 39236, 42314, 45218, 47911, 50366, 52572, 54527, 56240, 57724,
                                            58999, 60085, 61005, 61779, 62428, 62969, 63419, 63793, 64102, 64357};
constexpr int32_t kLogisticStep = 13107;  // 0.2

constexpr int32_t kInputWeight[5][4] = {
    {-53195, -17845, 46838, -4515}, {-207618, -54788, -102268, 87084}, {173749, 53359, 143654, -168296},
    {59303, 43607, -14562, 48372},  {37054, 31175, 24720, 6763},
};
constexpr int32_t kHiddenBias[5] = {-79665, 282440, -107439, 71126, 58248};
constexpr int32_t kOutputWeight[5] = {-163898, -315136, 207329, 39675, 61918};
constexpr int32_t kOutputBias = 31057;

// Needs x >= 0 and interpolates between neighbouring entries; from k = 20 on there is no entry k +
// 1. For x = 19660, k = 1 and r = 6553, giving 36034 + 6553 * 3202 / 13107 = 37634.
int32_t LogisticOfPositive(int64_t x) {
    const int64_t k = x / kLogisticStep;
    if (k >= 20) return kLogistic[20];
    const int64_t r = x % kLogisticStep;
    return int32_t(kLogistic[k] + r * (kLogistic[k + 1] - kLogistic[k]) / kLogisticStep);
}

}  // namespace

int32_t Logistic(int64_t x) {
    if (x < -262144) return 0;
    if (x > 262144) return 65536;
    if (x >= 0) return LogisticOfPositive(x);
    // The curve is symmetric, f(-x) = 1 - f(x), so the table needs only the positive half.
    return 65536 - LogisticOfPositive(-x);
}

int32_t IntensityNetwork(const std::array<int32_t, 4>& x) {
    int64_t acc = kOutputBias;
    for (int i = 0; i < 5; ++i) {
        int64_t u = kHiddenBias[i];
        for (int j = 0; j < 4; ++j) u += FxMul(x[j], kInputWeight[i][j]);
        acc += FxMul(Logistic(u), kOutputWeight[i]);
    }
    return Logistic(acc);
}

int32_t EstimateIntensity(int32_t h, int32_t r, int32_t hmax, int32_t rmax, int32_t e, int32_t f, int32_t g) {
    // Two ratios and two load changes per second, as steps lie 5 seconds apart. The last one is
    // previous minus present, so a rising load makes it negative.
    const std::array<int32_t, 4> x{
        SaturateToInt32(FxDiv(int64_t(h) * kFxOne, int64_t(hmax) * kFxOne)),
        SaturateToInt32(FxDiv(int64_t(r) * kFxOne, int64_t(rmax) * kFxOne)),
        SaturateToInt32((int64_t(f) - e) / 5),
        SaturateToInt32((int64_t(f) - g) / 5),
    };
    return SaturateToInt32(FxRound(FxMul(100 * kFxOne, IntensityNetwork(x))));
}

}  // namespace mv2::heartrate
