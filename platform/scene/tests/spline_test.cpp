/*
 * Checks splines built from control points: their length, the positions and headings along them,
 * and their file form. Straight lines and circles are used because the right answers can be worked
 * out by hand. A place on the path is given as a fraction, which SplinePath::Smooth measures by
 * distance and SplinePath::NiceEnds by segment. An open spline refuses fractions outside 0 to 1,
 * while a closed one wraps them.
 */
#include "platform/scene/spline.h"

#include "platform/scene/chunk.h"
#include "platform/scene/tests/scene_expect.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv2::scene {
namespace {
using testing::expectNear;

// The points start at (radius, 0, 0) and turn from x toward z. The last one does not repeat the
// first, since a closed spline joins its ends itself; four points of radius 100 give x 100, z 100,
// x -100 and z -100.
std::vector<V3d> circle(int n, float radius) {
    std::vector<V3d> points;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * i / n;
        points.push_back({radius * std::cos(a), 0, radius * std::sin(a)});
    }
    return points;
}

TEST(SplineTest, NeedsTwoPoints) {
    const V3d one[] = {{0, 0, 0}};
    EXPECT_FALSE(Spline::create(SplineType::Open, one));
    // No points at all are refused in the same way as a single one.
    EXPECT_FALSE(Spline::create(SplineType::Open, {}));
}

TEST(SplineTest, StraightOpenSplineRunsEndToEndAtEvenSpeed) {
    // Uneven control-point spacing: the smooth path still measures by distance.
    const V3d points[] = {{0, 0, 0}, {10, 0, 0}, {15, 0, 0}, {100, 0, 0}};
    const auto spline = Spline::create(SplineType::Open, points);
    ASSERT_TRUE(spline);
    EXPECT_NEAR(spline->length(), 100, 0.01);
    expectNear(*spline->findPosition(SplinePath::Smooth, 0), {0, 0, 0});
    expectNear(*spline->findPosition(SplinePath::Smooth, 1), {100, 0, 0}, 1e-3f);
    // Half of the length is x = 50, although three of the four control points lie at 15 or below.
    expectNear(*spline->findPosition(SplinePath::Smooth, 0.5f), {50, 0, 0}, 0.05f);
    EXPECT_FALSE(spline->findPosition(SplinePath::Smooth, 1.1f));
    EXPECT_FALSE(spline->findPosition(SplinePath::Smooth, -0.1f));
    // NaN fails every ordered comparison, so a range check has to be written in a way that turns
    // it down.
    EXPECT_FALSE(spline->findPosition(SplinePath::Smooth, NAN));

    // Heading along +x, up stays vertical, right is up x at.
    const auto m = spline->findMatrix(SplinePath::Smooth, 0.3f, {0, 1, 0});
    ASSERT_TRUE(m);
    expectNear(m->at, {1, 0, 0});
    expectNear(m->up, {0, 1, 0});
    // (0, 1, 0) x (1, 0, 0) gives (0, 0, -1).
    expectNear(m->right, {0, 0, -1});
    expectNear(m->pos, {30, 0, 0}, 0.05f);
}

TEST(SplineTest, MatrixKeepsTheSlopeAndAGivenUpVector) {
    const V3d points[] = {{0, 0, 0}, {0, 10, 100}, {0, 20, 200}};
    const auto spline = Spline::create(SplineType::Open, points);
    const auto m = spline->findMatrix(SplinePath::Smooth, 0.5f, {0, 1, 0});
    ASSERT_TRUE(m);
    // The path climbs 10 for each 100 forward, and the heading keeps that slope instead of being
    // flattened.
    expectNear(m->at, normalized({0, 1, 10}));
    expectNear(m->right, {1, 0, 0});
    // The up vector passed in only sets the roll. The resulting one is tilted to stand at right
    // angles to the heading, so its y is 10 / sqrt(101), about 0.995.
    expectNear(m->up, cross(m->at, m->right));
    EXPECT_GT(m->up.y, 0.99f);
}

TEST(SplineTest, ClosedSplineWrapsAndMeetsItself) {
    const auto spline = Spline::create(SplineType::Closed, circle(16, 100));
    ASSERT_TRUE(spline);
    expectNear(*spline->findPosition(SplinePath::Smooth, 0), *spline->findPosition(SplinePath::Smooth, 1), 1e-2f);
    // Whole turns are dropped: 1.25 is the same place as 0.25, and below, -0.25 the same as 0.75.
    expectNear(*spline->findPosition(SplinePath::Smooth, 1.25f), *spline->findPosition(SplinePath::Smooth, 0.25f),
               1e-2f);
    expectNear(*spline->findPosition(SplinePath::Smooth, -0.25f), *spline->findPosition(SplinePath::Smooth, 0.75f),
               1e-2f);
    // The loop's heading is continuous across the seam.
    const auto before = spline->findMatrix(SplinePath::Smooth, 0.9999f);
    const auto after = spline->findMatrix(SplinePath::Smooth, 0.0001f);
    expectNear(before->at, after->at, 1e-2f);
}

TEST(SplineTest, CircularSplineHeadsAlongTheTangentWithUpVertical) {
    const auto spline = Spline::create(SplineType::Closed, circle(32, 100));
    // A closed B-spline runs just inside its control points, close to a circle.
    EXPECT_NEAR(spline->length(), 2 * kPi * 100, 2 * kPi * 100 * 0.01);
    for (int k = 0; k < 8; ++k) {
        const float fraction = k / 8.0f;
        const auto m = spline->findMatrix(SplinePath::Smooth, fraction, {0, 1, 0});
        ASSERT_TRUE(m);
        const V3d radial = normalized({m->pos.x, 0, m->pos.z});
        EXPECT_NEAR(dot(m->at, radial), 0, 1e-2);       // tangent to the circle
        // At the start the radial is (1, 0, 0) and the heading (0, 0, 1), whose cross product has
        // y = -1. A path running the other way would give +1.
        EXPECT_NEAR(cross(radial, m->at).y, -1, 1e-2);  // the same turning sense all round
        expectNear(m->up, {0, 1, 0});
        EXPECT_NEAR(dot(m->right, m->at), 0, 1e-5);
        EXPECT_NEAR(length({m->pos.x, 0, m->pos.z}), 99.3f, 1.0f);
    }
    // The points run counter-clockwise seen from below (x toward z), so at a
    // quarter of the way the path heads along -x.
    expectNear(spline->findMatrix(SplinePath::Smooth, 0.25f)->at, {-1, 0, 0}, 2e-2f);
}

TEST(SplineTest, ControlPointsAreReadAndReplacedWithinBounds) {
    const V3d points[] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    auto spline = Spline::create(SplineType::Open, points);
    EXPECT_EQ(spline->numControlPoints(), 3);
    expectNear(*spline->controlPoint(2), {20, 0, 0});
    EXPECT_FALSE(spline->controlPoint(3));
    EXPECT_FALSE(spline->controlPoint(-1));
    EXPECT_TRUE(spline->setControlPoint(2, {40, 0, 0}));
    // Replacing the end point moves it from 20 to 40, and the length must follow at once, without
    // a stale value.
    EXPECT_NEAR(spline->length(), 40, 0.01);
    EXPECT_FALSE(spline->setControlPoint(3, {0, 0, 0}));
}

TEST(SplineTest, NiceEndsGivesEachSegmentAnEqualShare) {
    const V3d points[] = {{0, 0, 0}, {10, 0, 0}, {110, 0, 0}};
    const auto spline = Spline::create(SplineType::Open, points);
    // There are two segments, so 0.5 ends the first one, near x = 10. By distance, half of 110 is
    // 55, which is why the two kinds of path part here.
    const auto middle = spline->findPosition(SplinePath::NiceEnds, 0.5f);
    // Halfway through the parameter is the end of the first segment, near the middle point.
    EXPECT_LT(middle->x, 30);
    EXPECT_GT(spline->findPosition(SplinePath::Smooth, 0.5f)->x, 50);
}

TEST(SplineTest, FileRoundTripAndDamagedFilesRefused) {
    mv2::testing::TempDataRoot root;
    const auto path = (root.path() / "modified.spl").string();
    const auto written = Spline::create(SplineType::Closed, circle(5, 20));
    ASSERT_TRUE(written->writeFile(path));
    const auto read = Spline::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type(), SplineType::Closed);
    // The points must survive exactly, so no tolerance is used.
    EXPECT_EQ(read->controlPoints(), written->controlPoints());

    MemoryWriteStream bytes;
    ASSERT_TRUE(written->streamWrite(bytes));
    auto data = bytes.take();
    {
        // Cut inside the last point.
        std::vector<std::uint8_t> cut(data.begin(), data.end() - 5);
        MemoryReadStream in(cut);
        EXPECT_FALSE(Spline::streamRead(in));
    }
    {
        // A point count far beyond the chunk.
        auto forged = data;
        // The count is at byte 28 and little-endian. Setting its lowest and highest bytes turns 5
        // into 0x7F0000FF, which is still positive as a signed number, so a test for negative
        // counts would not catch it.
        forged[2 * kChunkHeaderSize + 4] = 0xFF;
        forged[2 * kChunkHeaderSize + 7] = 0x7F;
        MemoryReadStream in(forged);
        EXPECT_FALSE(Spline::streamRead(in));
    }
    EXPECT_FALSE(Spline::readFile((root.path() / "missing.spl").string()));
}

}  // namespace
}  // namespace mv2::scene
