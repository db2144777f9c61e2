// A rider against its spline: the curve ahead that it leans into, the control point
// a free-steering rider is passing (its distance along the course comes from it),
// and snapping back onto the spline.
#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/frame_turns.h"
#include "engine/world/spline_helpers.h"
#include "platform/scene/spline.h"

#include <algorithm>
#include <array>
#include <cmath>

using mv2::scene::Frame;
using mv2::scene::V3d;

namespace {

// Dots this near 1 mean turns of about 1 degree for the lean and 0.8 for the wheels; anything
// smaller is treated as no curve.
constexpr float kSteadyLean = 0.99984f, kSteadyWheel = 0.9999f;  // sample dots that count as straight
constexpr float kMostLean = 35, kMostWheelAngle = 60;
// At a 0.02 s frame the angle covers a tenth of the remaining way to its target.
constexpr float kCurveFollowRate = 5;  // per second
constexpr float kFastCurveSpeed = 12;  // mph: faster two-wheelers look further ahead
constexpr float kSegmentOverlap = 0.2f;
constexpr float kCloseEnough = 0.1f;  // ft
constexpr int kMostSplineSteps = 1000;

float horizontalDistance(V3d a, V3d b) {
    a.y = b.y = 0;
    return length(a - b);
}

// The size of the dot is tested, so exactly opposite directions also give 0, not 180 degrees.
float acosDegrees(float value, float straight) {
    return std::fabs(value) >= straight ? 0 : mv2::scene::radToDeg(std::acos(std::clamp(value, -1.0f, 1.0f)));
}

bool signDiffers(float a, float b) { return (a < 0) != (b < 0); }

}  // namespace

// Compares the direction to points on the spline with the spline's own heading there, turns the
// difference into a signed target angle and eases curveAngle toward it. Two-wheelers get a lean
// from four samples, four-wheelers a wheel angle from one. With no vehicle, spline or length the
// last angle is returned unchanged.
float EIBike::ComputeCurveAngle(float dt, bool loopedCourse) {
    const Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    const float length = CourseLength();
    if (!vehicle || !spline || !(length > 0)) return -curveAngle;
    // Update leaves the own rider's speed at 0 while it rides by itself, so the lean has to come
    // from autoRideSpeed then.
    const float v = speed == 0 && autoRideSpeed > 0 ? autoRideSpeed : speed;
    const bool fourWheels = wheelCount == 4;

    std::array<float, 4> offsets{-3, 3, 6, 9};
    int samples = 4;
    if (fourWheels) {
        offsets[0] = 10;
        samples = 1;
    } else if (v > kFastCurveSpeed) {
        // At 20 mph e is 8 and the samples lie at -7, 7, 15 and 23 ft.
        const float e = v - kFastCurveSpeed;
        offsets = {-3 - e / 2, 3 + e / 2, 0, 0};
        offsets[2] = offsets[1] + e;
        offsets[3] = offsets[2] + e;
    }

    const V3d position = vehicle->ltm().pos;
    // A sample that can't be taken keeps 1, which adds no angle to the sum.
    std::array<float, 4> values{1, 1, 1, 1};
    bool lastValid = false;
    V3d lastForward;
    for (int k = 0; k < samples; ++k) {
        float offset = offsets[k];
        // Near the start a sample behind the rider would fall before the spline, so it moves to 1
        // ft ahead; its offset is then positive and the direction isn't reversed below.
        if (lapDistance + offset < 1) offset = 1;
        const float s = lapDistance + offset;
        float parameter = s / length;
        bool valid = true;
        if (s > length) {
            // Past the end, only a looped course has more curve to look at, and the distance wraps
            // to its beginning.
            valid = loopedCourse;
            parameter = (s - length) / length;
        }
        std::optional<mv2::scene::Matrix> at;
        if (valid) at = spline->findMatrix(mv2::scene::SplinePath::Smooth, parameter, {0, 1, 0});
        lastValid = valid && at.has_value();
        if (!lastValid) continue;
        if (OnAlternatePath()) at->pos = at->pos + at->right * altPathOffset;
        V3d toward = mv2::riders::Flattened(at->pos - position);
        // The direction to a point behind the rider runs backwards, so it is turned round before
        // being compared with the spline's heading.
        if (offset < 0) toward = toward * -1.0f;
        values[k] = dot(at->at, toward);
        lastForward = at->at;
    }

    float a = 0;
    // When the furthest sample fails, as near the end of an open course, the target stays 0 and
    // the rider straightens up.
    if (lastValid) {
        if (fourWheels) {
            a = acosDegrees(values[0], kSteadyWheel);
        } else {
            for (float value : values) a += acosDegrees(value, kSteadyLean);
            // The mean of the four angles grows with speed: a mean of 5 degrees at 16 mph gives a
            // lean of 20.
            a = a / 4 * v / 4;
        }
        const V3d h = mv2::riders::Flattened(vehicle->ltm().at);
        const V3d s = mv2::riders::Flattened(lastForward);
        const bool opposite = signDiffers(h.x, s.x) && signDiffers(h.z, s.z);
        // The horizontal cross product gives the side: heading along +z with the curve going to -x
        // it is positive, and the angle turns negative.
        if (h.x * s.z - h.z * s.x > 0 && !opposite) a = -a;
    }
    const float target =
        fourWheels ? std::clamp(2 * a, -kMostWheelAngle, kMostWheelAngle) : std::clamp(a, -kMostLean, kMostLean);
    // At most the whole way in one frame: a longer step would swing past the target,
    // and below five frames a second each swing would be wider than the last.
    curveAngle += (target - curveAngle) * std::min(dt * kCurveFollowRate, 1.0f);
    return -curveAngle;
}

// Walks forward from splineIndex to the control point now being passed, then searches for the
// course distance that lies at that point. The index and distance change together or not at all,
// apart from the first-segment setup.
void EIBike::UpdateSplineIndex() {
    const Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    if (!spline || !vehicle) return;
    const std::vector<V3d>& points = spline->controlPoints();
    const int n = static_cast<int>(points.size());
    // Points 2 and 3 are read below, hence at least four; a negative index turns the tracking off.
    if (n < 4 || splineIndex < 0) return;
    mv2::world::RiderCourse course;
    course.courseSpline = spline;
    course.courseLength = CourseLength();
    const auto positionAt = [&](float distance) {
        V3d out = points[0];
        mv2::world::GetPositionOnSpline(course, distance, out, false, false);
        return out;
    };

    if (splineIndex == 0 || splineSegmentLength == 0) {
        // This one gap stands for the spacing of all the control points in the estimates below.
        splineSegmentLength = horizontalDistance(points[2], points[3]);
        if (freeSteerDistance > 0) {
            const float off = horizontalDistance(points[std::min(splineIndex, n - 1)], positionAt(freeSteerDistance));
            freeSteerDistance = std::max(freeSteerDistance - off, 0.0f);
        }
    }
    const bool looped = courseData && courseData->LoopedSpline != 0;
    int from = std::min(splineIndex, n - 1);
    // At the last point an open course has nothing further to pass, while a loop carries on from
    // point 0.
    if (from >= n - 1) {
        if (!looped) return;
        from = 0;
    }

    // The point being passed: the last of the points that come nearer one by one.
    const V3d here = vehicle->ltm().pos;
    int candidate = from;
    float nearest = horizontalDistance(points[from], here);
    for (int steps = 0; steps < n; ++steps) {
        int next = candidate + 1;
        if (next >= n) {
            if (!looped) break;
            // The last point of a loop stands for point 0 as well, so the next one after it is
            // point 1.
            next = 1;
        }
        const float d = horizontalDistance(points[next], here);
        if (!(d < nearest)) break;
        nearest = d;
        candidate = next;
    }

    // The walk never goes backwards, so candidate 0 with a positive index means the rider has come
    // round from the last point.
    if (candidate == 0 && splineIndex > 0 && game && game->HasWarmupAndRep && game->WarmupLaps > 0) {
        ++lap;
        const mv2::scene::Spline* repeat = EIBikeServices::Get().GetRepSpline();
        if (onWarmup && lap > game->WarmupLaps && repeat) {
            onWarmup = false;
            onRepeat = true;
            spline = repeat;
            game->Length = game->RepLength;
            lap = 1;
            splineChanged = true;
            // The candidate was found among the old spline's points, so it must not be used to set
            // a distance on the new one.
            return;
        }
    }
    if (candidate == splineIndex) return;

    const float segment = splineSegmentLength;
    const float oldDistance = freeSteerDistance;
    // A lower candidate means the loop has wrapped, so the distance is counted afresh from the
    // start. Both estimates are kept slightly short because the search below only moves forward:
    // with a 10 ft segment, going from point 4 to 6 adds 19.6 ft.
    if (candidate < splineIndex)
        freeSteerDistance = static_cast<float>(candidate) * segment - kSegmentOverlap;
    else
        freeSteerDistance += static_cast<float>(candidate - splineIndex) * (segment - kSegmentOverlap);
    float first = -1;
    bool settled = false;
    for (int steps = 0; steps < kMostSplineSteps; ++steps) {
        const float step = horizontalDistance(points[candidate], positionAt(freeSteerDistance));
        if (!(step > kCloseEnough)) {
            settled = true;
            break;
        }
        if (first < 0) first = step;
        // A gap wider than a segment or than the first one means the search is moving away from
        // the point, so it gives up.
        if (step > segment || step > first) break;
        freeSteerDistance += step;
    }
    // The index is left alone too, so the next call tries the same passage again from the old
    // distance.
    if (!settled) {
        freeSteerDistance = oldDistance;
        return;
    }
    splineIndex = candidate;
}

// Finds the place at this distance on the section being ridden, then compares squared horizontal
// distances to every control point. The first of equally near points wins, and 0 is returned
// without a spline.
int EIBike::FindNearestSplinePoint(float distance) const {
    if (!spline) return 0;
    mv2::world::RiderCourse course;
    course.courseSpline = spline;
    course.courseLength = CourseLength();
    course.hasWarmupAndRep = game && game->HasWarmupAndRep;
    course.warmupSpline = EIBikeServices::Get().GetWarmupSpline();
    course.repSpline = EIBikeServices::Get().GetRepSpline();
    if (game) course.warmupLength = game->WarmupLength, course.repLength = game->RepLength;
    V3d at;
    mv2::world::GetPositionOnSpline(course, distance, at, onWarmup, onRepeat);
    int best = 0;
    // In squared feet, so points about 1000 ft away or more are never chosen.
    float nearest = 999999;
    const std::vector<V3d>& points = spline->controlPoints();
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        V3d d = points[static_cast<std::size_t>(i)] - at;
        d.y = 0;
        if (dot(d, d) < nearest) nearest = dot(d, d), best = i;
    }
    return best;
}

void EIBike::SetFreeSteering(bool on) {
    if (freeSteering == on) return;
    freeSteering = on;
    // UpdateSplineIndex only searches forward, so it needs a starting point near the rider when
    // free steering begins.
    if (on && lapDistance > 0) splineIndex = FindNearestSplinePoint(lapDistance);
}

void EIBike::SnapToSpline() {
    Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    if (!vehicle || !spline) return;
    mv2::world::RiderCourse course;
    course.courseSpline = spline;
    course.courseLength = CourseLength();
    course.looped = courseData && courseData->LoopedSpline != 0;
    V3d nearest;
    mv2::world::FindClosestSplinePoint(course, vehicle->matrix().pos, nearest, 0, true);
    // Only the position is replaced and the heading stays; the frame is updated before the rider
    // is synced to it.
    vehicle->matrix().pos = nearest;
    vehicle->matrix().orthonormalize();
    vehicle->updateObjects();
    SyncRiderToVehicle();
}
