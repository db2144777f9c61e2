/*
 * Checks the contacts a World reports between boxes, hulls, ellipsoids, compounds and terrain, and
 * that unusable shapes and triangles are refused. Most cases place two shapes a known distance
 * apart, so depth and normal can be worked out by hand, and several then move them apart and
 * expect nothing. Contacts go into an array the caller provides, whose size limits how many come
 * back. One test steps the world instead, to see the terrain's face callback at work.
 */
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/terrain_mesh.h"
#include "platform/physics/world.h"

namespace mv2::physics {
namespace {

// Flat ground from -size to size in x and z at height 0, wound counter-clockwise
// seen from above.
std::shared_ptr<TerrainMesh> flatGround(float size = 50) {
    // The order of the corners makes the faces look up: for the first triangle the cross product
    // of its edges is (0, 4 * size * size, 0).
    TerrainMesh::Builder builder;
    builder.addTriangle({-size, 0, -size}, {-size, 0, size}, {size, 0, size});
    builder.addTriangle({-size, 0, -size}, {size, 0, size}, {size, 0, -size});
    return builder.build();
}

TEST(PhysicsContacts, OverlappingBoxesTouchWithNormalPushingTheFirstOut) {
    World world;
    Body* lower = world.createBody(Shape::box(2, 2, 2), Matrix::translation({0, 0, 0}));
    // The lower box ends at 1 and the upper one starts at 1.9 - 1 = 0.9, so they overlap by 0.1 in
    // height. Along x they share 1.8, so the shortest way out is up.
    Body* upper = world.createBody(Shape::box(2, 2, 2), Matrix::translation({0.2f, 1.9f, 0}));
    std::array<Contact, 16> contacts;
    const int n = world.collide(*upper, *lower, contacts);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(contacts[i].normal.y, 1, 1e-3);
        EXPECT_NEAR(contacts[i].penetration, 0.1f, 0.01f);
    }
    // Seen the other way round the normal turns over.
    ASSERT_GT(world.collide(*lower, *upper, contacts), 0);
    EXPECT_NEAR(contacts[0].normal.y, -1, 1e-3);

    // The upper box now starts at 1.5, half a foot clear of the lower one.
    upper->setMatrix(Matrix::translation({0, 2.5f, 0}));
    EXPECT_EQ(world.collide(*upper, *lower, contacts), 0);
}

TEST(PhysicsContacts, ManyTouchingPartsAreCutToTheRoomGiven) {
    // A plate of 20 small feet standing on a slab touches it in far more than 16 points.
    std::vector<std::shared_ptr<const Shape>> feet;
    // i % 5 and the whole-number i / 5 lay the feet out in 5 columns and 4 rows, one foot apart.
    for (int i = 0; i < 20; ++i)
        feet.push_back(Shape::box(0.2f, 0.2f, 0.2f, Matrix::translation({float(i % 5), 0, float(i / 5)})));
    World world;
    // The feet reach down to 0.09 - 0.1 = -0.01 and the slab's top is at 0, so each foot sinks in
    // by a hundredth.
    Body* plate = world.createBody(Shape::compound(feet), Matrix::translation({-2, 0.09f, -2}));
    Body* slab = world.createBody(Shape::box(10, 1, 10), Matrix::translation({0, -0.5f, 0}));
    std::array<Contact, 40> all;
    // With room for 40 there is at least one point per foot, which proves that the limit of 16
    // below really cuts something.
    EXPECT_GE(world.collide(*plate, *slab, all), 20);
    std::array<Contact, 16> room;
    EXPECT_EQ(world.collide(*plate, *slab, room), 16);
}

TEST(PhysicsContacts, HullsTouchInAContactPolygon) {
    const std::vector<Vec3> cube = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    auto hull = Shape::convexHull(cube);
    ASSERT_TRUE(hull);
    World world;
    std::array<Contact, 16> contacts;
    // No bodies are needed here: shapes are placed directly by matrices. The cubes are 2 high and
    // 1.95 apart, an overlap of 0.05; three points are the fewest that span a polygon.
    const int n = world.collide(*hull, Matrix::translation({0, 1.95f, 0}), *hull, Matrix::identity(), contacts);
    EXPECT_GE(n, 3);
}

TEST(PhysicsContacts, BodyAgainstTerrainMesh) {
    auto ground = flatGround();
    World world;
    auto ball = Shape::sphere(1, 1, 1);
    std::array<Contact, 16> contacts;
    // The ball's lowest point is at 0.8 - 1 = -0.2, hence the depth of 0.2. The contact point is
    // expected on the ground at 0, not on the ball.
    const int n = world.collide(*ball, Matrix::translation({3, 0.8f, -4}), *ground, Matrix::identity(), contacts);
    ASSERT_GT(n, 0);
    EXPECT_NEAR(contacts[0].normal.y, 1, 1e-3);
    EXPECT_NEAR(contacts[0].penetration, 0.2f, 0.01f);
    EXPECT_NEAR(contacts[0].point.y, 0, 0.01f);
    EXPECT_EQ(world.collide(*ball, Matrix::translation({3, 1.5f, -4}), *ground, Matrix::identity(), contacts), 0);
}

TEST(PhysicsContacts, TouchedTerrainFacesAreReportedAfterEachStep) {
    auto ground = flatGround();
    std::vector<std::vector<Vec3>> faces;
    const Body* toucher = nullptr;
    ground->setFaceCallback([&](const Body& other, std::span<const Vec3> face) {
        toucher = &other;
        // The corners are copied so that they can be looked at after the step has returned.
        faces.emplace_back(face.begin(), face.end());
    });
    World world;
    world.createBody(ground);
    // The box stands right on the ground, across the diagonal where the two triangles meet, so the
    // test asks for at least one face and not for an exact number.
    Body* box = world.createBody(Shape::box(1, 1, 1), Matrix::translation({10, 0.5f, 10}));
    box->setMassMatrix(1, 0.2f, 0.2f, 0.2f);
    world.step(0.05f);
    ASSERT_FALSE(faces.empty());
    EXPECT_EQ(toucher, box);
    EXPECT_EQ(faces[0].size(), 3u);
    for (Vec3 v : faces[0]) EXPECT_EQ(v.y, 0);

    // A frozen body that still rests on the ground is no longer reported.
    world.freezeBody(*box);
    // Without this the faces of the first step would still be there and hide the result of the
    // second.
    faces.clear();
    world.step(0.05f);
    EXPECT_TRUE(faces.empty());
}

TEST(PhysicsContacts, BadShapesAreRefused) {
    EXPECT_FALSE(Shape::box(0, 1, 1));
    EXPECT_FALSE(Shape::sphere(1, -1, 1));
    EXPECT_FALSE(Shape::capsule(std::nanf(""), 2));
    // Five points are enough in number, so only their common plane can be the reason for the
    // refusal; the first three alone are too few.
    const std::vector<Vec3> flat = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.5f}};
    EXPECT_FALSE(Shape::convexHull(flat));
    EXPECT_FALSE(Shape::convexHull(std::span(flat).first(3)));
    EXPECT_FALSE(Shape::compound({}));
    TerrainMesh::Builder builder;
    EXPECT_FALSE(builder.addTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}));
    // The corners are not in line, but the cross product is just 2.5e-7 long, and its square lies
    // far below the limit of 1e-6.
    EXPECT_FALSE(builder.addTriangle({0, 0, 0}, {0.0005f, 0, 0}, {0, 0, 0.0005f}));
    const std::vector<Vec3> corners = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // The second triangle names vertex 7 of 3 and is skipped, while the first is still added.
    const std::vector<std::uint32_t> indices = {0, 1, 2, 0, 1, 7};
    EXPECT_EQ(builder.addTriangles(corners, indices), 1u);
    EXPECT_EQ(builder.triangleCount(), 1u);
    EXPECT_FALSE(TerrainMesh::Builder().build());
}

TEST(PhysicsContacts, EllipsoidHasItsThreeRadii) {
    World world;
    auto egg = Shape::sphere(1, 2, 3);
    Vec3 lo, hi;
    egg->bounds(Matrix::identity(), lo, hi);
    EXPECT_NEAR(hi.x, 1, 1e-4);
    EXPECT_NEAR(hi.y, 2, 1e-4);
    EXPECT_NEAR(hi.z, 3, 1e-4);
    auto slab = Shape::box(20, 2, 20);
    std::array<Contact, 4> contacts;
    // Standing on its long axis it reaches 3 ft down; on its short one only 1 ft.
    Matrix standing;
    // Turns the egg's z axis, with radius 3, to point down: it reaches 3.9 - 3 = 0.9, just under
    // the slab's top at 1.
    standing.up = {0, 0, 1};
    standing.at = {0, -1, 0};
    standing.pos = {0, 3.9f, 0};
    EXPECT_GT(world.collide(*egg, standing, *slab, Matrix::identity(), contacts), 0);
    Matrix lying;
    // Now the x axis, with radius 1, points down: 2.1 - 1 = 1.1 stays above the slab. Either of
    // the other radii would reach into it.
    lying.up = {1, 0, 0};
    lying.right = {0, -1, 0};
    lying.pos = {0, 2.1f, 0};
    EXPECT_EQ(world.collide(*egg, lying, *slab, Matrix::identity(), contacts), 0);
}

}  // namespace
}  // namespace mv2::physics
