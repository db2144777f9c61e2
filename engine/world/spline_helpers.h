#pragma once

#include "platform/scene/spline.h"

namespace mv2::world {

using scene::V3d;

// The splines a rider rides, as the course world and the engine object know them:
// the course spline of the rider's slot with the rider's course length, and the
// course's warm-up and repetition splines when it has them. The device fills one
// for a bike and hands it to the lookups below.
struct RiderCourse {
    const scene::Spline* courseSpline = nullptr;  // EITerrain::GetSplineForBike
    float courseLength = 0;                       // MV2Game::GetCourseLength, feet
    bool looped = false;                          // _CourseDataStruct.LoopedSpline
    bool hasWarmupAndRep = false;                 // _GameStruct.HasWarmupAndRep
    const scene::Spline* warmupSpline = nullptr;
    float warmupLength = 0;
    const scene::Spline* repSpline = nullptr;
    float repLength = 0;
};

// The point at `distance` ft (held within 0 .. length, not wrapped) along the rider's
// spline: on a course with warm-up and repetition sections the warm-up spline when
// `onWarmup`, else the repetition spline when `onRepetition`, each with its own length;
// otherwise the course spline with the course length. `out` keeps its value when the
// spline has no point there (or is missing, or its length is not above 0).
void GetPositionOnSpline(const RiderCourse& course, float distance, V3d& out, bool onWarmup, bool onRepetition);

// The point of the rider's course spline nearest to `point`, measured horizontally
// (in all three axes with `useHeight`): 25 samples along the course, then 5-ft steps
// around the best of them (5-ft steps from the start on a course of 125 ft or less).
// The point keeps `point`'s height unless `useHeight`. With `distanceAhead` not 0 the
// answer is instead the full spline point that far beyond the nearest sample (wrapped
// on a looped course, else held at 0 or 0.5 ft short of the end). The result is `out`.
V3d& FindClosestSplinePoint(const RiderCourse& course, V3d point, V3d& out, float distanceAhead, bool useHeight);

}  // namespace mv2::world
