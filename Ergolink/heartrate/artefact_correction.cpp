#include "Ergolink/heartrate/beat_preprocessing.h"
#include "Ergolink/heartrate/fixed_point.h"

// Rebuilds a beat series without artefacts, newest first. A marked run is split into
// as many beats as fit its length at the rate of the beats around it: a missed beat
// becomes two, a split beat becomes one, a short spurious beat joins a neighbour.
namespace mv2::heartrate {
namespace {

constexpr int kLast = kWindowSize - 1;

// Repeats the oldest value written down to slot 0.
void RepeatOldest(BeatSeries& o, int w) {
    if (w == kLast) {
        o[kLast] = 0;
        w = kLast - 1;
    }
    for (int k = w; k >= 0; --k) o[k] = o[k + 1];
}

}  // namespace

void CorrectArtefacts(const BeatSeries& v, BeatSeries& o, const ArtefactMask& mask) {
    int w = kLast;  // next slot to fill
    int c = kLast;  // next window index to read
    while (c >= 0 && w >= 0) {
        while (c >= 0 && w >= 0 && !mask.test(c)) o[w--] = v[c--];
        if (c < 0 || !mask.test(c)) break;

        const int e = c;
        int s = e;
        while (s > 0 && mask.test(s - 1)) --s;
        int64_t gap = 0;
        for (int i = s; i <= e; ++i) gap += v[i];

        if (w < 0) return;                // no slot left: the series is full
        if (s == 0 && e == kLast) break;  // nothing good to rebuild from

        const int64_t before = s > 0 ? v[s - 1] : v[e + 1];
        const int64_t after = e < kLast ? v[e + 1] : before;
        const int64_t avg = (before + after) / 2;
        const int64_t beats = avg > 0 ? (2 * gap + avg) / (2 * avg) : 1;

        if (beats >= 2) {
            const int64_t step = after / (beats + 1) - before / (beats + 1);
            for (int64_t m = beats; m >= 1 && w >= 0; --m) o[w--] = SaturateToInt16(before + step * m);
        } else if (beats == 1) {
            o[w--] = SaturateToInt16(gap);
        } else if ((before > after || s == 0) && w < kLast) {
            // The run joins the newer neighbour, already written.
            o[w + 1] = SaturateToInt16(o[w + 1] + gap);
        } else if (s > 0) {
            // The older neighbour absorbs the run and is used up.
            o[w--] = SaturateToInt16(before + gap);
            --s;
        } else {
            o[w--] = SaturateToInt16(gap);
        }
        c = s - 1;
    }
    RepeatOldest(o, w);
}

}  // namespace mv2::heartrate
