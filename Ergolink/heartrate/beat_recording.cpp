#include "Ergolink/heartrate/beat_recording.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mv2::heartrate {
namespace {

using Recording = std::array<int32_t, kBeatRecordingLength>;

// Heart rate over the session (u from 0 to 1): a warm-up, an hour of intervals on a
// threshold pace, and a cool-down.
double HeartRateAt(double u) {
    if (u < 0.08) return 100 + (150 - 100) * (u / 0.08);
    if (u < 0.88) return 150 + 14 * std::sin(2 * M_PI * (u - 0.08) * 9);
    return 150 - (150 - 112) * ((u - 0.88) / 0.12);
}

// Built from a model rather than stored: breathing modulates every beat, and a few
// artefacts of real belts are laid in (missed beats, split beats, one dropout).
Recording Build() {
    Recording r{};
    const size_t n = r.size();
    for (size_t i = 0; i < n; ++i) {
        const double u = double(i) / double(n - 1);
        const double interval = 60000.0 / HeartRateAt(u) * (1 + 0.025 * std::sin(2 * M_PI * double(i) / 4.6));
        r[i] = int32_t(std::lround(interval));
    }
    for (size_t i = 611; i < n; i += 997) r[i] *= 2;              // missed beats
    for (size_t i = 1303; i + 1 < n; i += 1409) r[i] = r[i] / 2;  // split beats
    const size_t dropout = n / 2, shortest = n / 2 + 1;

    // Scale to the recorded length, then take the last rounding error out of the
    // ordinary beats one millisecond each.
    uint64_t total = 0;
    for (int32_t v : r) total += uint64_t(v);
    const double scale = double(kBeatRecordingTotalMs - 4000 - 250) / double(total - r[dropout] - r[shortest]);
    total = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i == dropout || i == shortest) continue;
        r[i] = std::clamp(int32_t(std::lround(r[i] * scale)), int32_t(260), int32_t(3900));
        total += uint64_t(r[i]);
    }
    r[dropout] = 4000;
    r[shortest] = 250;
    total += 4250;
    int64_t rest = int64_t(kBeatRecordingTotalMs) - int64_t(total);
    for (size_t i = 0; rest != 0; i = (i + 7) % n) {
        if (i == dropout || i == shortest) continue;
        const int step = rest > 0 ? 1 : -1;
        r[i] += step;
        rest -= step;
    }
    return r;
}

}  // namespace

std::span<const int32_t> BeatRecording() {
    static const Recording recording = Build();
    return recording;
}

}  // namespace mv2::heartrate
