#pragma once

#include <cstdint>

// Training load: an accumulated dose of exercise that grows with intensity and decays
// with rest, in 16.16. Its thresholds mark the training-effect levels 1 to 5, which
// scale with the rider's activity value x (activity class x 10, 0..100).
namespace mv2::heartrate {

// Gain of load per step at an intensity in percent (interpolated table).
int32_t LoadGainTable(uint8_t intensity);

// How much of the decay is taken back at an intensity in percent (16.16, 0..1).
int32_t RecoveryWeight(uint8_t intensity);

// Load a after one step at intensity c, with the step factor b.
int32_t TrainingLoadGain(int32_t load, int32_t factor, uint8_t intensity);

// One step of the load at an intensity; stepSeconds is 5 (an analysis step) or 60.
int32_t TrainingLoadStep(uint8_t intensity, int32_t load, int stepSeconds);

// Load at which a level starts; -1 for a level outside 1..5.
int32_t LevelThreshold(int level, int activityValue);

// Training effect 1.0..5.0 (16.16) of a load; 0 for a negative load.
int32_t TrainingEffectOf(int32_t load, int activityValue);

}  // namespace mv2::heartrate
