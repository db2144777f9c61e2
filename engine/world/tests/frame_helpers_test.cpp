/*
 * Checks the helpers that place and turn scene frames: along a spline, toward a target, onto the
 * ground and about a frame's own axes, and the squared distances measured from a frame. The tests
 * build frames with frameAt, call a helper and read the result back through matrixOf. Where a
 * placement must be refused, a copy of the matrix taken beforehand shows that nothing moved.
 */
#include "engine/world/frame_helpers.h"

#include "engine/world/tests/world_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mv2::world::testing {
namespace {

using scene::Frame;
using scene::Matrix;

// Returns a reference into the frame, so later calls show through it; tests that need the earlier
// state copy the Matrix.
const Matrix& matrixOf(const Frame& frame) { return frame.matrix(); }
// Leaves out the height and takes the origin as the centre of the loop.
float horizontalRadius(V3d p) { return std::sqrt(p.x * p.x + p.z * p.z); }

TEST(PositionFrameOnSpline, StraightSplineWrapsOffsetsAndKeepsHeight) {
    const auto spline = straightSpline(1000);
    // Distances outside the spline are brought back by whole lengths: -10 + 1000 = 990 and 2500 -
    // 2 * 1000 = 500. 2000 loses one length and not two, because 1000 itself is still on the
    // spline.
    struct Case {
        const char* name;
        float distance, offset;
        bool reverse, setHeight;
        V3d position, at;
    };
    // Along +x the right axis (up x at) is -z, so a positive offset goes toward -z.
    const Case cases[] = {
        {"before the start wraps back from the end", -10, 0, false, false, {990, 7, 0}, {1, 0, 0}},
        {"laps beyond the end wrap", 2500, 0, false, false, {500, 7, 0}, {1, 0, 0}},
        {"a whole lap more is the end, not the start", 2000, 0, false, false, {1000, 7, 0}, {1, 0, 0}},
        {"offset along the right axis", 300, 3, false, false, {300, 7, -3}, {1, 0, 0}},
        {"reversed, the same offset lands on the other side", 300, 3, true, false, {300, 7, 3}, {-1, 0, 0}},
        {"set height takes the spline's", 300, 0, false, true, {300, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame starts at height 7 and the spline lies at 0, so the y of the result tells
        // whose height was used.
        auto frame = frameAt({0, 7, 0});
        ASSERT_TRUE(
            PositionFrameOnSpline(frame.get(), spline.get(), 1000, c.distance, c.offset, c.reverse, c.setHeight));
        expectNear(matrixOf(*frame).pos, c.position);
        expectNear(matrixOf(*frame).at, c.at);
        EXPECT_NEAR(matrixOf(*frame).right.y, 0, 1e-6);
        expectNear(frame->ltm().pos, c.position);  // the world matrix follows
    }
}

TEST(PositionFrameOnSpline, CircleHeadsAlongTheLoopAndOffsetsOutward) {
    const auto spline = circleSpline(300);
    const float length = spline->length();
    struct Case {
        const char* name;
        float distance, offset;
        bool reverse;
        float radiusChange;
    };
    // Counter-clockwise seen from above, the right axis (up x at) points away from the centre.
    const Case cases[] = {
        {"on the loop", 100, 0, false, 0},
        {"offset outward", 400, 3, false, 3},
        {"reversed offset inward", 400, 3, true, -3},
        {"a lap and a half on", length * 1.5f, 0, false, 0},
        {"in the last five feet", length - 2, 2, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = frameAt({0, 0, 0});
        ASSERT_TRUE(PositionFrameOnSpline(frame.get(), spline.get(), length, c.distance, 0, c.reverse, false));
        // Copied before the second call moves the same frame; this is the place without the
        // offset.
        const V3d onLoop = matrixOf(*frame).pos;
        ASSERT_TRUE(PositionFrameOnSpline(frame.get(), spline.get(), length, c.distance, c.offset, c.reverse, false));
        const Matrix& m = matrixOf(*frame);
        // Comparing two radii at the same distance cancels any departure of the spline from a true
        // circle.
        EXPECT_NEAR(horizontalRadius(m.pos) - horizontalRadius(onLoop), c.radiusChange, 0.01);
        EXPECT_NEAR(dot(m.at, scene::normalized(onLoop)), 0, 0.02) << "heads along the loop, not across it";
        // The y of the cross product is z * at.x - x * at.z. At (300, 0, 0) with heading (0, 0, 1)
        // it is -300, the radius with a minus sign; a reversed heading flips the sign, which the
        // factor -1 undoes.
        EXPECT_NEAR(cross(onLoop, m.at).y * (c.reverse ? -1 : 1), -horizontalRadius(onLoop), 0.5)
            << "turns counter-clockwise unless reversed";
        EXPECT_NEAR(m.right.y, 0, 1e-6);
    }
}

TEST(PositionFrameOnSpline, LastFiveFeetTakeTheSplinesOwnHeading) {
    // A climbing straight spline: the look-ahead keeps its slope, the spline's own
    // right axis with the frame's up gives a level heading instead.
    const auto spline = straightSpline(1000, 0, 0, 100);
    const float length = spline->length();
    auto frame = frameAt({0, 0, 0});
    ASSERT_TRUE(PositionFrameOnSpline(frame.get(), spline.get(), length, 500, 0, false, true));
    // A rise of 100 over a run of 1000 gives 100 / 1004.99 = 0.0995.
    EXPECT_NEAR(matrixOf(*frame).at.y, 0.0995, 0.002) << "the look-ahead climbs with the spline";
    auto nearEnd = frameAt({0, 0, 0});
    ASSERT_TRUE(PositionFrameOnSpline(nearEnd.get(), spline.get(), length, length - 3, 0, false, true));
    expectNear(matrixOf(*nearEnd).at, {1, 0, 0});
}

TEST(PositionFrameOnSpline, RefusesWhatItCannotPlace) {
    const auto spline = straightSpline(1000);
    auto frame = frameAt({1, 2, 3});
    const Matrix before = matrixOf(*frame);
    EXPECT_FALSE(PositionFrameOnSpline(nullptr, spline.get(), 1000, 10, 0, false, false));
    EXPECT_FALSE(PositionFrameOnSpline(frame.get(), nullptr, 1000, 10, 0, false, false));
    EXPECT_FALSE(PositionFrameOnSpline(frame.get(), spline.get(), 0, 10, 0, false, false));
    EXPECT_FALSE(PositionFrameOnSpline(frame.get(), spline.get(), 1000, INFINITY, 0, false, false));
    EXPECT_EQ(matrixOf(*frame), before);
    // A distance many thousand laps away costs no loop.
    ASSERT_TRUE(PositionFrameOnSpline(frame.get(), spline.get(), 1000, 3.0e9f + 250, 0, false, false));
}

TEST(FrameLookAt, LevelTurnPitchAndGivenUp) {
    const V3d target{0, 100, 100};  // 100 ft ahead and 100 ft up
    auto level = frameAt({0, 0, 0}, {1, 0, 0});
    FrameLookAt(level.get(), target, false);
    // The height of the target is dropped: (0, 100, 100) leaves the direction (0, 0, 1).
    expectNear(matrixOf(*level).at, {0, 0, 1});
    expectNear(matrixOf(*level).up, {0, 1, 0});

    auto pitched = frameAt({0, 0, 0}, {1, 0, 0});
    FrameLookAt(pitched.get(), target, true);
    expectNear(matrixOf(*pitched).at, scene::normalized(target));
    EXPECT_NEAR(matrixOf(*pitched).right.y, 0, 1e-5) << "pitched, not rolled";

    const V3d tilted = scene::normalized({0.2f, 1, 0});
    auto aboutUp = frameAt({0, 0, 0});
    FrameLookAt(aboutUp.get(), {100, 0, 0}, false, &tilted);
    // The given up axis is kept and the heading gives way: made perpendicular to it, the direction
    // (1, 0, 0) becomes about (0.98, -0.2, 0), hence the bound of 0.9 on x.
    expectNear(matrixOf(*aboutUp).up, tilted);
    EXPECT_NEAR(dot(matrixOf(*aboutUp).at, tilted), 0, 1e-5);
    EXPECT_GT(matrixOf(*aboutUp).at.x, 0.9f);

    auto straightUp = frameAt({0, 0, 0}, {1, 0, 0});
    FrameLookAt(straightUp.get(), {0, 50, 0}, false);
    expectNear(matrixOf(*straightUp).at, {1, 0, 0});  // no direction to turn to: the heading stays
}

TEST(PlaceFrameOnGround, FloorRampBankAndHole) {
    const auto world = floorAndRampWorld();
    const float n = std::sqrt(1 + kSlope * kSlope);
    struct Case {
        const char* name;
        V3d start;
        float heightOffset;
        bool tilt;
        float height;
        V3d up;
    };
    // The height 50 * kSlope is the rise over 50 ft of run. The normal leans against the climb:
    // toward -z on the ramp and toward -x on the bank. Dividing by n makes it a unit vector.
    const Case cases[] = {
        {"on the floor", {0, 10, -50}, 0, false, 0, {0, 1, 0}},
        {"held above the floor", {0, 10, -50}, 2, false, 2, {0, 1, 0}},
        {"from under the floor the 6-ft probe finds it", {0, -3, -50}, 0, false, 0, {0, 1, 0}},
        {"from far above the 10000-ft probe finds it", {0, 5000, -50}, 0, false, 0, {0, 1, 0}},
        {"the ramp pitches the frame", {0, 40, 50}, 0, false, 50 * kSlope, {0, 1 / n, -kSlope / n}},
        {"the bank rolls it only with tilt", {250, 40, 0}, 0, true, 50 * kSlope, {-kSlope / n, 1 / n, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = frameAt(c.start);
        ASSERT_TRUE(PlaceFrameOnGround(frame.get(), world.get(), c.heightOffset, c.tilt));
        const Matrix& m = matrixOf(*frame);
        expectNear(m.pos, {c.start.x, c.height, c.start.z});
        expectNear(m.up, c.up);
        EXPECT_NEAR(dot(m.at, m.up), 0, 1e-5);
    }

    auto level = frameAt({250, 40, 0});
    ASSERT_TRUE(PlaceFrameOnGround(level.get(), world.get(), 0, false));
    EXPECT_NEAR(matrixOf(*level).right.y, 0, 1e-5) << "without tilt the bank does not roll the frame";
    EXPECT_GT(matrixOf(*level).up.y, 0.99f);

    auto overHole = frameAt({1000, 10, 0}, {1, 0.3f, 1});  // not level, so a levelling would show
    const Matrix before = matrixOf(*overHole);
    EXPECT_FALSE(PlaceFrameOnGround(overHole.get(), world.get(), 0, true));
    EXPECT_EQ(matrixOf(*overHole), before);
}

TEST(FrameAxes, TranslateAndRotateAboutTheFramesOwnAxes) {
    auto frame = frameAt({10, 0, 0}, {1, 0, 0});  // heading +x: right is -z
    // The steps go from (10, 0, 0) to (15, 0, 0) and then, right being -z, to (15, 0, -2).
    TranslateFrameAlongAxis(frame.get(), 5, kAxisAt);
    TranslateFrameAlongAxis(frame.get(), 2, kAxisRight);
    TranslateFrameAlongAxis(frame.get(), 9, 3);  // not an axis: nothing
    expectNear(matrixOf(*frame).pos, {15, 0, -2});

    // Pitching about its own right axis turns the heading up or down, whichever way
    // the frame faces, and leaves it where it stands; 450 degrees is a quarter turn.
    RotateFrameAboutOwnAxis(frame.get(), 450, kAxisRight);
    const Matrix& m = matrixOf(*frame);
    // Either sign passes, so the test does not fix which way a positive angle pitches.
    EXPECT_NEAR(std::fabs(m.at.y), 1, 1e-5);
    expectNear(m.right, {0, 0, -1});
    expectNear(m.pos, {15, 0, -2});

    auto spun = frameAt({0, 0, 0});
    RotateFrameAboutOwnAxis(spun.get(), 90, kAxisUp);
    EXPECT_NEAR(std::fabs(matrixOf(*spun).at.x), 1, 1e-5);
    // An unknown axis and a null frame are ignored. Had the second call turned the frame by
    // another 90 degrees, at.x would be near 0 instead of 1.
    RotateFrameAboutOwnAxis(spun.get(), 90, 7);
    RotateFrameAboutOwnAxis(nullptr, 90, kAxisUp);
    EXPECT_NEAR(std::fabs(matrixOf(*spun).at.x), 1, 1e-5);
}

TEST(FrameDistances, SelectorsAndDistanceFromTheHeading) {
    auto frame = frameAt({1, 2, 3});
    const V3d q{2, 4, 6};  // differences 1, 2, 3
    // Selectors 0 to 2 take one axis, 3 to 5 take pairs (1 + 4, 1 + 9, 4 + 9) and 6 takes all
    // three axes, 1 + 4 + 9 = 14; 7 is no selector and gives 0.
    const float expected[] = {1, 4, 9, 5, 10, 13, 14, 0};
    for (int selector = 0; selector < 8; ++selector)
        EXPECT_FLOAT_EQ(FrameDistanceSquared(frame.get(), q, selector), expected[selector]) << selector;
    const auto clump = clumpOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    clump->frame()->matrix().pos = {1, 2, 3};
    EXPECT_FLOAT_EQ(FrameDistanceSquared(clump.get(), q, 6), 14);
    // The atomic is measured from the clump's place too: 1 + 9 from (1, 2, 3), not 4 + 36 from the
    // origin.
    EXPECT_FLOAT_EQ(FrameDistanceSquared(clump->atomics().front().get(), q, 4), 10);
    EXPECT_EQ(FrameDistanceSquared(static_cast<const Frame*>(nullptr), q, 6), 0);

    auto heading = frameAt({0, 0, 0});  // along +z
    // The distance is measured to the endless line through the heading, so the z part drops out: 3
    // * 3 = 9 and, behind the frame, 4 * 4 = 16.
    EXPECT_NEAR(FrameAxisDistanceSquared(heading.get(), {3, 0, 10}), 9, 1e-3);
    EXPECT_NEAR(FrameAxisDistanceSquared(heading.get(), {0, 4, -10}), 16, 1e-3);
    EXPECT_EQ(FrameAxisDistanceSquared(heading.get(), {0, 0, 50}), 0) << "straight ahead";
    EXPECT_EQ(FrameAxisDistanceSquared(heading.get(), {0, 0, -5}), 0) << "straight behind";
    EXPECT_EQ(FrameAxisDistanceSquared(heading.get(), {0, 0, 0}), 0) << "on the frame";
}

}  // namespace
}  // namespace mv2::world::testing
