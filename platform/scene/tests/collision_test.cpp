#include "platform/scene/collision.h"

#include "platform/scene/tests/scene_expect.h"
#include "platform/scene/tests/scene_fixtures.h"

#include <gtest/gtest.h>

namespace mv2::scene {
namespace {
using testing::expectNear;
using testing::quadSector;
using testing::rampWorld;

TEST(CollisionTest, VerticalLineOnARampGivesTheExactFractionAndNormal) {
    auto world = rampWorld();
    // Half-way up the ramp the surface stands at 2.5 ft: 97.5 ft down a 200 ft line.
    const LineHits hits = collectLineHits(*world, {{3, 100, 5}, {3, -100, 5}});
    ASSERT_EQ(hits.count, 1);
    EXPECT_FLOAT_EQ(hits.nearestFraction, 0.4875f);
    expectNear(hits.nearestNormal, normalized({0, 10, -5}), 1e-6f);
    EXPECT_EQ(hits.nearestIndex, 0);

    // Lines hit faces from below too; a line that stops short finds nothing.
    EXPECT_EQ(collectLineHits(*world, {{3, -100, 5}, {3, 100, 5}}).count, 1);
    const LineHits none = collectLineHits(*world, {{3, 100, 5}, {3, 10, 5}});
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.nearestFraction, LineHits::kNone);
}

TEST(CollisionTest, LineHitsStopAtEightAndKeepTheNearestOfThose) {
    auto world = World::create();
    world->materials = {Material::create()};
    for (int i = 0; i < 12; ++i) {
        const float y = 100.0f - i;  // walk order runs from the far end of the line
        world->addSector(quadSector({0, y, 0}, {10, y, 0}, {0, y, 10}, {10, y, 10}));
    }
    const LineHits hits = collectLineHits(*world, {{3, 0, 5}, {3, 200, 5}});
    EXPECT_EQ(hits.count, LineHits::kCapacity);
    // The nearest of the eight visited (y = 93), not the nearer faces beyond them.
    EXPECT_FLOAT_EQ(hits.nearestFraction, 93.0f / 200.0f);
    EXPECT_EQ(hits.nearestIndex, 7);
}

TEST(CollisionTest, SphereWalkGivesTheSignedPlaneDistanceOverTheRadius) {
    auto world = rampWorld();
    std::vector<float> distances;
    std::vector<int> sectors;
    forAllIntersections(*world, Sphere{{5, 6, 15}, 2}, [&](const CollisionTriangle& t, WorldSector& s, float d) {
        expectNear(t.normal, {0, 1, 0});
        distances.push_back(d);
        sectors.push_back(s.index);
        return true;
    });
    ASSERT_EQ(distances.size(), 2u);  // both triangles of the floor under the centre's reach
    EXPECT_FLOAT_EQ(distances[0], 0.5f);
    EXPECT_EQ(sectors[0], 1);
    // A centre sunk below the floor reports a negative distance.
    float sunk = 0;
    forAllIntersections(*world, Sphere{{5, 4.5f, 15}, 1}, [&](const CollisionTriangle&, WorldSector&, float d) {
        sunk = d;
        return false;
    });
    EXPECT_FLOAT_EQ(sunk, -0.5f);
    int far = 0;
    forAllIntersections(*world, Sphere{{5, 9, 15}, 2}, [&](auto&, auto&, float) { return ++far, true; });
    EXPECT_EQ(far, 0);
}

TEST(CollisionTest, BoxGatherFindsTrianglesThatReallyCrossIt) {
    auto world = rampWorld();
    int hits = 0;
    forAllIntersections(*world, BBox{{4, 4, 14}, {6, 6, 16}}, [&](const CollisionTriangle&, WorldSector& s, float d) {
        EXPECT_EQ(s.index, 1);
        EXPECT_EQ(d, 0);
        return ++hits, true;
    });
    EXPECT_GE(hits, 1);
    // Inside the ramp's bounding box but above its surface: no triangle is gathered.
    hits = 0;
    forAllIntersections(*world, BBox{{1, 4, 1}, {2, 4.5f, 2}}, [&](auto&, auto&, float) { return ++hits, true; });
    EXPECT_EQ(hits, 0);
}

TEST(CollisionTest, SectorsWithoutCollisionDataAreNotWalked) {
    auto world = rampWorld();
    const_cast<WorldSector&>(*world->sectors()[0]).collision = false;
    EXPECT_EQ(collectLineHits(*world, {{3, 100, 5}, {3, -100, 5}}).count, 0);
    EXPECT_EQ(collectLineHits(*world, {{3, 100, 15}, {3, -100, 15}}).count, 1);
}

TEST(CollisionTest, ASectorRebuiltAfterItsVerticesMovedIsQueriedWhereItNowStands) {
    auto world = rampWorld();
    auto& floor = const_cast<WorldSector&>(*world->sectors()[1]);
    EXPECT_FLOAT_EQ(collectLineHits(*world, {{5, 100, 15}, {5, -100, 15}}).nearestFraction, 95.0f / 200);
    for (V3d& v : floor.vertices) v.y += 20;
    floor.buildCollision();
    EXPECT_FLOAT_EQ(collectLineHits(*world, {{5, 100, 15}, {5, -100, 15}}).nearestFraction, 75.0f / 200);
    EXPECT_FLOAT_EQ(floor.boundingBox.sup.y, 25);
}

TEST(CollisionTest, LineAgainstTrianglesAndSpheres) {
    const V3d a{0, 0, 0}, b{4, 0, 0}, c{0, 0, 4};
    EXPECT_FLOAT_EQ(*intersectLineTriangle({1, 2, 1}, {0, -4, 0}, a, b, c), 0.5f);
    EXPECT_FLOAT_EQ(*intersectLineTriangle({1, -2, 1}, {0, 4, 0}, a, b, c), 0.5f);  // from behind
    EXPECT_FALSE(intersectLineTriangle({3, 2, 3}, {0, -4, 0}, a, b, c));            // beside it
    EXPECT_FALSE(intersectLineTriangle({1, 2, 1}, {0, -1, 0}, a, b, c));            // stops short
    EXPECT_FALSE(intersectLineTriangle({1, 2, 1}, {0, -4, 0}, a, b, b));            // degenerate
    const Sphere sphere{{0, 0, 10}, 2};
    EXPECT_FLOAT_EQ(*intersectLineSphere({0, 0, 0}, {0, 0, 20}, sphere), 0.4f);
    EXPECT_EQ(*intersectLineSphere({0, 0, 9}, {0, 0, 20}, sphere), 0);
    EXPECT_FALSE(intersectLineSphere({3, 0, 0}, {0, 0, 20}, sphere));
    EXPECT_FALSE(intersectLineSphere({0, 0, 0}, {0, 0, 5}, sphere));
    // The whole line: a prop's test takes the sphere reached 1.4 lengths on, not 1.6.
    EXPECT_FLOAT_EQ(*lineSphereParameter({0, 0, 1}, {0, 0, 5}, sphere), 1.4f);
    EXPECT_FLOAT_EQ(*lineSphereParameter({0, 0, 0}, {0, 0, 5}, sphere), 1.6f);
    EXPECT_FLOAT_EQ(*lineSphereParameter({0, 0, 9}, {0, 0, 20}, sphere), -0.05f);  // entered behind the start
    EXPECT_FALSE(lineSphereParameter({3, 0, 0}, {0, 0, 20}, sphere));
    EXPECT_FALSE(lineSphereParameter({0, 0, 0}, {0, 0, 0}, sphere));
}

TEST(CollisionTest, LineAgainstTheBoundingSpheresOfTheWorldsAtomics) {
    auto world = rampWorld();
    auto clump = testing::twoAtomicClump();
    clump->frame()->translate({0, 0, 50}, CombineOp::Replace);
    world->addClump(*clump);
    std::vector<std::pair<const Atomic*, float>> met;
    forAllAtomicIntersections(*world, {{0, 1, 0}, {0, 1, 100}}, [&](Atomic& a, float t) {
        met.emplace_back(&a, t);
        return true;
    });
    ASSERT_EQ(met.size(), 1u);  // the first part, at x 0; the second stands at x 5
    EXPECT_EQ(met[0].first, clump->atomics()[0].get());
    const Sphere s = clump->atomics()[0]->worldBoundingSphere();
    EXPECT_NEAR(met[0].second, (s.center.z - std::sqrt(s.radius * s.radius - s.center.x * s.center.x)) / 100, 1e-4);
    clump.reset();  // a destroyed clump leaves the world
    EXPECT_TRUE(world->clumps().empty());
}

}  // namespace
}  // namespace mv2::scene
