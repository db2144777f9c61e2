#include "engine/riders/bike_grade.h"

#include <cmath>

#include "engine/riders/collision_queries.h"

namespace mv2::riders {

namespace {

constexpr float kCrashedGrade = 5.0f;
constexpr float kProbeDepth = 5000.0f;  // ft below the vehicle
constexpr float kProbeRaise = 10.0f;    // ft the second probe starts higher, for a rider sunk into a hole
constexpr float kSteepest = 0.9999f;    // |normal · heading| beyond this is a wall, not a road

}  // namespace

float GetGrade(bool crashed, const scene::Matrix* vehicleFrame, const CollisionWorld* world, bool fullGrade) {
    if (crashed) return kCrashedGrade;
    if (!vehicleFrame) return 0;
    V3d heading = vehicleFrame->at;
    heading.y = 0;
    scene::normalizeInPlace(heading);

    const V3d down{0, kProbeDepth, 0};
    Line probe{vehicleFrame->pos, vehicleFrame->pos - down};
    CollisionHits hits;
    IntersectLineWithWorld(probe, hits, world);
    if (hits.count == 0) {
        const V3d raise{0, kProbeRaise, 0};
        probe.start += raise;
        probe.end += raise;
        IntersectLineWithWorld(probe, hits, world);
        if (hits.count == 0) return 0;
    }

    const float d = dot(hits.nearestNormal, heading);
    // A face whose normal lies along the heading is a wall: taken as ground it would
    // give -100 % and throw the trainer into a steep descent.
    if (!(d > -kSteepest && d < kSteepest)) return 0;
    const float a = std::acos(d);
    float grade = std::sin(a - scene::kPi / 2) * 100;
    grade = std::trunc(grade * 10) / 10;
    return fullGrade ? grade : grade / 2;
}

}  // namespace mv2::riders
