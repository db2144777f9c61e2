/*
 * Predicts training time by stepping the load forward at constant intensity. The level functions
 * turn a level into a threshold and share MinutesToLoad, whose forecast PaceVersusTarget compares
 * with the time allowed.
 */
#include "Ergolink/heartrate/level_timing.h"
#include "Ergolink/heartrate/training_load.h"

namespace mv2::heartrate {

int16_t MinutesToLoad(uint8_t intensity, int32_t target, int32_t load) {
    if (target <= load) return 0;
    int64_t e = load;
    for (int i = 1; i <= 179; ++i) {
        const int64_t n = TrainingLoadStep(intensity, int32_t(e), 60);
        if (target < n) return int16_t(i);
        // Gives up once this minute's gain, repeated for the remaining minutes, cannot close the
        // gap: at i = 1 a gain of 100 covers 17900, so a gap of 18000 gives -5.
        if ((180 - i) * (n - e) < target - e) return -5;
        e = n;
    }
    return -6;
}

int16_t MinutesToLevel(uint8_t intensity, int level, int32_t load, int activityValue) {
    return MinutesToLoad(intensity, LevelThreshold(level, activityValue), load);
}

int16_t MinutesToNextLevel(uint8_t intensity, int32_t load, int activityValue) {
    return MinutesToLevel(intensity, (TrainingEffectOf(load, activityValue) >> 16) + 1, load, activityValue);
}

int8_t PaceVersusTarget(uint8_t intensity, int minutes, int32_t target, int32_t load) {
    if (target <= load) return -1;
    const int m = MinutesToLoad(intensity, target, load);
    if (m < 0) return +1;
    const int p = minutes > 0 ? m * 100 / minutes : 0;
    if (p < 80) return -1;
    if (p > 120) return +1;
    return 0;
}

}  // namespace mv2::heartrate
