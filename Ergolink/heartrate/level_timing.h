#pragma once

#include <cstdint>

// How long the rider still needs at the present intensity, found by stepping the
// training load one minute at a time for at most three hours.
namespace mv2::heartrate {

// Minutes until the load passes the threshold of `level`: 0 when it already has, -5 when
// the rate is too slow to get there within 180 minutes, -6 when 179 minutes do not do it.
int16_t MinutesToLevel(uint8_t intensity, int level, int32_t load, int activityValue);
int16_t MinutesToNextLevel(uint8_t intensity, int32_t load, int activityValue);
int16_t MinutesToLoad(uint8_t intensity, int32_t target, int32_t load);

// -1 ahead of pace (or there already), 0 on pace, +1 behind, for reaching `target`
// within `minutes`.
int8_t PaceVersusTarget(uint8_t intensity, int minutes, int32_t target, int32_t load);

}  // namespace mv2::heartrate
