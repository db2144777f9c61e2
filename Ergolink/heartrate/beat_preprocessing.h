#pragma once

#include "Ergolink/heartrate/analyzer_state.h"

#include <cstdint>

// The treatment of the window of the last 32 beat intervals before each analysis step:
// artefacts are marked, the heart rate is taken from the newest good beats, marked runs
// are replaced by plausible beats, the result is resampled on a 400 ms grid and the
// respiration rate is found as its strongest oscillation in a band set by the heart rate.
namespace mv2::heartrate {

// Can interval b follow interval a when `gap` ms of marked intervals lie between them?
// With gap <= 0 it judges back-to-back beats.
bool IsPlausibleFollower(int16_t a, int16_t b, int16_t gap);

// Marks the intervals of `window` that cannot be real beats (the mask is cleared first).
void DetectArtefacts(const BeatSeries& window, ArtefactMask& mask);

// The walk from the newest interval back over about five seconds of good beats; it
// stops early at a zero (a window not yet full). stopIndex is -1 when it passed index 0.
struct NewestBeats {
    int count = 0;
    uint16_t sum = 0;
    int stopIndex = -1;
};
NewestBeats WalkNewestBeats(const BeatSeries& window, const ArtefactMask& mask);

// Marks the window and takes the heart rate of the newest good beats: 0 on success,
// -1 when fewer than half of the walked intervals are good (the last rate is kept).
int HeartRateFromWindow(AnalyzerState& state);

// Fills `corrected` from the newest end with the good intervals and plausible beats in
// place of each marked run; the oldest written value repeats to the start.
void CorrectArtefacts(const BeatSeries& window, BeatSeries& corrected, const ArtefactMask& mask);

// Resamples the corrected series (oldest first) onto a 400 ms grid, newest sample first.
void ResampleIntervals(const BeatSeries& corrected, BeatSeries& resampled);

// Respiration rate in 16.16 breaths per minute from the resampled series.
int32_t EstimateRespirationRate(const BeatSeries& resampled, uint8_t heartRate);

// Base frequency of the respiration band (16.16 Hz) for a heart rate.
int32_t RespirationBaseFrequency(uint8_t heartRate);

}  // namespace mv2::heartrate
