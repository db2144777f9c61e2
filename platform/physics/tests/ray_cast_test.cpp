/*
 * Casts rays through worlds of boxes and a two-triangle terrain and checks which body is found, at
 * what fraction of the ray and with what normal. Two filters are used: NearestBodyWithMass, and a
 * lambda that takes bodies without mass too.
 */
#include <functional>

#include <gtest/gtest.h>

#include "platform/physics/terrain_mesh.h"
#include "platform/physics/world.h"

namespace mv2::physics {
namespace {

Body* box(World& world, Vec3 at, float mass) {
    Body* body = world.createBody(Shape::box(2, 2, 2), Matrix::translation(at));
    if (mass > 0) body->setMassMatrix(mass, 1, 1, 1);
    return body;
}

TEST(PhysicsRayCast, FilterPicksTheNearestBodyWithMass) {
    World world;
    Body* far = box(world, {0, 0, 60}, 5);
    Body* near = box(world, {0, 0, 30}, 5);
    box(world, {0, 0, 90}, 0);  // static, behind both
    NearestBodyWithMass nearest;
    // The result is read from nearest afterwards, so the cast has to work on this object and not
    // on a copy.
    world.rayCast({0, 0, 0}, {0, 0, 100}, std::ref(nearest));
    ASSERT_EQ(nearest.body, near);
    // The near box is 2 deep around z = 30, so its front face lies at 29 of the ray's 100.
    EXPECT_NEAR(nearest.fraction, 0.29f, 1e-3);
    EXPECT_NEAR(nearest.normal.z, -1, 1e-3);
    (void)far;
}

TEST(PhysicsRayCast, StaticBodiesAndMissesGiveNothing) {
    World world;
    box(world, {0, 0, 30}, 0);
    box(world, {10, 0, 30}, 5);  // off the ray
    NearestBodyWithMass nearest;
    world.rayCast({0, 0, 0}, {0, 0, 100}, std::ref(nearest));
    EXPECT_EQ(nearest.body, nullptr);
    // Still the starting value; being above 1, it marks a miss.
    EXPECT_FLOAT_EQ(nearest.fraction, 1.1f);
}

TEST(PhysicsRayCast, FrozenBodiesAndTerrainAreHit) {
    World world;
    TerrainMesh::Builder builder;
    builder.addTriangle({-10, 0, -10}, {-10, 0, 10}, {10, 0, 10});
    builder.addTriangle({-10, 0, -10}, {10, 0, 10}, {10, 0, -10});
    Body* ground = world.createBody(builder.build());
    Body* frozen = box(world, {30, 5, 0}, 3);
    world.freezeBody(*frozen);

    Body* hit = nullptr;
    float at = 2;
    Vec3 normal;
    auto nearestAny = [&](Body& b, Vec3 n, float f) {
        if (f < at) hit = &b, at = f, normal = n;
        return f;
    };
    world.rayCast({2, 10, 3}, {2, -10, 3}, nearestAny);
    EXPECT_EQ(hit, ground);
    EXPECT_NEAR(at, 0.5f, 1e-4);
    EXPECT_NEAR(std::fabs(normal.y), 1, 1e-4);

    hit = nullptr, at = 2;
    world.rayCast({30, 20, 0}, {30, 0, 0}, nearestAny);
    EXPECT_EQ(hit, frozen);
    // The box's top is at y = 6: 14 of the ray's 20 units down.
    EXPECT_NEAR(at, 0.7f, 1e-3);
}

}  // namespace
}  // namespace mv2::physics
