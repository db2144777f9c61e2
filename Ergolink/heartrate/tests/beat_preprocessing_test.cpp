#include "Ergolink/heartrate/beat_preprocessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mv2::heartrate {
namespace {

BeatSeries Constant(int16_t value) {
    BeatSeries s;
    s.fill(value);
    return s;
}

std::vector<int> Marked(const ArtefactMask& mask) {
    std::vector<int> marked;
    for (int i = 0; i < kWindowSize; ++i)
        if (mask.test(i)) marked.push_back(i);
    return marked;
}

TEST(Plausibility, LimitsWidenWithTheGap) {
    struct Case {
        int16_t a, b, gap;
        bool plausible;
    } cases[] = {
        // Back to back: 800 may be followed by 670 .. 1067.
        {800, 1067, 0, true},
        {800, 1068, 0, false},
        {800, 670, 0, true},
        {800, 669, 0, false},
        {800, 800, 0, true},
        {800, 1600, 0, false},
        {1600, 800, 0, false},
        // Over 2 s of marked beats the rate can change more, over 3 s enough for 1600.
        {800, 1600, 2000, false},
        {800, 1600, 3000, true},
        // Below 251 everything leads to 251 at most, and 250 at least.
        {200, 251, 0, true},
        {200, 252, 0, false},
    };
    for (auto c : cases)
        EXPECT_EQ(IsPlausibleFollower(c.a, c.b, c.gap), c.plausible) << c.a << " " << c.b << " " << c.gap;
}

TEST(ArtefactDetection, OutOfRangeIntervalsAreMarked) {
    for (int16_t bad : {int16_t(250), int16_t(1900), int16_t(0), int16_t(-5)}) {
        BeatSeries v = Constant(800);
        v[12] = bad;
        ArtefactMask mask;
        DetectArtefacts(v, mask);
        EXPECT_EQ(Marked(mask), std::vector<int>{12}) << bad;
    }
    ArtefactMask mask;
    DetectArtefacts(Constant(800), mask);
    EXPECT_TRUE(Marked(mask).empty());
}

TEST(ArtefactDetection, MissedBeatIsMarkedAndRebuiltAsTwo) {
    BeatSeries v = Constant(800);
    v[20] = 1600;
    ArtefactMask mask;
    DetectArtefacts(v, mask);
    // Its neighbours fail the neighbour test too, and are taken back by the rehabilitation.
    EXPECT_EQ(Marked(mask), std::vector<int>{20});

    BeatSeries corrected{};
    CorrectArtefacts(v, corrected, mask);
    EXPECT_EQ(corrected, Constant(800));
}

TEST(ArtefactDetection, SplitBeatIsMarkedAndMergedIntoOne) {
    BeatSeries v = Constant(800);
    v[15] = 400;
    v[16] = 400;
    ArtefactMask mask;
    DetectArtefacts(v, mask);
    EXPECT_EQ(Marked(mask), (std::vector<int>{15, 16}));

    BeatSeries corrected{};
    CorrectArtefacts(v, corrected, mask);
    EXPECT_EQ(corrected, Constant(800));
}

TEST(ArtefactDetection, LonelyGoodBeatBetweenMarkedOnesIsMarked) {
    BeatSeries v = Constant(800);
    v[9] = 2500;
    v[11] = 2500;
    ArtefactMask mask;
    DetectArtefacts(v, mask);
    EXPECT_TRUE(mask.test(9) && mask.test(10) && mask.test(11));
}

TEST(ArtefactCorrection, RunsAreRebuiltAtTheRateAround) {
    // A run of 2000 ms between 600 and 1000 ms beats: (4000 + 800) / 1600 = 3 beats that
    // step from the older neighbour toward the newer one.
    BeatSeries v = Constant(600);
    for (int i = 20; i < kWindowSize; ++i) v[i] = 1000;
    v[19] = 2000;
    ArtefactMask mask;
    mask.set(19);
    BeatSeries o{};
    CorrectArtefacts(v, o, mask);
    EXPECT_EQ(o[31], 1000);
    EXPECT_EQ(o[20], 1000);
    // step = 1000 / 4 - 600 / 4 = 100; beats 600 + 300, 600 + 200, 600 + 100, and the
    // older beats move down by two slots.
    EXPECT_EQ(o[19], 900);
    EXPECT_EQ(o[18], 800);
    EXPECT_EQ(o[17], 700);
    EXPECT_EQ(o[16], 600);
    EXPECT_EQ(o[0], 600);

    // A short spurious beat joins its newer neighbour when the older one is longer...
    v = Constant(700);
    v[25] = 900;
    v[26] = 100;
    mask.clear();
    mask.set(26);
    CorrectArtefacts(v, o, mask);
    EXPECT_EQ(o[31], 700);
    EXPECT_EQ(o[27], 700 + 100);
    EXPECT_EQ(o[26], 900);
    EXPECT_EQ(o[0], 700);

    // ...and is absorbed by the older one otherwise.
    v = Constant(700);
    v[27] = 900;
    v[26] = 100;
    CorrectArtefacts(v, o, mask);
    EXPECT_EQ(o[27], 900);
    EXPECT_EQ(o[26], 700 + 100);
    EXPECT_EQ(o[25], 700);
    EXPECT_EQ(o[1], 700);
}

TEST(ArtefactCorrection, WindowMarkedThroughoutGivesZeros) {
    ArtefactMask mask;
    for (int i = 0; i < kWindowSize; ++i) mask.set(i);
    BeatSeries o = Constant(5);
    CorrectArtefacts(Constant(2000), o, mask);
    EXPECT_EQ(o, Constant(0));
}

TEST(WindowHeartRate, FullWindowOf800ms) {
    AnalyzerState state;
    state.beatWindow = Constant(800);
    NewestBeats walk = WalkNewestBeats(state.beatWindow, ArtefactMask{});
    // Seven intervals make 5600 ms; the walk stops at index 24: 7 * 100 / 8 = 87 percent.
    EXPECT_EQ(walk.count, 7);
    EXPECT_EQ(walk.sum, 5600);
    EXPECT_EQ(walk.stopIndex, 24);
    EXPECT_EQ(HeartRateFromWindow(state), 0);
    EXPECT_EQ(state.windowHeartRate, 75);
    EXPECT_EQ(state.lastStepHeartRate, 75);
}

TEST(WindowHeartRate, PartlyFilledWindowStopsAtTheFirstZero) {
    AnalyzerState state;
    for (int i = 27; i < kWindowSize; ++i) state.beatWindow[i] = 600;
    ArtefactMask mask;
    DetectArtefacts(state.beatWindow, mask);
    NewestBeats walk = WalkNewestBeats(state.beatWindow, mask);
    EXPECT_EQ(walk.count, 5);
    EXPECT_EQ(walk.stopIndex, 26);
    EXPECT_EQ(HeartRateFromWindow(state), 0);
    EXPECT_EQ(state.windowHeartRate, 100);
}

TEST(WindowHeartRate, TooManyArtefactsKeepTheLastRate) {
    AnalyzerState state;
    state.windowHeartRate = 142;
    BeatSeries v = Constant(800);
    for (int i = 24; i < kWindowSize; i += 2) v[i] = 2500;  // every other beat impossible
    state.beatWindow = v;
    EXPECT_EQ(HeartRateFromWindow(state), -1);
    EXPECT_EQ(state.windowHeartRate, 142);
    EXPECT_EQ(state.lastStepHeartRate, 142);
}

TEST(Resampling, IntervalsFillTheSamplesTheyCover) {
    BeatSeries out{};
    ResampleIntervals(Constant(800), out);
    EXPECT_EQ(out, Constant(800));

    // 500 ms covers one sample and a quarter of the next, which takes three quarters
    // of the 900 ms beat before it.
    BeatSeries src = Constant(900);
    src[31] = 500;
    ResampleIntervals(src, out);
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out[1], 800);
    EXPECT_EQ(out[2], 900);
    EXPECT_EQ(out[31], 900);

    // Too few beats for 32 samples: the rest stays zero.
    src = BeatSeries{};
    src[31] = 800;
    src[30] = 800;
    src[29] = 800;
    ResampleIntervals(src, out);
    EXPECT_EQ(out[0], 800);
    EXPECT_EQ(out[5], 800);
    EXPECT_EQ(out[31], 0);
}

TEST(RespirationRate, BaseFrequencyFollowsTheHeartRate) {
    EXPECT_EQ(RespirationBaseFrequency(50), 4867);
    EXPECT_EQ(RespirationBaseFrequency(60), 4867);
    EXPECT_EQ(RespirationBaseFrequency(75), 4867 + 15 * (8869 - 4867) / 40);
    EXPECT_EQ(RespirationBaseFrequency(220), 53656);
    EXPECT_EQ(RespirationBaseFrequency(230), 53656);
}

// 32 samples around 60000 / hr with a breathing oscillation of `bin` / 64 cycles per sample.
BeatSeries Breathing(uint8_t hr, int bin, double amplitude) {
    BeatSeries s;
    for (int k = 0; k < kWindowSize; ++k)
        s[k] = int16_t(std::lround(60000.0 / hr + amplitude * std::sin(2 * M_PI * bin * k / 64.0)));
    return s;
}

TEST(RespirationRate, StrongestOscillationInTheBandWins) {
    // At 75 bpm the band covers bins 3 to 17; bin 8 lies on its flat top.
    EXPECT_EQ(EstimateRespirationRate(Breathing(75, 8, 60), 75), 8 * 2600 * 60);
    EXPECT_EQ(EstimateRespirationRate(Breathing(75, 12, 60), 75), 12 * 2600 * 60);
    // No oscillation at all: the middle of the band.
    EXPECT_EQ(EstimateRespirationRate(Constant(800), 75), (RespirationBaseFrequency(75) + 19660) * 60);
}

TEST(RespirationRate, HighHeartRateEvaluatesBins21To31Only) {
    // A strong oscillation at bin 8 lies below the band at 230 bpm and cannot win.
    int32_t rate = EstimateRespirationRate(Breathing(230, 8, 40), 230);
    int32_t bin = rate / 60 / 2600;
    EXPECT_TRUE(rate == (53656 + 19660) * 60 || (bin >= 21 && bin <= 31)) << rate;
    EXPECT_EQ(EstimateRespirationRate(Breathing(230, 26, 40), 230), 26 * 2600 * 60);
}

}  // namespace
}  // namespace mv2::heartrate
