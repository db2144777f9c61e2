// The rubber band of the computer riders that keep near the user: a start kick,
// then a speed that falls back when the rider gets too far ahead and chases when it
// falls too far behind; on a course with the per-grade pacing they ride the speed
// the user rode on the grade under them.
#include "engine/core/game_struct.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/course_distances.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/frame_turns.h"
#include "engine/riders/rider_random.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using mv2::riders::Flattened;
using mv2::riders::RiderRandom;
using mv2::scene::Frame;
using mv2::scene::V3d;

namespace {

constexpr float kFarAhead = 528;     // ft: a rider this far ahead of the user slows down
constexpr float kFarBehind = 260;    // ft: one this far behind speeds up
constexpr float kKickSpeed = 0.25f;  // mph: below this both speeds count as standing

// Moves `s` toward `target`: quickly while more than 3 mph away, gently when near,
// and no further than the target.
float approach(float s, float target, int m, float dt) {
    const float quick = (static_cast<float>(m) * 0.5f + 1.5f) * dt;
    const float gentle = (static_cast<float>(m) * 0.25f + 0.25f) * dt;
    if (target > s) return std::min(s + (target > s + 3 ? quick : gentle), target);
    if (s > target) return std::max(s - (s > target + 3 ? quick : gentle), target);
    return s;
}

}  // namespace

float EIBike::RubberBandSpeed(float dt, float userSpeed, float working, float userCourseDistance,
                              const Frame* userFrame) {
    const float length = CourseLength();
    // The user's distance; a free-steering pair measures it straight, ahead of or
    // behind the user by where the user heads.
    float o = userCourseDistance;
    const Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    if (freeSteering && vehicle && userFrame) {
        const V3d toRider = vehicle->ltm().pos - userFrame->ltm().pos;
        const float d = mv2::scene::length(toRider);
        o = dot(Flattened(userFrame->ltm().at), Flattened(toRider)) > 0 ? courseDistance - d : courseDistance + d;
    }
    if (vehicleKind == VehicleKind::SpeedSkater) o += bikeIndex == 1 ? length / 2 : -length / 2;

    const int i = std::max(bikeIndex, 0);
    const float n = static_cast<float>(riderCount);
    const bool rowing = sport == 2;
    const float ahead = (rowing ? 40.0f : 80.0f) + 3 * n;
    const float behind = (rowing ? 20.0f : 30.0f) + 1.5f * n;

    if (speed < kKickSpeed && autoRideSpeed < kKickSpeed && userSpeed >= 1 && bandReady) {
        const float kick = i == 0 ? 0.5f : (n - static_cast<float>(i)) * static_cast<float>(i % 4 + 1) * 0.5f * 0.25f;
        bandChasing = true;
        bandReady = false;
        bandTargetSpeed = (sport == 0 ? 18.0f : 3.0f) + static_cast<float>(RiderRandom::Get().Below(5));
        return kick;
    }
    // A rider left laps behind (a reset, a late join) is brought up to the user's lap.
    courseDistance += length * mv2::riders::LengthsAbove(o - courseDistance, length);
    const float lead = courseDistance - o;

    if (sport == 0 && game && game->GradePacing) {
        const int index = std::clamp(mv2::riders::TruncToInt(GetGrade()) + 10, 0, 20);
        const float tableSpeed = EIBikeServices::Get().GradeSpeed(index);
        if (tableSpeed > 0) return PaceByGrade(dt, working, lead, ahead, behind, tableSpeed, index);
    }
    return ChaseOrDrop(dt, userSpeed, working, lead, ahead, behind);
}

// The speed the user rode on this grade, held back or pushed by an effort factor
// while the rider is out of the window around the user.
float EIBike::PaceByGrade(float dt, float working, float lead, float ahead, float behind, float tableSpeed, int index) {
    const int m = std::max(bikeIndex, 0) % 3;
    const int laneAbs = std::abs(lane);
    const auto takeTable = [&] {
        if (index == gradeTableIndex) return;
        gradeTableIndex = index;
        bandTargetSpeed = tableSpeed;
    };
    RiderRandom& random = RiderRandom::Get();
    if (lead > kFarAhead) {
        effortFactor = 0.2f;
        bandHold = bandPush = false;
    } else if (-lead > kFarBehind) {
        effortFactor = 5;
        bandHold = bandPush = false;
    } else if (bandPush && laneAbs < 3 && static_cast<float>(laneAbs) + 15 < lead && lead < 50) {
        takeTable();  // caught up with the user
        bandHold = bandPush = false;
        return approach(working, bandTargetSpeed, m, dt);
    } else if (!bandPush && laneAbs < 3 && -20 < lead && lead < 50) {
        takeTable();  // riding with the user
        return approach(working, bandTargetSpeed, m, dt);
    } else if (lead > ahead && !bandHold) {
        gradeTableIndex = -1;
        bandPush = false;
        bandHold = true;
        effortFactor = 0.80f + static_cast<float>(random.Below(10)) * 0.01f;
    } else if (-lead > behind && !bandPush) {
        gradeTableIndex = -1;
        bandPush = true;
        bandHold = false;
        effortFactor = 1.05f + static_cast<float>(random.Below(10)) * 0.01f;
    }
    bandTargetSpeed = tableSpeed * effortFactor;
    return approach(working, bandTargetSpeed, m, dt);
}

// Without a grade table: chase a target a little above the user's speed when
// behind, a little below when ahead, and drift when far away.
float EIBike::ChaseOrDrop(float dt, float userSpeed, float working, float lead, float ahead, float behind) {
    const int i = std::max(bikeIndex, 0);
    const float fi = static_cast<float>(i);
    const bool cycling = sport == 0;
    const float rate = cycling ? 2.0f : 1.5f;  // mph per second
    float s = working;
    if (bandChasing) {
        if (s == bandTargetSpeed) {
            bandChasing = false;
            if (s == 0) bandReady = true;
            return s;
        }
        const float stepSize = (static_cast<float>(i % 3) * 0.5f + 1.5f) * dt;
        if (s < bandTargetSpeed) {
            s += stepSize;
            if (s >= bandTargetSpeed) s = bandTargetSpeed, bandChasing = false;
        } else {
            s -= stepSize;
            if (s <= bandTargetSpeed) s = bandTargetSpeed, bandChasing = false;
        }
        return s;
    }
    RiderRandom& random = RiderRandom::Get();
    const auto jitter = [&] { return (static_cast<float>(random.Below(10)) - 5) * 0.025f; };
    if (lead > kFarAhead) {
        s -= rate * dt;
    } else if (-lead > kFarBehind) {
        s = std::min(s + rate * dt, 2 * userSpeed);
    } else if (lead > ahead && s > 0.9f * userSpeed - 0.1f * fi) {
        bandChasing = true;
        bandTargetSpeed = 0.9f * userSpeed - (cycling ? 0.25f * fi : jitter());
        if (bandTargetSpeed < 0) {
            bandTargetSpeed = 0;
            bandChasing = false;
            bandReady = true;
        }
    } else if (-lead > behind) {
        const float target = 1.1f * userSpeed + (cycling ? 0.25f * fi : jitter());
        if (s < 1.1f * userSpeed + 0.1f * fi) {
            bandChasing = true;
            bandTargetSpeed = target;
        } else {
            bandTargetSpeed = target;
            s = target;
        }
    }
    return s;
}
