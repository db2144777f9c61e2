/*
 * Works out where a rider's animation clip lies on its timeline, what it is called and how fast it
 * plays. The functions keep no state: each answer follows from the sport, clip index, vehicle
 * kind, speeds and cadence passed in. PlaybackRate weighs cadence and clip before falling back on
 * speed, while RateFromSpeed uses speed alone. In both, a positive auto-ride speed replaces the
 * rider's own, except in sport 3.
 */
#include "engine/riders/rider_clips.h"

#include "engine/riders/course_distances.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace mv2::riders {

namespace {

constexpr int kDrinkFirstClip = 8, kDrinkLastClip = 10;

// An index outside the list falls back to the first clip's duration, and an empty list gives 0, so
// callers need no range check.
float durationOf(const std::vector<float>& durations, int index) {
    if (index >= 0 && index < static_cast<int>(durations.size())) return durations[static_cast<std::size_t>(index)];
    return durations.empty() ? 0 : durations[0];
}

// A rate that rises with the speed between 5 and 25 mph.
int rateBySpeed(float v, float slope, int fastest) {
    // Both ends belong to the sloped part: with slope 2, 5 mph gives 60, 15 gives 80 and 25 gives
    // 100.
    if (v < 5) return 60;
    if (v > 25) return fastest;
    return 60 + TruncToInt(slope * (v - 5));
}

bool isTwoSidedBoat(VehicleKind kind) { return kind == VehicleKind::Kayak || kind == VehicleKind::SurfSki; }

}  // namespace

ClipSpan ClipSpanOf(int sport, int index, const std::vector<float>& durations, bool oneFile) {
    // With separate files each clip starts at 0 on its own timeline; the offsets below apply when
    // one file holds them all.
    if (!oneFile) return {0, durationOf(durations, index)};
    const float d0 = durationOf(durations, 0);
    ClipSpan span{0, d0};
    switch (sport) {
        case 0:
        case 2:
            // Clips 0 to 5 lie end to end, each d0 long: with d0 = 2, clip 3 starts at 6. An index
            // not handled here keeps the span 0 to d0.
            if (index >= 0 && index <= 5) span.start = static_cast<float>(index) * d0;
            if (index == 8) span.start = 6 * d0, span.length = durationOf(durations, 8);
            if (index == 11) span.start = 10 * d0;
            break;
        case 1:
            // Here the start is the sum of the real durations before the clip: with 2, 3 and 4,
            // clip 2 starts at 5. Beyond index 8 the loop adds nothing.
            for (int k = 0; k < index && index <= 8; ++k) span.start += durationOf(durations, k);
            if (index == 10) span.start = 6 * d0, span.length = durationOf(durations, 8);
            if (index == 13) span.start = 10 * d0;
            break;
        case 3:
            if (index == 1) span.start = d0;
            break;
        default: break;
    }
    return span;
}

const char* ClipName(int sport, int index) {
    static constexpr std::array<const char*, 12> kRiding = {"BIKE_ANIM_STANDING",
                                                            "BIKE_ANIM_STARTPED",
                                                            "BIKE_ANIM_PEDALING",
                                                            "BIKE_ANIM_STANDTOPEDAL",
                                                            "BIKE_ANIM_STANDPEDALING",
                                                            "BIKE_ANIM_SITTOPEDAL",
                                                            "BIKE_ANIM_LOOKBACK_RIGHT",
                                                            "BIKE_ANIM_LOOKBACK_LEFT",
                                                            "BIKE_ANIM_DRINK_GETBOTTLE",
                                                            "BIKE_ANIM_DRINK",
                                                            "BIKE_ANIM_DRINK_RELEASEBOTTLE",
                                                            "BIKE_ANIM_STOPPED"};
    static constexpr std::array<const char*, 2> kPedalCar = {"VELKART_ANIM_STANDING", "VELKART_ANIM_PEDALING"};
    // Sports 0 to 2 share one table; an index past its end gives "undefined", never null.
    if (sport >= 0 && sport <= 2 && index >= 0 && index < static_cast<int>(kRiding.size())) return kRiding[index];
    if (sport == 3 && index >= 0 && index < static_cast<int>(kPedalCar.size())) return kPedalCar[index];
    return "undefined";
}

int PlaybackRate(const RateInputs& in) {
    const float v = in.autoRideSpeed > 0 ? in.autoRideSpeed : in.speed;
    const bool stopped = in.speed == 0 && in.autoRideSpeed == 0;
    switch (in.sport) {
        case 0: {
            const bool drinking = in.animIndex >= kDrinkFirstClip && in.animIndex <= kDrinkLastClip;
            // Cadence drives the clip only while moving; the drinking clips keep a fixed 45
            // whatever the cadence.
            if (in.cadence != 0 && !stopped) return drinking ? 45 : in.cadence;
            if (stopped || drinking) return in.kind == VehicleKind::RowingShell ? 4 : 45;
            return rateBySpeed(v, 2, 100);
        }
        case 1:
            if (in.kind == VehicleKind::SpeedSkater) {
                // The bike index spreads the riders' rates in the first three clips: index 5 gives
                // 50, index 6 gives 48.
                if (in.animIndex <= 2) return (30 - in.bikeIndex) * 2;
                if (in.skatingMachine && in.cadence != 0 && v >= 1) return in.cadence;
                return in.bikeIndex == 1 ? 45 : 47;
            }
            // At 15 mph clip 8 gives 90 without auto-ride, and 85 with it.
            return rateBySpeed(v, in.animIndex == 8 && in.autoRideSpeed <= 0 ? 3.0f : 2.5f, 120);
        case 2: {
            if (in.cadence != 0 && !(in.speed < 1 && in.autoRideSpeed < 1)) return in.cadence;
            int r;
            if (v < 1)
                r = in.kind == VehicleKind::RowingShell && in.animIndex == 0 ? 5 : 30;
            else
                r = v > 20 ? 50 : 30 + TruncToInt(v);
            // Only the speed-based rate is doubled, so at 12 mph a kayak gets 84 and a one-sided
            // boat 42; a cadence was returned unchanged above.
            return isTwoSidedBoat(in.kind) ? 2 * r : r;
        }
        case 3: {
            const float a = std::fabs(in.speed);
            // The rate is taken from the size of the speed and then given its sign, so -15 mph
            // gives -80.
            const int r = a < 5 ? 60 : a > 25 ? 100 : 60 + static_cast<int>(std::lround(2 * (a - 5)));
            return in.speed < 0 ? -r : r;
        }
        default: return 0;
    }
}

float RateDivisor(const RateInputs& in) {
    if (in.kind == VehicleKind::RowingShell) return 18;
    if (isTwoSidedBoat(in.kind)) return 56;
    if (in.kind == VehicleKind::SpeedSkater && in.skatingMachine && in.animIndex > 5) return 60;
    return 45;
}

int RateFromSpeed(int sport, VehicleKind kind, float speed, float autoRideSpeed) {
    const float v = autoRideSpeed > 0 ? autoRideSpeed : speed;
    if (sport == 2) {
        int r;
        // Either speed can lift the rate out of the lowest band or into the highest: 22 mph with
        // auto-ride at 10 gives 50, although v is 10.
        if (speed < 1 && autoRideSpeed < 1)
            r = 30;
        else if (speed > 20 || autoRideSpeed > 20)
            r = 50;
        else
            r = TruncToInt(v) + 30;
        return isTwoSidedBoat(kind) ? 2 * r : r;
    }
    if (sport == 3) {
        const float a = std::fabs(speed);
        const int r = a < 5 ? 60 : a > 25 ? 100 : 60 + TruncToInt(2 * (a - 5));
        return speed < 0 ? -r : r;
    }
    if (speed < 5 && autoRideSpeed < 5) return 60;
    if (speed > 25 || autoRideSpeed > 25) return 100;
    return 60 + TruncToInt(2 * (v - 5));
}

}  // namespace mv2::riders
