#pragma once

#include <cstdint>

namespace mv2::heartrate {

// What the analyzer fills on every step.
struct AnalysisOutput {
    double heartRate = 0;
    double trainingLoad = 0;
    double peakTrainingEffect = 0;
    double peakTrainingLoad = 0;
    int32_t minutesToNextLevel = 0;
    double bestTargetFraction = 0;  // 0..1 of the target level's threshold
    int32_t minutesToTarget = 0;
    double energyRateKcalPerMin = 0;
    double energyTotalKcal = 0;
};

// The seven values the host reads (28 bytes), in this order.
struct FirstBeatData {
    float trainingLoad = 0;
    float peakTrainingEffect = 0;  // the value the host grades and shows
    float peakTrainingLoad = 0;
    int32_t minutesToNextLevel = 0;
    int32_t targetPercent = 0;  // percent of the target level reached
    int32_t minutesToTarget = 0;
    int32_t energyTotalKcal = 0;
};
static_assert(sizeof(FirstBeatData) == 28, "the host copies seven 32-bit values");

// The published block for an output record.
FirstBeatData FirstBeatDataOf(const AnalysisOutput& out);

}  // namespace mv2::heartrate
