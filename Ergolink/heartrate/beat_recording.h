#pragma once

#include <cstdint>
#include <span>

namespace mv2::heartrate {

// A recorded hour of exercise as beat intervals in whole milliseconds: 9141 beats,
// 3,684,096 ms, from 250 to 4000 ms. It stands in for a belt when a demonstration
// asks for it, replayed at ten times real time.
std::span<const int32_t> BeatRecording();

inline constexpr size_t kBeatRecordingLength = 9141;
inline constexpr uint64_t kBeatRecordingTotalMs = 3684096;

}  // namespace mv2::heartrate
