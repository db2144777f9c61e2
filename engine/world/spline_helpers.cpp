#include "engine/world/spline_helpers.h"

#include <algorithm>
#include <limits>

namespace mv2::world {

namespace {

using scene::SplinePath;

constexpr int kCoarseSamples = 25;
constexpr float kFineStep = 5;
// A coarse step above this is refined; at 5 ft or less the coarse pass is already fine.
constexpr float kRefineAbove = 5.1f;
// How far short of its end an open course's look-ahead point is held.
constexpr float kEndMargin = 0.5f;

std::optional<V3d> pointAt(const scene::Spline& spline, float length, float distance) {
    return spline.findPosition(SplinePath::Smooth, distance / length);
}

}  // namespace

void GetPositionOnSpline(const RiderCourse& course, float distance, V3d& out, bool onWarmup, bool onRepetition) {
    const scene::Spline* spline = course.courseSpline;
    float length = course.courseLength;
    if (course.hasWarmupAndRep && onWarmup) {
        spline = course.warmupSpline;
        length = course.warmupLength;
    } else if (course.hasWarmupAndRep && onRepetition) {
        spline = course.repSpline;
        length = course.repLength;
    }
    if (!spline || !(length > 0)) return;
    if (const auto p = pointAt(*spline, length, std::clamp(distance, 0.0f, length))) out = *p;
}

V3d& FindClosestSplinePoint(const RiderCourse& course, V3d point, V3d& out, float distanceAhead, bool useHeight) {
    out = {};
    const scene::Spline* spline = course.courseSpline;
    const float length = course.courseLength;
    if (!spline || !(length > 0)) return out;

    float step = length / kCoarseSamples;
    float t = step / 2;
    float end = length;
    if (step <= kFineStep) step = kFineStep, t = 0;
    // The best so far starts unbounded: a point however far from the course still
    // finds its nearest sample.
    float best = std::numeric_limits<float>::infinity();
    float bestDistance = 0;
    while (t < end) {
        if (const auto p = pointAt(*spline, length, t)) {
            const V3d d = *p - point;
            const float squared = d.x * d.x + d.z * d.z + (useHeight ? d.y * d.y : 0);
            if (squared < best) {
                best = squared;
                out = {p->x, useHeight ? p->y : point.y, p->z};
                bestDistance = t;
            }
        }
        if (step > kRefineAbove && t + step >= end) {
            // Once round coarsely: search again in 5-ft steps across the best sample's step.
            end = bestDistance + step / 2;
            t = bestDistance - step / 2 - kFineStep;
            step = kFineStep;
            best = std::numeric_limits<float>::infinity();
            bestDistance = 0;
        }
        const float next = t + step;
        if (!(next > t)) break;  // a course so long that 5 ft no longer moves the sample
        t = next;
    }

    if (distanceAhead != 0) {
        float s = bestDistance + distanceAhead;
        if (s < 0)
            s = course.looped ? s + length : 0;
        else if (s > length)
            s = course.looped ? s - length : length - kEndMargin;
        if (const auto p = pointAt(*spline, length, s)) out = *p;
    }
    return out;
}

}  // namespace mv2::world
