/*
 * Checks the helpers that measure clumps and move them between worlds, and those that find
 * positions along a rider's course. The straight splines run along x, so the x of a result is its
 * distance in feet, and in the position test z tells which spline was used. Most checks are table
 * rows run through one loop, with the output set beforehand to values that an untouched result
 * would give away.
 */
#include "engine/world/clump_helpers.h"
#include "engine/world/spline_helpers.h"

#include "engine/world/tests/world_fixtures.h"

#include <gtest/gtest.h>

namespace mv2::world::testing {
namespace {

TEST(ClumpHelpers, BoundingBoxGrowsFromTheStartingCorners) {
    struct Case {
        const char* name;
        std::vector<V3d> vertices;
        // The corners are mixed: a holds the smallest x with the largest y and z, b the largest x
        // with the smallest y and z. In x and y they start at 999 and -999 and close in on the
        // vertices, but in z both start at 0, so the box reaches z = 0 wherever the model lies.
        V3d a, b;
    };
    const Case cases[] = {
        // z from 2 to 6 is reported from 0 to 6, so the vehicle length |A.z - B.z| is 6.
        {"clear of z = 0", {{-1, 0, 2}, {1, 3, 6}, {0, 1, 4}}, {-1, 3, 6}, {1, 0, 0}},
        {"behind the origin", {{-1, 0, -8}, {1, 3, -3}, {0, 1, -5}}, {-1, 3, 0}, {1, 0, -8}},
        // A model wholly beyond 999 is held at the starting corners in x and y.
        {"beyond 999", {{1500, -2000, 10}, {1510, -1990, 12}, {1505, -1995, 11}}, {999, -999, 12}, {1510, -2000, 0}},
        // A vertex no triangle uses (the fourth) does not count.
        {"loose vertex", {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {50, 50, 50}}, {0, 1, 1}, {1, 0, 0}},
        {"no triangles", {{5, 5, 5}}, {999, -999, 0}, {-999, 999, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clump = clumpOf(c.vertices);
        // The 9s must not survive: the helper starts from its own corners, not from what the
        // caller passes in.
        V3d a{9, 9, 9}, b{9, 9, 9};
        ASSERT_TRUE(GetClumpBoundingBox(clump.get(), a, b));
        expectNear(a, c.a);
        expectNear(b, c.b);
    }
    V3d a, b;
    EXPECT_FALSE(GetClumpBoundingBox(nullptr, a, b));
}

TEST(ClumpHelpers, RadiiFirstAtomicAndWorlds) {
    auto clump = clumpOf({{-2, 0, 0}, {2, 0, 0}, {0, 0, 0}});
    EXPECT_FLOAT_EQ(GetFrameObjectsRadius(clump->frame()), 2);
    auto bare = scene::Frame::create();
    EXPECT_EQ(GetFrameObjectsRadius(bare.get()), 0);
    EXPECT_EQ(GetFirstAtomic(clump.get()), clump->atomics().front().get());
    EXPECT_FLOAT_EQ(GetAtomicBoundingRadius(GetFirstAtomic(clump.get())), 2);
    EXPECT_EQ(GetFirstAtomic(scene::Clump::create().get()), nullptr);

    auto first = scene::World::create(), second = scene::World::create();
    AddClumpToWorld(clump.get(), first.get());
    // A clump belongs to one world at a time, so adding it to the second also takes it out of the
    // first.
    AddClumpToWorld(clump.get(), second.get());
    EXPECT_EQ(clump->world(), second.get());
    EXPECT_TRUE(first->clumps().empty());
    RemoveClumpFromWorld(clump.get());
    EXPECT_EQ(clump->world(), nullptr);
    EXPECT_TRUE(second->clumps().empty());
    // A null world and a null clump are both accepted. There is nothing to compare, so returning
    // at all is the check.
    AddClumpToWorld(clump.get(), nullptr);
    RemoveClumpFromWorld(nullptr);
}

TEST(GetPositionOnSpline, ChoosesTheSplineAndHoldsTheDistance) {
    // The splines lie at z = 0, 100 and 200 and differ in length, so a result shows both which one
    // was chosen and whose length limited it.
    const auto course = straightSpline(1000, 0);
    const auto warmup = straightSpline(400, 100);
    const auto rep = straightSpline(600, 200);
    RiderCourse rider{course.get(), 1000, false, false, warmup.get(), 400, rep.get(), 600};
    struct Case {
        const char* name;
        bool hasSections, onWarmup, onRepetition;
        float distance;
        V3d expected;
    };
    // The two flags count only when the course has sections, and warm-up wins when both are set.
    // The distance is held within the chosen spline: 900 on the 400 ft warm-up gives 400.
    const Case cases[] = {
        {"course spline", false, false, false, 250, {250, 0, 0}},
        {"flags without sections", false, true, true, 250, {250, 0, 0}},
        {"warm-up", true, true, true, 250, {250, 0, 100}},
        {"repetition", true, false, true, 250, {250, 0, 200}},
        {"held at the start", true, false, false, -10, {0, 0, 0}},
        {"held at the warm-up's end", true, true, false, 900, {400, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rider.hasWarmupAndRep = c.hasSections;
        V3d out{-1, -1, -1};
        GetPositionOnSpline(rider, c.distance, out, c.onWarmup, c.onRepetition);
        expectNear(out, c.expected, 0.01f);
    }
    // Without a spline the output is left as the caller set it, so callers need a sensible value
    // in it beforehand.
    RiderCourse missing;
    V3d untouched{7, 7, 7};
    GetPositionOnSpline(missing, 10, untouched, false, false);
    expectNear(untouched, {7, 7, 7});
}

TEST(FindClosestSplinePoint, CoarseThenFineOnStraightAndCircularCourses) {
    const auto straight = straightSpline(1000);
    const auto shortCourse = straightSpline(100);
    const auto circle = circleSpline(300);
    const RiderCourse open{straight.get(), 1000};
    const RiderCourse looped{circle.get(), circle->length(), true};
    const RiderCourse hundredFeet{shortCourse.get(), 100};
    struct Case {
        const char* name;
        const RiderCourse& course;
        V3d point;
        float ahead;
        bool useHeight;
        V3d expected;
        float tolerance;
    };
    // With useHeight false the result keeps the point's own height, 5 in the first row; with true
    // it takes the spline's 0. The look ahead is added after the search: 990 + 50 would be 1040,
    // held at 999.5, and 20 - 100 would be -80, held at 0.
    const Case cases[] = {
        // Coarse samples every 40 ft from 20 pick 420; 5-ft steps from 400 then pick 410.
        {"refined to the nearest 5-ft sample", open, {412, 5, 30}, 0, false, {410, 5, 0}, 0.01f},
        {"with height the spline's own", open, {412, 5, 30}, 0, true, {410, 0, 0}, 0.01f},
        // On 100 ft the samples run every 5 ft from 0, unrefined: 12.4 is nearest 10.
        {"short course from 0", hundredFeet, {12.4f, 0, 0}, 0, false, {10, 0, 0}, 0.01f},
        {"however far the point", open, {412, 0, 5000}, 0, false, {410, 0, 0}, 0.01f},
        {"ahead, held short of an open end", open, {990, 0, 0}, 50, false, {999.5f, 0, 0}, 0.01f},
        {"behind, held at an open start", open, {20, 0, 0}, -100, false, {0, 0, 0}, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V3d out{-1, -1, -1};
        const V3d& result = FindClosestSplinePoint(c.course, c.point, out, c.ahead, c.useHeight);
        // The returned reference is the caller's own output, so it lives no longer than that
        // variable.
        EXPECT_EQ(&result, &out);
        expectNear(out, c.expected, c.tolerance);
    }

    // On the loop a point outside the circle finds the loop beside it, and a look
    // behind the start wraps round to the end.
    V3d out;
    FindClosestSplinePoint(looped, {0, 0, 400}, out, 0, false);
    EXPECT_NEAR(out.x, 0, 3);
    EXPECT_GT(out.z, 290);
    const auto start = circle->findPosition(scene::SplinePath::Smooth, 0);
    const auto wrapped =
        circle->findPosition(scene::SplinePath::Smooth, (looped.courseLength - 30) / looped.courseLength);
    // From the start, 30 ft back is the course length less 30. An open course would hold this at 0
    // instead.
    FindClosestSplinePoint(looped, *start, out, -30, false);
    expectNear(out, *wrapped, 0.5f);
}

}  // namespace
}  // namespace mv2::world::testing
