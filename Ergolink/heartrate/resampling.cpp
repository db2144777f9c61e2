#include "Ergolink/heartrate/beat_preprocessing.h"
#include "Ergolink/heartrate/fixed_point.h"

namespace mv2::heartrate {

// Times are 16.16 ms. Each interval fills the 400 ms samples it covers with its own
// value; the sample that straddles two intervals takes both, weighted by time.
void ResampleIntervals(const BeatSeries& src, BeatSeries& dst) {
    constexpr int64_t kSample = 400 * kFxOne;
    int64_t carry = 0;
    int j = 0;
    for (int p = kWindowSize - 1; p >= 1; --p) {
        const int64_t x = int64_t(src[p]) * kFxOne;
        // A negative count reads as a large unsigned one and fills what is left.
        const uint16_t count = uint16_t(FxRound((x - carry) / 400));
        for (int n = 0; n < count; ++n) {
            if (j == kWindowSize) return;
            dst[j++] = src[p];
        }
        if (j == kWindowSize) return;
        const int64_t rem = x - carry - int64_t(count) * kSample;
        carry = kSample - rem;
        dst[j++] = SaturateToInt16(FxRound(FxMul(x, rem / 400) + FxMul(int64_t(src[p - 1]) * kFxOne, carry / 400)));
        if (j == kWindowSize) return;
    }
    while (j < kWindowSize) dst[j++] = 0;
}

}  // namespace mv2::heartrate
