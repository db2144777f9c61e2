/*
 * Pins the integer arithmetic behind the heart-rate analysis to exact results, with 65536 standing
 * for 1.0. The cases build upward from multiplying and dividing, through the lookup curves and
 * level thresholds, to the load step and the intensity estimate. The timing tests then compare
 * predicted minutes with loads built from repeated one-minute steps. Because results are compared
 * exactly, a change in rounding or in the order of operations fails here even when it is off by
 * one unit.
 */
#include "Ergolink/heartrate/fixed_point.h"
#include "Ergolink/heartrate/intensity_network.h"
#include "Ergolink/heartrate/level_timing.h"
#include "Ergolink/heartrate/training_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Expected values were worked out from the formulas with an independent implementation
// in double-precision floating point and exact integer arithmetic.
namespace mv2::heartrate {
namespace {

TEST(FixedPoint, MultiplyDivideAndRoundTruncateTowardZero) {
    // The exact product is -65536.5 units. Truncation gives -65536, where an arithmetic right
    // shift would round down to -65537.
    EXPECT_EQ(FxMul(98304, -43691), -65536);  // 1.5 x -0.6667
    EXPECT_EQ(FxMul(-98304, 43691), -65536);
    EXPECT_EQ(FxDiv(65536, 196608), 21845);  // 1 / 3
    EXPECT_EQ(FxDiv(-65536, 196608), -21845);
    // The inputs sit on both sides of a half: 98303 is just under 1.5 and gives 1, 98304 is
    // exactly 1.5 and gives 2. Negative values round by magnitude, so -98305 gives -2.
    EXPECT_EQ(FxRound(98303), 1);
    EXPECT_EQ(FxRound(98304), 2);
    EXPECT_EQ(FxRound(-98305), -2);
    EXPECT_EQ(FxRound(-32769), -1);
    // Division by zero and overflowing conversions are defined, not undefined.
    EXPECT_EQ(FxDiv(0, 0), 0);
    // A nonzero dividend over zero saturates at the largest value, while zero over zero gives 0.
    EXPECT_EQ(FxDiv(5, 0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TruncToInt64(std::nan("")), 0);
    EXPECT_EQ(SaturateToInt16(40000), 32767);
    EXPECT_EQ(SaturateToInt32(-(int64_t(1) << 40)), std::numeric_limits<int32_t>::min());
}

TEST(FixedPoint, LogisticTableAndInterpolation) {
    // The table itself: round(65536 / (1 + e^(-0.2 k))).
    for (int k = 0; k <= 20; ++k)
        EXPECT_EQ(Logistic(int64_t(k) * 13107), std::lround(65536 / (1 + std::exp(-0.2 * k)))) << k;
    // Between table points the curve is linear and truncated: 6553 lies between 32768 at 0 and
    // 36034 at 13107, so it adds 3266 x 6553 / 13107 = 1632 and gives 34400. Negative inputs
    // mirror positive ones, as 1179 = 65536 - 64357 shows. Past 262144 either way the result jumps
    // to 0 or 65536.
    struct Case {
        int64_t x;
        int32_t y;
    } cases[] = {{-300000, 0},  {-262144, 1179}, {-13108, 29502}, {-1, 32768},     {0, 32768},
                 {6553, 34400}, {100000, 53802}, {262139, 64356}, {262144, 64357}, {262145, 65536}};
    for (auto c : cases) EXPECT_EQ(Logistic(c.x), c.y) << c.x;
}

TEST(FixedPoint, LoadGainAndRecoveryWeight) {
    // The gain is zero up to 2 and stays at its value for 100 above that, so a byte as large as
    // 255 reads nothing past the end.
    struct Case {
        int c, gain;
    } gains[] = {{0, 0}, {1, 0}, {2, 0}, {50, 50566}, {98, 743650}, {99, 773511}, {100, 805241}, {255, 805241}};
    for (auto g : gains) EXPECT_EQ(LoadGainTable(uint8_t(g.c)), g.gain) << g.c;

    // The weight falls from 1.0 at 0 through one half at 50 to zero from 100 on. The values at 25
    // and 75 add up to 65536.
    struct Weight {
        int a, w;
    } weights[] = {{0, 65536}, {1, 65524}, {25, 57344}, {50, 32768}, {51, 31470}, {75, 8192}, {100, 0}, {101, 0}};
    for (auto w : weights) EXPECT_EQ(RecoveryWeight(uint8_t(w.a)), w.w) << w.a;
}

TEST(FixedPoint, LevelThresholdsAndTrainingEffect) {
    // Level 1 starts at a load of 0, and -1 marks a level outside 1 to 5.
    struct Threshold {
        int level, x, t;
    } thresholds[] = {{1, 50, 0},    {2, 50, 962068},    {3, 50, 2883584}, {4, 50, 6585057}, {5, 50, 10380902},
                      {2, 0, 87162}, {5, 100, 19818086}, {0, 50, -1},      {6, 50, -1}};
    for (auto t : thresholds) EXPECT_EQ(LevelThreshold(t.level, t.x), t.t) << t.level << " " << t.x;

    // The effect is the level plus the fraction of the way to the next threshold. With thresholds
    // 962068 and 2883584, a load of 1000000 is 37932 / 1921516 past level 2, which adds 1293 to
    // 131072. Negative loads give 0, and loads past the level 5 threshold stay at 5.0.
    struct Effect {
        int32_t load;
        int x;
        int32_t te;
    } effects[] = {{-1, 50, 0},           {0, 50, 65536},         {962068, 50, 131072},
                   {1000000, 50, 132365}, {10381902, 50, 327680}, {20000000, 50, 327680},
                   {500000, 0, 242973}};
    for (auto e : effects) EXPECT_EQ(TrainingEffectOf(e.load, e.x), e.te) << e.load;
}

TEST(FixedPoint, TrainingLoadGainAndStep) {
    // 5461 is 5/60 of 65536, and the gain it gives from zero at intensity 50, 6589, equals the
    // five-second step at 50 below.
    struct Gain {
        int32_t a, b;
        int c;
        int32_t r;
    } gains[] = {{0, 5461, 0, 0},
                 {0, 5461, 50, 6589},
                 {1000000, 5461, 50, 1006589},
                 {3000000, 5461, 80, 3031335},
                 {0, 65535, 100, 862244},
                 {5000000, 65535, 100, 5862244}};
    for (auto g : gains) EXPECT_EQ(TrainingLoadGain(g.a, g.b, uint8_t(g.c)), g.r) << g.a << " " << g.c;

    // Whether the load rises or falls depends on intensity: over 60 seconds from 2000000,
    // intensity 70 raises it and 30 lowers it. A load of zero at rest stays zero.
    struct Step {
        int a;
        int32_t b;
        int c;
        int32_t r;
    } steps[] = {{0, 0, 5, 0},
                 {50, 0, 5, 6589},
                 {80, 1000000, 5, 1030702},
                 {100, 5000000, 5, 5071850},
                 {0, 1000000, 5, 992080},
                 {70, 0, 60, 233724},
                 {70, 2000000, 60, 2200998},
                 {30, 2000000, 60, 1857419}};
    for (auto s : steps) EXPECT_EQ(TrainingLoadStep(uint8_t(s.a), s.b, s.c), s.r) << s.a << " " << s.b << " " << s.c;
}

TEST(FixedPoint, IntensityNetworkAndEstimate) {
    // All-zero input still yields 2409, so the network has constant terms of its own.
    struct Net {
        std::array<int32_t, 4> x;
        int32_t y;
    } nets[] = {{{0, 0, 0, 0}, 2409},
                {{48000, 20000, 0, 0}, 22654},
                {{65536, 65536, 1000, -1000}, 55097},
                {{30000, 10000, -5000, 5000}, 6695}};
    for (auto n : nets) EXPECT_EQ(IntensityNetwork(n.x), n.y);

    EXPECT_EQ(EstimateIntensity(150, 20, 184, 60, 0, 0, 0), 44);
    EXPECT_EQ(EstimateIntensity(100, 15, 184, 60, 0, 0, 0), 19);
    EXPECT_EQ(EstimateIntensity(180, 40, 184, 60, 1000, 2000, 3000), 74);
    EXPECT_EQ(EstimateIntensity(60, 10, 200, 60, 0, 0, 0), 9);
}

TEST(LevelTiming, MinutesToLevel) {
    EXPECT_EQ(MinutesToLevel(80, 2, 0, 50), 3);
    EXPECT_EQ(MinutesToLevel(80, 3, 0, 50), 8);
    EXPECT_EQ(MinutesToLevel(90, 4, 500000, 50), 11);
    // Too slow to get there within three hours.
    EXPECT_EQ(MinutesToLevel(60, 5, 0, 50), -5);
    EXPECT_EQ(MinutesToLevel(10, 3, 0, 50), -5);
    // At or above the threshold already.
    EXPECT_EQ(MinutesToLevel(80, 3, LevelThreshold(3, 50), 50), 0);
    // A load past the threshold gives 0 even at intensity 0, so this answer takes precedence over
    // the out-of-reach one.
    EXPECT_EQ(MinutesToLevel(0, 2, 5000000, 50), 0);
    // Beyond level 5 there is nothing left to reach.
    EXPECT_EQ(MinutesToNextLevel(80, LevelThreshold(5, 50), 50), 0);
    // A load of 0 already meets the level 1 threshold, so the next level is 2.
    EXPECT_EQ(MinutesToNextLevel(80, 0, 50), MinutesToLevel(80, 2, 0, 50));
}

TEST(LevelTiming, PaceAgainstTarget) {
    // The load after each minute at intensity 80 from rest; a target at the load after
    // m - 1 minutes is first passed in minute m.
    int32_t after[20] = {0};
    for (int i = 1; i < 20; ++i) after[i] = TrainingLoadStep(80, after[i - 1], 60);
    // Reaching the target exactly does not count as passing it: the load equals after[8] after
    // eight minutes, yet the answer is 9. The cases below index with predicted - 1 for this
    // reason.
    ASSERT_EQ(MinutesToLoad(80, after[8], 0), 9);

    struct Case {
        int predicted;
        int8_t pace;
    } cases[] = {{9, 0}, {7, -1}, {13, +1}, {8, 0}, {12, 0}};
    // Against a target time of 10 minutes, predictions from 8 to 12 count as on pace; 7 is ahead
    // (-1) and 13 is behind (+1).
    for (auto c : cases) EXPECT_EQ(PaceVersusTarget(80, 10, after[c.predicted - 1], 0), c.pace) << c.predicted;

    // A target already reached is ahead of pace; one out of reach is behind.
    EXPECT_EQ(PaceVersusTarget(80, 10, 1000, 1000), -1);
    EXPECT_EQ(PaceVersusTarget(0, 10, 1000, 0), +1);
}

}  // namespace
}  // namespace mv2::heartrate
