#include "Ergolink/heartrate/beat_preprocessing.h"
#include "Ergolink/heartrate/fixed_point.h"

namespace mv2::heartrate {
namespace {

constexpr int kLast = kWindowSize - 1;

// Sum of the intervals strictly between indexes `from` and `to`, kept in 16 bits.
int16_t GapBetween(const BeatSeries& v, int from, int to) {
    int64_t sum = 0;
    for (int i = from + 1; i < to; ++i) sum += v[i];
    return SaturateToInt16(sum);
}

// Pass 1: intervals outside 285..1800 ms cannot be beats of an exercising rider.
void MarkOutOfRange(const BeatSeries& v, ArtefactMask& mask) {
    for (int i = 0; i < kWindowSize; ++i)
        if (v[i] < 285 || v[i] > 1800) mask.set(i);
}

// Pass 2: a beat is kept only when it fits its nearest good neighbours. Judged against
// the range marks alone, so the order of the walk does not matter.
void MarkImplausibleNeighbours(const BeatSeries& v, ArtefactMask& mask) {
    const ArtefactMask rangeMarks = mask;
    for (int k = 0; k < kWindowSize; ++k) {
        if (rangeMarks.test(k)) continue;
        int before = k - 1;
        while (before >= 0 && rangeMarks.test(before)) --before;
        int after = k + 1;
        while (after < kWindowSize && rangeMarks.test(after)) ++after;

        bool isolated = (k == 0 || rangeMarks.test(k - 1)) && (k == kLast || rangeMarks.test(k + 1));
        bool badBefore = before >= 0 && !IsPlausibleFollower(v[before], v[k], GapBetween(v, before, k));
        bool badAfter = after < kWindowSize && !IsPlausibleFollower(v[k], v[after], GapBetween(v, k, after));
        if (isolated || badBefore || badAfter) mask.set(k);
    }
}

// Pass 3: a marked beat that fits the line between the good beats around it was only
// condemned by a bad neighbour, and is taken back.
void Rehabilitate(const BeatSeries& v, ArtefactMask& mask) {
    if (mask.all()) return;
    int prev = -1, next = -1;
    for (int j = 0; j < kWindowSize; ++j) {
        if (!mask.test(j)) {
            prev = j;
            continue;
        }
        if (v[j] <= 250 || v[j] >= 3000) continue;
        if (j > next) {
            next = j + 1;
            while (next < kWindowSize && mask.test(next)) ++next;
        }
        int32_t a, b;
        if (prev < 0) {
            if (next >= kWindowSize) continue;  // nothing good around: cannot happen unless all marked
            a = v[j];
            b = v[next];
        } else if (next >= kWindowSize) {
            a = v[prev];
            b = v[j];
        } else {
            int32_t slope = (v[next] - v[prev]) / (next - prev);
            a = v[prev] + (j - 1 - prev) * slope;
            b = v[prev] + (j + 1 - prev) * slope;
        }
        if (IsPlausibleFollower(SaturateToInt16(a), v[j], 0) && IsPlausibleFollower(v[j], SaturateToInt16(b), 0))
            mask.reset(j);
    }
}

// Pass 4: a single good beat between two marked ones is not trusted either.
void FillIsolated(ArtefactMask& mask) {
    for (int i = 1; i < kLast; ++i)
        if (mask.test(i - 1) && mask.test(i + 1)) mask.set(i);
}

}  // namespace

void DetectArtefacts(const BeatSeries& window, ArtefactMask& mask) {
    mask.clear();
    MarkOutOfRange(window, mask);
    MarkImplausibleNeighbours(window, mask);
    Rehabilitate(window, mask);
    FillIsolated(mask);
}

}  // namespace mv2::heartrate
