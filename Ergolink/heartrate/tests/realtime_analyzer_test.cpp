/*
 * Drives the analyzer directly with parameters and beat intervals, without a clock or a pod.
 * Parameters are set, missing ones are estimated, and then each interval adds to beat time, which
 * triggers a step at multiples of 5000 ms. Steps update the state inside the analyzer and the
 * output record that the caller passes in again each time. SetParameter reports a code with 0 for
 * accepted, while the functions returning bool give true for a refusal, hence the many
 * EXPECT_FALSE checks on success.
 */
#include "Ergolink/heartrate/realtime_analyzer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv2::heartrate {
namespace {

// A rider of 40 who gives no maximal heart rate: everything else is estimated.
void SetRider(RealtimeAnalyzer& a, double activityClass = 5) {
    // A failing ASSERT leaves this helper but not the calling test, and it compiles here because
    // the helper returns void.
    ASSERT_EQ(a.SetParameter(kAge, 40), 0);
    ASSERT_EQ(a.SetParameter(kHeightCm, 180), 0);
    ASSERT_EQ(a.SetParameter(kWeightKg, 75), 0);
    ASSERT_EQ(a.SetParameter(kGender, 2), 0);
    ASSERT_EQ(a.SetParameter(kActivityClass, activityClass), 0);
    ASSERT_EQ(a.SetParameter(kRespirationModifier, 0), 0);
}

void Feed(RealtimeAnalyzer& a, AnalysisOutput& out, double intervalMs, int count) {
    // The same output object goes into each call, since values from the last step stay in it
    // between steps.
    for (int i = 0; i < count; ++i) a.AddBeatInterval(intervalMs, out);
}

TEST(AnalyzerParameters, AcceptedValuesByIndex) {
    // Result 2 means an index outside 1 to 10, and 3 a value refused for a valid index. Index 5
    // takes 7.5 but not 7.3, so being within range is not enough there. NaN is refused like a
    // value out of range.
    struct Case {
        int index;
        double value;
        int result;
    } cases[] = {
        {0, 10, 2},  {11, 10, 2},  {-1, 10, 2}, {1, 0, 3},    {1, 0.5, 0},  {1, 110, 3},          {2, 30, 3},
        {2, 249, 0}, {3, 200, 3},  {4, 1, 0},   {4, 1.5, 3},  {4, 3, 3},    {5, 7.5, 0},          {5, 7.3, 3},
        {5, 10, 0},  {5, 10.5, 3}, {6, 1, 0},   {6, 0.5, 3},  {7, 30, 0},   {7, 241, 3},          {8, 5.9, 3},
        {8, 100, 0}, {9, 0.56, 3}, {9, 27, 0},  {10, 2.9, 3}, {10, 250, 0}, {1, std::nan(""), 3},
    };
    for (auto c : cases) {
        // A new analyzer for each case keeps an earlier accepted value from leaving its given flag
        // set.
        RealtimeAnalyzer a;
        EXPECT_EQ(a.SetParameter(c.index, c.value), c.result) << c.index << " " << c.value;
        // The flag is looked up just for result 3, because with result 2 the index may be -1 or
        // 11.
        if (c.result == 3) {
            EXPECT_FALSE(a.state().parameters.given[c.index]);
        }
    }
}

TEST(AnalyzerParameters, StoredBytes) {
    RealtimeAnalyzer a;
    a.SetParameter(kActivityClass, 7.5);
    a.SetParameter(kMaxHeartRate, 187.5);
    a.SetParameter(kRespirationScale, 40.4);
    // The class is kept as ten times its value, 7.5 becoming 75, which lets a byte hold the half
    // steps. Other values round to the nearest whole number: 187.5 to 188 and 40.4 to 40.
    EXPECT_EQ(a.state().activityValue, 75);
    EXPECT_EQ(a.state().parameters.value[kActivityClass], 75);
    EXPECT_EQ(a.state().maxHeartRate, 188);
    EXPECT_EQ(a.state().respirationScale, 40);
}

TEST(AnalyzerParameters, MaximalHeartRateEstimatedFromAge) {
    RealtimeAnalyzer a;
    SetRider(a);
    // A maximal heart rate of 0 is refused and then estimated: 210 - 0.648 x 40.
    EXPECT_EQ(a.SetParameter(kMaxHeartRate, 0), 3);
    EXPECT_FALSE(a.EstimateMissingParameters());
    // 210 - 25.92 is 184.08, stored as 184.
    EXPECT_EQ(a.state().maxHeartRate, 184);
    EXPECT_EQ(a.state().parameters.value[kMaxHeartRate], 184);
    // The flag stays false, so an estimate can still be told from a value the rider gave.
    EXPECT_FALSE(a.state().parameters.given[kMaxHeartRate]);
    // The other missing values are filled in within their ranges, without a given flag.
    const auto& p = a.state().parameters;
    EXPECT_GE(p.value[kMaxAerobicMets], 0.57);
    EXPECT_LE(p.value[kMaxAerobicMets], 27);
    EXPECT_GE(p.value[kVentilation], 3);
    EXPECT_GE(p.value[kRespirationScale], 6);
    EXPECT_EQ(a.state().respirationScale, uint8_t(p.value[kRespirationScale]));
    EXPECT_FALSE(p.given[kRespirationScale]);
}

TEST(AnalyzerParameters, EstimationRefusesIncompleteOrUnusableSets) {
    {
        RealtimeAnalyzer a;
        SetRider(a);
        EXPECT_EQ(a.SetParameter(kActivityClass, 7.3), 3);
        RealtimeAnalyzer fresh;
        fresh.SetParameter(kAge, 40);
        fresh.SetParameter(kHeightCm, 180);
        fresh.SetParameter(kWeightKg, 75);
        fresh.SetParameter(kGender, 2);
        fresh.SetParameter(kRespirationModifier, 0);
        // The refused 7.3 leaves the class missing, and unlike the maximal heart rate it is not
        // estimated.
        EXPECT_EQ(fresh.SetParameter(kActivityClass, 7.3), 3);
        EXPECT_TRUE(fresh.EstimateMissingParameters());  // class never given
    }
    {
        RealtimeAnalyzer a;
        // SetParameter accepts class 0, as the checks in SetRider confirm; it is the estimation
        // that turns it down.
        SetRider(a, 0);  // activity class 0 never runs
        EXPECT_TRUE(a.EstimateMissingParameters());
    }
    {
        // A body that gives an aerobic capacity outside 0.57 .. 27.
        RealtimeAnalyzer a;
        a.SetParameter(kAge, 109);
        a.SetParameter(kHeightCm, 31);
        a.SetParameter(kWeightKg, 199);
        a.SetParameter(kGender, 1);
        a.SetParameter(kActivityClass, 0);
        a.SetParameter(kRespirationModifier, 0);
        EXPECT_TRUE(a.EstimateMissingParameters());
    }
}

TEST(AnalyzerTarget, LevelsOneToFive) {
    RealtimeAnalyzer a;
    EXPECT_TRUE(a.SetTargetLevel(0));
    EXPECT_TRUE(a.SetTargetLevel(6));
    EXPECT_FALSE(a.SetTargetLevel(5));
    EXPECT_EQ(a.state().targetLevel, 5);

    // The -1 is a marker: a refused level must leave the caller's variable untouched.
    double t = -1;
    EXPECT_TRUE(a.GetLevelThreshold(0, t));
    EXPECT_EQ(t, -1);
    EXPECT_FALSE(a.GetLevelThreshold(3, t));
    // The threshold comes out as a plain number, 44.0, converted from the fixed-point value.
    EXPECT_DOUBLE_EQ(t, 2883584 / 65536.0);  // activity value 50 by default

    // 7 is no possible pace, so finding it unchanged proves the refused calls wrote nothing. They
    // fail for a target of 0, for 0 minutes and for 181 minutes, one past three hours.
    signed char pace = 7;
    EXPECT_TRUE(a.ComparePace(0, 10, pace));
    EXPECT_TRUE(a.ComparePace(1.0, 0, pace));
    EXPECT_TRUE(a.ComparePace(1.0, 181, pace));
    EXPECT_EQ(pace, 7);
    // At rest the load never grows: behind pace.
    EXPECT_FALSE(a.ComparePace(1.0, 10, pace));
    EXPECT_EQ(pace, 1);
}

TEST(AnalyzerSteps, OneStepPerFiveSecondsOfBeatTime) {
    RealtimeAnalyzer a;
    SetRider(a);
    ASSERT_FALSE(a.EstimateMissingParameters());
    AnalysisOutput out;
    Feed(a, out, 800, 6);  // 4800 ms: no step yet
    // Before the first step the output still holds its initial zeros, although six beats have been
    // taken in.
    EXPECT_EQ(a.state().stepCount, 0);
    EXPECT_EQ(out.heartRate, 0);
    EXPECT_EQ(out.energyTotalKcal, 0);
    // The seventh beat brings beat time to 5600 ms, past the first multiple of 5000.
    a.AddBeatInterval(800, out);
    EXPECT_EQ(a.state().stepCount, 1);

    // One 12000 ms interval passes two multiples of 5000: one step now, one on the next call.
    RealtimeAnalyzer b;
    SetRider(b);
    ASSERT_FALSE(b.EstimateMissingParameters());
    AnalysisOutput out2;
    b.AddBeatInterval(12000, out2);
    EXPECT_EQ(b.state().stepCount, 1);
    b.AddBeatInterval(800, out2);
    EXPECT_EQ(b.state().stepCount, 2);
    b.AddBeatInterval(800, out2);
    // Beat time is now 13600 ms, and both passed multiples have been served; the next step is due
    // at 15000.
    EXPECT_EQ(b.state().stepCount, 2);
}

TEST(AnalyzerSteps, ParametersAreEstimatedWhenAStepIsDue) {
    RealtimeAnalyzer a;
    SetRider(a);
    AnalysisOutput out;
    // The test does not call the estimation itself: the analyzer does so when the seventh beat
    // makes a step due.
    Feed(a, out, 800, 7);
    EXPECT_EQ(a.state().stepCount, 1);
    EXPECT_EQ(a.state().maxHeartRate, 184);

    // Unusable parameters: no step ever runs, the next interval tries again.
    RealtimeAnalyzer b;
    SetRider(b, 0);
    // These 40 beats make 32000 ms and pass six multiples of 5000, yet none may lead to a step.
    Feed(b, out, 800, 40);
    EXPECT_EQ(b.state().stepCount, 0);
}

TEST(AnalyzerSession, HalfAnHourHardGivesATrainingEffect) {
    RealtimeAnalyzer a;
    SetRider(a);
    ASSERT_FALSE(a.EstimateMissingParameters());
    ASSERT_FALSE(a.SetTargetLevel(2));
    AnalysisOutput out;
    Feed(a, out, 800, 150);  // two minutes at 75 bpm
    EXPECT_DOUBLE_EQ(out.heartRate, 75);
    // 4900 x 370 ms is about 30.2 minutes.
    Feed(a, out, 370, 4900);  // half an hour at about 162 bpm
    // 60000 / 370 is 162.16, reported as a whole number.
    EXPECT_DOUBLE_EQ(out.heartRate, 162);
    EXPECT_GT(a.state().intensity, 40);
    EXPECT_GT(out.trainingLoad, 0);
    EXPECT_GE(out.peakTrainingLoad, out.trainingLoad);
    EXPECT_GE(out.peakTrainingEffect, 2.0);
    EXPECT_LE(out.peakTrainingEffect, 5.0);
    // The peak effect is cut to tenths.
    double tenths = out.peakTrainingEffect * 10;
    // Tenths have no exact binary form, so the check allows a small tolerance.
    EXPECT_NEAR(tenths, std::round(tenths), 1e-3);
    // The fraction stops at 1.0 once the target level is reached, however far the load goes beyond
    // it. The minutes to the target are then 0.
    EXPECT_DOUBLE_EQ(out.bestTargetFraction, 1.0);
    EXPECT_EQ(out.minutesToTarget, 0);
    EXPECT_GT(out.energyTotalKcal, 50);
    EXPECT_GT(out.energyRateKcalPerMin, 0);

    FirstBeatData d = FirstBeatDataOf(out);
    EXPECT_FLOAT_EQ(d.peakTrainingEffect, float(out.peakTrainingEffect));
    EXPECT_EQ(d.targetPercent, 100);
    // The published record holds whole kilocalories, with the fraction cut off.
    EXPECT_EQ(d.energyTotalKcal, int32_t(out.energyTotalKcal));
    EXPECT_EQ(d.minutesToNextLevel, out.minutesToNextLevel);

    // Rest afterwards: the load decays, the peak stays.
    double peak = out.peakTrainingEffect;
    double load = out.trainingLoad;
    // This is 15 minutes of beat time at about 67 beats per minute.
    Feed(a, out, 900, 1000);
    EXPECT_LT(out.trainingLoad, load);
    EXPECT_DOUBLE_EQ(out.peakTrainingEffect, peak);
}

TEST(AnalyzerSession, ResetClearsTheRunningValuesOnly) {
    RealtimeAnalyzer a;
    SetRider(a);
    ASSERT_FALSE(a.SetTargetLevel(4));
    AnalysisOutput out;
    // 2000 beats of 400 ms are 800 seconds, long enough to build up a load that the reset has to
    // clear.
    Feed(a, out, 400, 2000);
    ASSERT_GT(a.state().trainingLoad, 0);
    // A step has run: the parameters cannot be estimated again until a reset.
    EXPECT_TRUE(a.EstimateMissingParameters());

    a.Reset();
    const AnalyzerState& s = a.state();
    EXPECT_EQ(s.trainingLoad, 0);
    EXPECT_EQ(s.stepCount, 0);
    EXPECT_EQ(s.beatTimeSum, 0u);
    EXPECT_EQ(s.peakTrainingEffect, 0);
    EXPECT_EQ(s.windowHeartRate, 60);
    // The rate is held in fixed point, so this is 20.0.
    EXPECT_EQ(s.respirationRate, 20 * 65536);
    EXPECT_EQ(s.beatWindow, BeatSeries{});
    // The target level and the given parameters belong to the rider's setup and survive a reset,
    // so the next session can start without setting them again.
    EXPECT_EQ(s.targetLevel, 4);
    EXPECT_TRUE(s.parameters.given[kAge]);
    // With the step count back at zero, the estimation is allowed again.
    EXPECT_FALSE(a.EstimateMissingParameters());

    // Clearing drops the values the rider gave, and the estimation then refuses for want of them.
    a.ClearParameters();
    EXPECT_TRUE(a.EstimateMissingParameters());
}

}  // namespace
}  // namespace mv2::heartrate
