/*
 * Turns a stream of beat intervals into load, training effect, energy and time forecasts.
 * AddBeatInterval collects intervals and, when a step is due, completes the parameters, lets
 * AnalysisStep compute intensity and load, and writes the derived values to the caller's output.
 * Running values live in the state, but peak load, best target fraction and total energy build up
 * in the output, so the caller must pass the same one each time and clear it separately from
 * Reset.
 */
#include "Ergolink/heartrate/realtime_analyzer.h"

#include "Ergolink/heartrate/analyzer_parameters.h"
#include "Ergolink/heartrate/beat_preprocessing.h"
#include "Ergolink/heartrate/fixed_point.h"
#include "Ergolink/heartrate/intensity_network.h"
#include "Ergolink/heartrate/level_timing.h"
#include "Ergolink/heartrate/training_load.h"

#include <algorithm>
#include <cmath>

namespace mv2::heartrate {
namespace {

constexpr uint32_t kStepMs = 5000;

}  // namespace

FirstBeatData FirstBeatDataOf(const AnalysisOutput& out) {
    FirstBeatData d;
    d.trainingLoad = float(out.trainingLoad);
    d.peakTrainingEffect = float(out.peakTrainingEffect);
    d.peakTrainingLoad = float(out.peakTrainingLoad);
    d.minutesToNextLevel = out.minutesToNextLevel;
    d.targetPercent = SaturateToInt32(TruncToInt64(out.bestTargetFraction * 100));
    d.minutesToTarget = out.minutesToTarget;
    d.energyTotalKcal = SaturateToInt32(TruncToInt64(out.energyTotalKcal));
    return d;
}

RealtimeAnalyzer::RealtimeAnalyzer() : state_(std::make_unique<AnalyzerState>()) {}
RealtimeAnalyzer::~RealtimeAnalyzer() = default;

int RealtimeAnalyzer::SetParameter(int index, double value) { return SetAnalyzerParameter(*state_, index, value); }

bool RealtimeAnalyzer::SetTargetLevel(int level) {
    if (level < 1 || level > 5) return true;
    state_->targetLevel = uint8_t(level);
    return false;
}

bool RealtimeAnalyzer::EstimateMissingParameters() { return heartrate::EstimateMissingParameters(*state_); }

void RealtimeAnalyzer::Reset() {
    AnalyzerState& s = *state_;
    s.beatWindow = {};
    s.resampled = {};
    s.corrected = {};
    s.artefacts.clear();
    // Starting values of 60 beats and 20 breaths per minute, which stand in until a window with
    // few enough artefacts replaces them.
    s.windowHeartRate = 60;
    s.respirationRate = 20 * 65536;
    s.heartRateLoadPrev = s.heartRateLoad = s.trainingLoad = 0;
    s.heartRateUsed = s.lastStepHeartRate = 0;
    s.lastStepResult = 0;
    s.peakTrainingEffect = 0;
    s.beatTimeSum = 0;
    s.stepCount = 0;
    s.smoothedIntensity = 0;
}

void RealtimeAnalyzer::ClearParameters() { state_->parameters = {}; }

bool RealtimeAnalyzer::GetLevelThreshold(int level, double& out) const {
    if (level < 1 || level > 5) return true;
    out = LevelThreshold(level, state_->activityValue) / 65536.0;
    return false;
}

bool RealtimeAnalyzer::ComparePace(double targetLoad, int minutes, signed char& out) const {
    // Written as a negated comparison so that NaN is refused as well.
    if (!(targetLoad > 0) || minutes < 1 || minutes > 180) return true;
    const int32_t target = SaturateToInt32(TruncToInt64(targetLoad * 65536));
    out = PaceVersusTarget(state_->smoothedIntensity, minutes, target, state_->trainingLoad);
    return false;
}

int32_t RealtimeAnalyzer::AnalysisStep() {
    AnalyzerState& s = *state_;
    if (HeartRateFromWindow(s) != 0) {
        // Too many artefacts: carry on with the last good values.
        if (s.trainingLoad == 0) s.heartRateUsed = s.lastStepHeartRate;
        // respirationRate changes only with a usable window, so this repeats the last estimate.
        s.respirationRateUsed = s.respirationRate;
    } else {
        s.heartRateUsed = s.lastStepHeartRate;
        s.resampled = {};
        s.corrected = {};
        // The order matters: resampling needs the repaired beats, and the respiration filter needs
        // samples at even time steps.
        CorrectArtefacts(s.beatWindow, s.corrected, s.artefacts);
        ResampleIntervals(s.corrected, s.resampled);
        s.respirationRate = s.respirationRateUsed = EstimateRespirationRate(s.resampled, s.heartRateUsed);
    }

    // Saved before the shift below overwrites it, because the network needs the loads of three
    // successive steps.
    const int32_t twoStepsAgo = s.heartRateLoadPrev;
    s.heartRateLoadPrev = s.heartRateLoad;
    const int hmax = s.maxHeartRate > 0 ? s.maxHeartRate : 200;
    const uint8_t heartRatePercent = uint8_t(std::min(100, s.lastStepHeartRate * 100 / hmax));
    // This load follows the plain heart-rate percentage and serves only to give the network its
    // trend; the reported trainingLoad follows the network's intensity. The 5 is the step length
    // in seconds.
    s.heartRateLoad = TrainingLoadStep(heartRatePercent, s.heartRateLoadPrev, 5);

    s.intensity =
        SaturateToUint8(EstimateIntensity(s.heartRateUsed, s.respirationRateUsed >> 16, s.maxHeartRate,
                                          s.respirationScale, twoStepsAgo, s.heartRateLoadPrev, s.heartRateLoad));
    s.trainingLoad = TrainingLoadStep(s.intensity, s.trainingLoad, 5);
    return s.trainingLoad;
}

void RealtimeAnalyzer::AddBeatInterval(double intervalMs, AnalysisOutput& out) {
    AnalyzerState& s = *state_;
    const int64_t interval = TruncToInt64(intervalMs);
    std::copy(s.beatWindow.begin() + 1, s.beatWindow.end(), s.beatWindow.begin());
    s.beatWindow.back() = SaturateToInt16(interval);
    // A negative interval adds no time, though it still enters the window. With 800 ms beats the
    // sum passes 5000 at the seventh beat, which makes the first step due.
    s.beatTimeSum += uint32_t(std::clamp<int64_t>(interval, 0, UINT32_MAX));

    // One step per 5000 ms of beat time; a long interval leaves steps for the next calls.
    if (s.beatTimeSum / kStepMs == uint32_t(s.stepCount)) return;

    const AnalyzerParameters& p = s.parameters;
    // If the estimate fails, stepCount stays as it was, so the step remains due and the next beat
    // tries again.
    if (p.value[kMaxHeartRate] == 0 || p.value[kRespirationScale] == 0 || p.value[kActivityClass] == 0) {
        if (heartrate::EstimateMissingParameters(s)) return;
    }

    const int32_t load = AnalysisStep();
    s.lastStepResult = load;
    if (out.peakTrainingLoad * 65536 < load) out.peakTrainingLoad = load / 65536.0;

    int32_t te = TrainingEffectOf(load, s.activityValue);
    // For 2.37 (155320), times 10 and cut to a whole number is 23, and a tenth of that is 150732,
    // or 2.3.
    te = int32_t((int64_t(te) * 10 >> 16 << 16) / 10);  // cut to tenths

    // Weighs the old value 15 to 1 against the new one: 40 and 72 give 672 / 16 = 42. The result
    // is cut to whole percent, so a rise of less than 16 leaves it unchanged.
    s.smoothedIntensity = uint8_t(
        FxDiv(FxMul(15 * kFxOne, int64_t(s.smoothedIntensity) * kFxOne) + int64_t(s.intensity) * kFxOne, 16 * kFxOne) >>
        16);

    out.trainingLoad = load / 65536.0;
    out.heartRate = s.lastStepHeartRate;
    if (te > s.peakTrainingEffect) {
        s.peakTrainingEffect = te;
        out.peakTrainingEffect = te / 65536.0;
    }

    // The peak decides, not the present load, so the time stays 0 after the load falls back below
    // the threshold. The target below works the same way.
    if (out.peakTrainingLoad * 65536 > LevelThreshold(5, s.activityValue))
        out.minutesToNextLevel = 0;
    else
        out.minutesToNextLevel = MinutesToNextLevel(s.smoothedIntensity, load, s.activityValue);

    const int32_t target = LevelThreshold(s.targetLevel, s.activityValue);
    if (out.peakTrainingLoad * 65536 > target)
        out.minutesToTarget = 0;
    else
        out.minutesToTarget = MinutesToLevel(s.smoothedIntensity, s.targetLevel, load, s.activityValue);

    // A target at threshold 0 (level 1) is reached from the start.
    const double fraction = target > 0 ? std::min(1.0, double(load) / double(target)) : 1.0;
    if (fraction > out.bestTargetFraction) out.bestTargetFraction = fraction;

    // Intensity 50, 10 METs and 70 kg give about 5.91 kcal per minute, of which one 5-second step
    // adds about 0.49.
    out.energyRateKcalPerMin = s.intensity * p.value[kMaxAerobicMets] * 0.01 * 3.5 * 0.001 * p.value[kWeightKg] * 4.825;
    out.energyTotalKcal += out.energyRateKcalPerMin * 5 * (1.0 / 60);

    // Counts one step even when more are due: a first interval of 12000 ms allows two, one now and
    // one on the next call.
    ++s.stepCount;
}

}  // namespace mv2::heartrate
