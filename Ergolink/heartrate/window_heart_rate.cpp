/*
 * Derives a heart rate from the newest beat intervals, leaving out those marked as artefacts; with
 * too few usable beats the previous rate stands and the caller gets -1.
 */
#include "Ergolink/heartrate/beat_preprocessing.h"

namespace mv2::heartrate {

NewestBeats WalkNewestBeats(const BeatSeries& v, const ArtefactMask& mask) {
    NewestBeats walk;
    int index = kWindowSize - 1;
    while (index >= 0 && walk.sum < 5000 && v[index] != 0) {
        if (!mask.test(index)) {
            ++walk.count;
            walk.sum = uint16_t(walk.sum + v[index]);
        }
        --index;
    }
    walk.stopIndex = index;
    return walk;
}

int HeartRateFromWindow(AnalyzerState& state) {
    DetectArtefacts(state.beatWindow, state.artefacts);
    const NewestBeats walk = WalkNewestBeats(state.beatWindow, state.artefacts);

    // The divisor is the slots walked plus one, so an empty window divides by 1. Five clean beats
    // of 1000 give 500 / 6 = 83 and pass.
    if (walk.count * 100 / (kWindowSize - walk.stopIndex) < 50) {
        state.lastStepHeartRate = state.windowHeartRate;
        return -1;
    }
    if (walk.sum > 0) {
        double rate = double(walk.count) * 60000.0 / double(walk.sum) + 0.5;
        state.windowHeartRate = uint8_t(rate > 255 ? 255 : rate);
    }
    state.lastStepHeartRate = state.windowHeartRate;
    return 0;
}

}  // namespace mv2::heartrate
