#pragma once

#include "Ergolink/heartrate/analysis_output.h"
#include "Ergolink/heartrate/analyzer_state.h"

#include <memory>

namespace mv2::heartrate {

// Heart-rate analysis of beat-to-beat intervals: every 5000 ms of beat time one step
// turns the window of the last 32 intervals into a heart rate, an intensity, a training
// load and a training effect, in 16.16 fixed point. Each instance owns its state.
class RealtimeAnalyzer {
public:
    RealtimeAnalyzer();
    ~RealtimeAnalyzer();
    RealtimeAnalyzer(const RealtimeAnalyzer&) = delete;
    RealtimeAnalyzer& operator=(const RealtimeAnalyzer&) = delete;

    // 0 accepted; 2 for an index outside 1..10; 3 for a value outside the accepted set.
    int SetParameter(int index, double value);
    // false when 1 <= level <= 5 (stored), true otherwise.
    bool SetTargetLevel(int level);
    // false when the parameters are complete and usable, true when the analysis cannot run.
    bool EstimateMissingParameters();
    // Feeds one interval; runs a step when one is due and then updates out.
    void AddBeatInterval(double intervalMs, AnalysisOutput& out);
    // Clears the running values; parameters and target level stay.
    void Reset();
    // Forgets every parameter, so a new rider's missing values are estimated afresh.
    void ClearParameters();
    // true when the level is outside 1..5; else the level's load threshold.
    bool GetLevelThreshold(int level, double& out) const;
    // true when target <= 0 or minutes is outside 1..180; else -1 ahead of pace, 0 on
    // pace, +1 behind for reaching the target load within the minutes.
    bool ComparePace(double targetLoad, int minutes, signed char& out) const;

    const AnalyzerState& state() const { return *state_; }

private:
    int32_t AnalysisStep();

    std::unique_ptr<AnalyzerState> state_;
};

}  // namespace mv2::heartrate
