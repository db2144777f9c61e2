#include "engine/riders/bike_grade.h"

#include <cmath>

#include "engine/riders/collision_queries.h"

namespace mv2::riders {

namespace {

constexpr float kCrashedGrade = 5.0f;
constexpr float kProbeDepth = 5000.0f;  // ft below the vehicle
constexpr float kProbeRaise = 10.0f;    // ft the second probe starts higher, for a rider sunk into a hole
constexpr float kSteepest = 0.9999f;    // |normal · heading| beyond this is a wall, not a road
// Tenths of a percent by which a grade may fall short of a tenth and still count as
// that tenth: far above the rounding of a face normal, far below any slope a
// course could tell apart.
constexpr double kTenthSlack = 1e-3;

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
    // sin(acos(d) - pi/2) is -d; taken the long way round in float it lost the last
    // digits next to pi/2, and the cut to tenths then dropped a tenth (5 % read 4.9).
    // The slack keeps a grade within float noise of a tenth on that tenth.
    const double tenths = -static_cast<double>(d) * 1000;
    const double cut = std::trunc(tenths + (tenths < 0 ? -kTenthSlack : kTenthSlack));
    const float grade = static_cast<float>(cut / 10);
    return fullGrade ? grade : grade / 2;
}

}  // namespace mv2::riders
