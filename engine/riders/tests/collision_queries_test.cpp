/*
 * These tests check how line, sphere, capsule and body queries fill a `CollisionHits` record: how
 * many hits are kept, which is nearest, and what is reset between calls. A scripted world hands
 * out chosen distances in a chosen order to test the collecting alone, while real meshes and
 * physics bodies test the geometry. Records are often reused from one query to the next on
 * purpose, so that anything left over from the earlier call would show.
 */
#include "engine/riders/collision_queries.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "engine/riders/course_mesh_world.h"
#include "platform/physics/world.h"

namespace mv2::riders {
namespace {

using physics::TerrainMesh;

// A world that hands out given triangles and distances in a given order, so the
// collecting step can be watched on its own.
class ScriptedWorld : public CollisionWorld {
public:
    // One triangle the world will report, with the distance it claims for it; no geometry is
    // worked out.
    struct Entry {
        CollisionTriangle triangle;
        float distance;
    };
    std::vector<Entry> entries;
    // Counts the triangles offered to the callback, including one it turns down. It is mutable
    // because the queries are const.
    mutable int visited = 0;

    void add(float distance, V3d normal = {0, 1, 0}) {
        CollisionTriangle t;
        t.normal = normal;
        // The index is the triangle's place in the list, so a hit can be traced back to the call
        // that added it.
        t.index = static_cast<int>(entries.size());
        entries.push_back({t, distance});
    }
    void forAllLineIntersections(const Line& line, CollisionCallback cb, void* data) const override {
        Intersection q;
        // The line itself plays no part in which entries are reported; it is only passed on to the
        // callback.
        q.line = line;
        walk(q, cb, data);
    }
    void forAllSphereIntersections(const Sphere& sphere, CollisionCallback cb, void* data) const override {
        Intersection q;
        q.type = Intersection::Type::Sphere;
        q.sphere = sphere;
        walk(q, cb, data);
    }

private:
    void walk(const Intersection& q, CollisionCallback cb, void* data) const {
        for (const Entry& e : entries) {
            ++visited;
            // A null return from the callback ends the walk, which is how the collector says it
            // wants no more.
            if (!cb(q, this, &e.triangle, e.distance, data)) return;
        }
    }
};

std::shared_ptr<TerrainMesh> meshOf(const std::vector<std::array<V3d, 3>>& triangles) {
    TerrainMesh::Builder builder;
    for (const auto& t : triangles) builder.addTriangle(t[0], t[1], t[2]);
    return builder.build();
}

// Flat ground at height y, wound so its normal points up.
std::array<V3d, 3> groundTriangle(float y, float size = 100) {
    // The edges from the first corner are (0, 0, 2s) and (2s, 0, s). Their cross product is (0,
    // 4s², 0), which points up.
    return {V3d{-size, y, -size}, V3d{-size, y, size}, V3d{size, y, 0}};
}

TEST(CollisionQueries, LineKeepsEightHitsAndTheNearestOfThem) {
    ScriptedWorld world;
    // The first eight fill the record, and 0.1 and 0.05 come too late. The nearest is thus the
    // nearest of those kept, 0.4, and not the nearest of all.
    for (float d : {0.9f, 0.7f, 0.8f, 0.4f, 0.6f, 0.4f, 0.5f, 0.95f, 0.1f, 0.05f}) world.add(d);
    CollisionHits hits;
    IntersectLineWithWorld({{0, 10, 0}, {0, -10, 0}}, hits, &world);
    EXPECT_EQ(hits.count, 8);
    EXPECT_EQ(hits.capacity, 8);
    EXPECT_FLOAT_EQ(hits.nearestDistance, 0.4f);
    EXPECT_EQ(hits.nearestIndex, 3);  // the earlier of the two at 0.4
    EXPECT_EQ(world.visited, 9);      // the walk stopped at the first triangle it had no room for
    EXPECT_EQ(hits.sectors[0], &world);
    EXPECT_FLOAT_EQ(hits.distances[7], 0.95f);
}

TEST(CollisionQueries, LineFractionsOnRealGround) {
    CourseMeshWorld world(meshOf({groundTriangle(0)}));
    CollisionHits hits;
    IntersectLineWithWorld({{1, 10, 2}, {1, -10, 2}}, hits, &world);
    ASSERT_EQ(hits.count, 1);
    // For a line the distance is a fraction of its length: the ground lies 10 ft down a 20 ft
    // line. The contact point below uses that fraction as if it were feet, 10 - 0.5 = 9.5, so it
    // is not the point on the ground.
    EXPECT_FLOAT_EQ(hits.nearestDistance, 0.5f);
    EXPECT_EQ(hits.nearestNormal, (V3d{0, 1, 0}));
    EXPECT_EQ(hits.triangles[0].index, 0);
    EXPECT_EQ(*hits.triangles[0].vertices[1], (V3d{-100, 0, 100}));
    // The start moved against the normal by the distance value.
    EXPECT_EQ(hits.contactPoints[0], (V3d{1, 9.5f, 2}));

    // Both ends belong to the line: starting on the ground gives 0 and ending on it gives 1.
    IntersectLineWithWorld({{1, 0, 2}, {1, -10, 2}}, hits, &world);
    EXPECT_FLOAT_EQ(hits.nearestDistance, 0);
    IntersectLineWithWorld({{1, 10, 2}, {1, 0, 2}}, hits, &world);
    EXPECT_FLOAT_EQ(hits.nearestDistance, 1);
    // Seen from below the face is hit too.
    IntersectLineWithWorld({{1, -10, 2}, {1, 10, 2}}, hits, &world);
    EXPECT_EQ(hits.count, 1);
}

TEST(CollisionQueries, NothingFoundResetsTheRecord) {
    CourseMeshWorld world(meshOf({groundTriangle(0)}));
    CollisionHits hits;
    // Leftovers are planted by hand. An empty result must clear the count and the capsule mode and
    // put the nearest distance back to 100, the value for nothing found.
    hits.count = 5;
    hits.nearestDistance = 0.3f;
    hits.capsuleMode = 1;
    IntersectLineWithWorld({{1, 10, 2}, {1, 5, 2}}, hits, &world);
    EXPECT_EQ(hits.count, 0);
    EXPECT_FLOAT_EQ(hits.nearestDistance, 100);
    EXPECT_EQ(hits.capsuleMode, 0);
    // The line crosses the ground's height, but far outside the triangle, which ends at 100.
    IntersectLineWithWorld({{500, 10, 2}, {500, -10, 2}}, hits, &world);
    EXPECT_EQ(hits.count, 0);
    IntersectSphereWithWorld({{0, 10, 0}, 1}, hits, nullptr);
    EXPECT_EQ(hits.count, 0);
}

TEST(CollisionQueries, LineThroughManyLayersStoresEight) {
    std::vector<std::array<V3d, 3>> layers;
    // The line crosses all twelve layers, but which eight are kept depends on the order the mesh
    // reports them. The test therefore works out the nearest from the stored distances and expects
    // no fixed value.
    for (int i = 0; i < 12; ++i) layers.push_back(groundTriangle(float(i)));
    CourseMeshWorld world(meshOf(layers));
    CollisionHits hits;
    IntersectLineWithWorld({{0, 20, 0}, {0, -1, 0}}, hits, &world);
    ASSERT_EQ(hits.count, 8);
    float nearest = 100;
    for (int i = 0; i < hits.count; ++i) nearest = std::min(nearest, hits.distances[i]);
    EXPECT_FLOAT_EQ(hits.nearestDistance, nearest);
    EXPECT_FLOAT_EQ(hits.distances[hits.nearestIndex], nearest);
}

TEST(CollisionQueries, SphereDistanceIsThePlaneDistanceOverTheRadius) {
    TerrainMesh::Builder builder;
    builder.addTriangle(groundTriangle(0)[0], groundTriangle(0)[1], groundTriangle(0)[2]);
    // Starts a second part of the mesh, so that the two triangles belong to different sectors and
    // a hit can be checked for naming the right one.
    builder.beginPart();
    builder.addTriangle({200, 0, -10}, {200, 0, 10}, {220, 0, 0});
    CourseMeshWorld world(builder.build());
    CollisionHits hits;
    IntersectSphereWithWorld({{3, 1, 4}, 2}, hits, &world);
    ASSERT_EQ(hits.count, 1);
    // The centre is 1 ft above the plane and the radius is 2, so the distance is 0.5. A centre 1
    // ft below gives -0.5, so the sign tells the side, and 2.5 ft above is out of reach.
    EXPECT_FLOAT_EQ(hits.nearestDistance, 0.5f);
    EXPECT_EQ(hits.contactPoints[0], (V3d{3, 0.5f, 4}));
    EXPECT_EQ(hits.sectors[0], world.sectorOf(0));
    IntersectSphereWithWorld({{205, -1, 0}, 2}, hits, &world);
    ASSERT_EQ(hits.count, 1);
    EXPECT_FLOAT_EQ(hits.nearestDistance, -0.5f);
    EXPECT_EQ(hits.sectors[0], world.sectorOf(1));
    IntersectSphereWithWorld({{3, 2.5f, 4}, 2}, hits, &world);
    EXPECT_EQ(hits.count, 0);
}

TEST(CollisionQueries, CapsuleKeepsOnlyFacesWithinItsReach) {
    // Capsule along x from -5 to 5 at height 1, found by a sphere of radius 6 about
    // its middle. reach = sqrt(|1 - m²|) × 6 + m × 10 × 0.5, m = |normal · axis|.
    const Line axis{{-5, 1, 0}, {5, 1, 0}};
    const Sphere enclosing{{0, 1, 0}, 6};
    struct Case {
        const char* what;
        std::array<V3d, 3> face;
        bool kept;
    };
    // The last face is only 1 ft above the axis and its corners lie 1 ft along it, well within a
    // reach of 6. Its downward normal alone rules it out.
    const std::vector<Case> cases = {
        // ground (m = 0, reach 6): its first corner 5.5 ft along the axis is in, 6.5 ft out
        {"ground within reach", {V3d{5.5f, 0, -1}, V3d{4, 0, 1}, V3d{5.5f, 0, 1}}, true},
        {"ground beyond reach", {V3d{6.5f, 0, -1}, V3d{4, 0, 1}, V3d{6.5f, 0, 1}}, false},
        // wall square to the axis (m = 1, reach 5)
        {"wall within reach", {V3d{4.5f, -3, -3}, V3d{4.5f, 3, 0}, V3d{4.5f, -3, 3}}, true},
        {"wall beyond reach", {V3d{5.5f, -3, -3}, V3d{5.5f, 3, 0}, V3d{5.5f, -3, 3}}, false},
        // ceiling close above, looking down
        {"face looking down", {V3d{-1, 2, -1}, V3d{1, 2, 0}, V3d{-1, 2, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CourseMeshWorld world(meshOf({c.face}));
        CollisionHits hits;
        IntersectSphereWithWorld(enclosing, hits, &world);
        ASSERT_EQ(hits.count, 1);  // the sphere alone finds every one of them
        IntersectCapsuleWithWorld(enclosing, axis, hits, &world);
        EXPECT_EQ(hits.capsuleMode, 1);
        EXPECT_EQ(hits.capsuleSegment.end, axis.end);
        EXPECT_EQ(hits.count, c.kept ? 1 : 0);
    }
}

// Twenty feet on a plate, standing on a slab: far more than 14 contact points.
struct TouchingBodies {
    // The world owns both bodies; the two pointers are only good while it lives.
    physics::World world;
    physics::Body* plate = nullptr;
    physics::Body* slab = nullptr;
    TouchingBodies() {
        std::vector<std::shared_ptr<const physics::Shape>> feet;
        for (int i = 0; i < 20; ++i)
            feet.push_back(
                physics::Shape::box(0.2f, 0.2f, 0.2f, physics::Matrix::translation({float(i % 5), 0, float(i / 5)})));
        // The feet stand in a grid of five by four, each 0.2 ft high about its centre. At a height
        // of 0.09 their undersides are at -0.01, just inside the slab, whose top is at -0.5 + 0.5
        // = 0.
        plate = world.createBody(physics::Shape::compound(feet), physics::Matrix::translation({-2, 0.09f, -2}));
        slab = world.createBody(physics::Shape::box(10, 1, 10), physics::Matrix::translation({0, -0.5f, 0}));
    }
};

TEST(CollisionQueries, BodiesTouchingInTwentyPointsReportFourteen) {
    TouchingBodies t;
    CollisionHits hits;
    CollideBodies(t.world, t.plate, t.slab, hits);
    // Twenty feet touch the slab, but the record takes no more than 14 contacts from this query.
    EXPECT_EQ(hits.count, 14);
    for (int i = 0; i < hits.count; ++i) EXPECT_NEAR(hits.contactPoints[i].y, 0, 0.02f);
}

TEST(CollisionQueries, PhysicsQueriesLeaveNoStaleCount) {
    TouchingBodies t;
    CollisionHits hits;
    CollideBodies(t.world, t.plate, t.slab, hits);
    ASSERT_EQ(hits.count, 14);
    // Lifted 3 ft, the plate no longer touches the slab. The same record is passed again, so the
    // 14 from before must be cleared even though nothing is found.
    t.plate->setMatrix(physics::Matrix::translation({-2, 3, -2}));
    CollideBodies(t.world, t.plate, t.slab, hits);
    EXPECT_EQ(hits.count, 0);
    // Planted so that the call with a missing body has something to clear.
    hits.count = 3;
    CollideBodies(t.world, t.plate, nullptr, hits);
    EXPECT_EQ(hits.count, 0);
}

TEST(CollisionQueries, BodyAgainstTerrainGivesTheDeepestNormal) {
    auto ground = meshOf({groundTriangle(0)});
    physics::World world;
    physics::Body* ball = world.createBody(physics::Shape::sphere(4, 4, 4), physics::Matrix::translation({0, 3, 0}));
    CollisionHits hits;
    // Not a unit vector, so a normal left unwritten by the query could not pass for the expected
    // one.
    hits.nearestNormal = {9, 9, 9};
    CollideBodyWithTerrain(world, ball, ground.get(), hits);
    ASSERT_GT(hits.count, 0);
    EXPECT_NEAR(hits.nearestNormal.y, 1, 1e-3);
    EXPECT_NEAR(hits.contactPoints[0].y, 0, 0.01f);

    // With a radius of 4 the ball is 1 ft deep in the ground at height 3 and 1 ft clear of it at
    // height 5.
    ball->setMatrix(physics::Matrix::translation({0, 5, 0}));
    CollideBodyWithTerrain(world, ball, ground.get(), hits);
    EXPECT_EQ(hits.count, 0);
    // Back to where it touched before, so the count of 0 that follows comes from the missing
    // terrain and not from the ball's place.
    ball->setMatrix(physics::Matrix::translation({0, 3, 0}));
    CollideBodyWithTerrain(world, ball, nullptr, hits);  // no terrain collision kept
    EXPECT_EQ(hits.count, 0);
}

}  // namespace
}  // namespace mv2::riders
