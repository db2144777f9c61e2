#pragma once

#include <array>
#include <cstdint>

namespace mv2::heartrate {

constexpr int kWindowSize = 32;

// 32 intervals or samples in ms. For the beat window and the corrected series index 0
// is the oldest and 31 the newest; the resampled series runs the other way.
using BeatSeries = std::array<int16_t, kWindowSize>;

// One bit per window interval: interval i in byte i / 8, bit i mod 8.
class ArtefactMask {
public:
    bool test(int i) const { return (bytes_[i / 8] >> (i % 8)) & 1; }
    void set(int i) { bytes_[i / 8] |= uint8_t(1u << (i % 8)); }
    void reset(int i) { bytes_[i / 8] &= uint8_t(~(1u << (i % 8))); }
    void clear() { bytes_ = {}; }
    bool all() const { return bytes_ == std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}; }
    const std::array<uint8_t, 4>& bytes() const { return bytes_; }

private:
    std::array<uint8_t, 4> bytes_{};
};

// The analyzer's parameters 1..10 (slot 0 unused), each with its given flag. Only
// RealtimeAnalyzer::SetParameter sets a flag; values filled in by the estimation are
// stored without one, so they are estimated afresh each time.
struct AnalyzerParameters {
    std::array<double, 11> value{};
    std::array<bool, 11> given{};
};

// Parameter indexes.
enum ParameterIndex {
    kAge = 1,
    kHeightCm = 2,
    kWeightKg = 3,
    kGender = 4,
    kActivityClass = 5,
    kRespirationModifier = 6,
    kMaxHeartRate = 7,
    kRespirationScale = 8,
    kMaxAerobicMets = 9,
    kVentilation = 10,
};

// Everything the analysis keeps between beats. Values in 16.16 are int32.
struct AnalyzerState {
    BeatSeries beatWindow{};
    BeatSeries resampled{};
    BeatSeries corrected{};
    ArtefactMask artefacts;

    uint8_t maxHeartRate = 200;
    uint8_t respirationScale = 60;
    uint8_t activityValue = 50;  // activity class x 10

    uint8_t heartRateUsed = 0;
    uint8_t lastStepHeartRate = 0;
    uint8_t windowHeartRate = 60;

    int32_t respirationRate = 20 * 65536;  // breaths per minute
    int32_t respirationRateUsed = 0;

    int32_t heartRateLoadPrev = 0;  // one step ago
    int32_t heartRateLoad = 0;      // current
    int32_t trainingLoad = 0;
    uint8_t intensity = 0;  // percent

    uint8_t targetLevel = 3;

    int32_t lastStepResult = 0;
    int32_t peakTrainingEffect = 0;  // cut to tenths
    uint32_t beatTimeSum = 0;        // ms
    int32_t stepCount = 0;
    uint8_t smoothedIntensity = 0;

    AnalyzerParameters parameters;
};

}  // namespace mv2::heartrate
