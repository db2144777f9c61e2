/*
 * Exercises the world through small scenes: falling, resting, frozen and static bodies, impulses,
 * mass, callbacks and the world's bounds. Most tests create bodies, advance the world in
 * frame-sized steps and compare position or velocity with the value worked out by hand. Gravity
 * reaches a body through its force callback, so tests that need a body free of it clear that
 * callback, and those that count calls replace it.
 */
#include "platform/physics/world.h"

#include <gtest/gtest.h>

namespace mv2::physics {
namespace {

Body* makeBall(World& world, Vec3 at, float mass = 2) {
    Body* body = world.createBody(Shape::sphere(0.5f, 0.5f, 0.5f), Matrix::translation(at));
    // The moments come from the shape for this mass, so the ball turns like a solid of its size.
    // Without setMassMatrix the body would be static.
    const Vec3 i = body->shape()->inertiaFor(mass);
    body->setMassMatrix(mass, i.x, i.y, i.z);
    return body;
}

TEST(PhysicsWorld, BodyFallsHalfGTSquaredInOneSecond) {
    // Frame times the engine gives the world: steady, ragged and one long stall.
    for (float frame : {1.0f / 60, 0.013f, 0.1f, 0.25f}) {
        SCOPED_TRACE(frame);
        World world;
        Body* ball = makeBall(world, {0, 100, 0});
        // Otherwise the body could be put to sleep and stop following the formula.
        ball->setAutoFreeze(false);
        float elapsed = 0;
        while (elapsed < 1 - 1e-6f) {
            // The last frame is cut so that the total is one second: with 0.013, 76 full frames
            // make 0.988 and the last one is 0.012.
            const float dt = std::min(frame, 1 - elapsed);
            world.step(dt);
            elapsed += dt;
        }
        const float fallen = 100 - ball->matrix().pos.y;
        EXPECT_NEAR(fallen, 0.5f * World::kGravity, 0.5f * World::kGravity * 0.005f);
        EXPECT_NEAR(ball->velocity().y, -World::kGravity, 0.01f);
    }
}

TEST(PhysicsWorld, StaticBodyAndBodyWithoutForceStayPut) {
    World world;
    Body* ground = world.createBody(Shape::box(10, 1, 10), Matrix::translation({0, 50, 0}));
    // At x = 20 it is clear of the ground, which only reaches x = 5, so no contact can hide or
    // cause a movement.
    Body* floating = makeBall(world, {20, 10, 0});
    floating->setForceCallback(nullptr);
    for (int i = 0; i < 30; ++i) world.step(1.0f / 30);
    EXPECT_EQ(ground->matrix().pos, (Vec3{0, 50, 0}));
    EXPECT_NEAR(floating->matrix().pos.y, 10, 1e-5);
}

TEST(PhysicsWorld, NonPositiveOrNanStepDoesNothingAndAStallIsClamped) {
    World world;
    Body* ball = makeBall(world, {0, 10, 0});
    for (float dt : {0.0f, -1.0f, std::nanf("")}) world.step(dt);
    EXPECT_EQ(ball->matrix().pos, (Vec3{0, 10, 0}));
    world.step(30);
    // The 30 seconds are cut to kMaxStep, so the speed gained is that of one longest step.
    EXPECT_NEAR(ball->velocity().y, -World::kGravity * World::kMaxStep, 0.01f);
}

TEST(PhysicsWorld, FrozenBodyStaysPutUntilUnfrozen) {
    World world;
    Body* ball = makeBall(world, {0, 10, 0});
    ball->setAutoFreeze(false);
    world.freezeBody(*ball);
    EXPECT_TRUE(ball->isFrozen());
    int forceCalls = 0, transformCalls = 0;
    ball->setForceCallback([&](Body& b) {
        ++forceCalls;
        // Setting a callback replaces the one that applied gravity, so the body would hang in the
        // air without this call.
        applyGravity(b);
    });
    ball->setTransformCallback([&](Body&, const Matrix&) { ++transformCalls; });
    for (int i = 0; i < 60; ++i) world.step(1.0f / 60);
    EXPECT_EQ(ball->matrix().pos, (Vec3{0, 10, 0}));
    EXPECT_EQ(forceCalls, 0);
    EXPECT_EQ(transformCalls, 0);

    world.unfreezeBody(*ball);
    EXPECT_FALSE(ball->isFrozen());
    world.step(0.1f);
    EXPECT_LT(ball->matrix().pos.y, 10);
    EXPECT_GT(forceCalls, 0);
    // Transforms are reported once per step, but forces are applied once for each piece the step
    // is split into, so only the former has an exact count.
    EXPECT_EQ(transformCalls, 1);
}

TEST(PhysicsWorld, RestingBodyAutoFreezesOnlyWhenAllowed) {
    for (bool autoFreeze : {true, false}) {
        SCOPED_TRACE(autoFreeze);
        World world;
        world.createBody(Shape::box(40, 2, 40), Matrix::translation({0, -1, 0}));
        // The ground's top is at y = 0 and the ball's radius is 0.5, so it starts out just
        // touching.
        Body* ball = makeBall(world, {0, 0.5f, 0});
        ball->setAutoFreeze(autoFreeze);
        for (int i = 0; i < 300; ++i) world.step(1.0f / 60);
        EXPECT_EQ(ball->isFrozen(), autoFreeze);
        EXPECT_NEAR(ball->matrix().pos.y, 0.5f, 0.05f);
    }
}

TEST(PhysicsWorld, BodyLeavingTheWorldIsFrozen) {
    World world;
    world.setSize({-100, -20, -100}, {100, 100, 100});
    Body* ball = makeBall(world, {0, 0, 0});
    for (int i = 0; i < 120; ++i) world.step(1.0f / 60);
    EXPECT_TRUE(ball->isFrozen());
    EXPECT_LT(ball->matrix().pos.y, -20);
    // The bounds are checked after each step, so the ball stops within one step's fall of the edge
    // at -20.
    EXPECT_GT(ball->matrix().pos.y, -21);
}

TEST(PhysicsWorld, ImpulseChangesThePointVelocityByExactlyTheGivenAmount) {
    World world;
    Body* box = world.createBody(Shape::box(2, 1, 4), Matrix::translation({5, 5, 5}));
    box->setMassMatrix(9.98f, 3, 4, 5);
    box->setForceCallback(nullptr);
    box->setVelocity({1, 0, 0});
    // A corner of the box: its centre is at 5, 5, 5 and its half sizes are 1, 0.5 and 2.
    const Vec3 point{6, 5.5f, 7};
    const Vec3 delta{0, 3, -2};
    const Vec3 before = box->velocityAt(point);
    // The amount is a change of velocity at the point, not a momentum, so the check does not
    // involve the mass.
    box->addImpulse(delta, point);
    const Vec3 after = box->velocityAt(point);
    EXPECT_NEAR(after.x - before.x, delta.x, 1e-4);
    EXPECT_NEAR(after.y - before.y, delta.y, 1e-4);
    EXPECT_NEAR(after.z - before.z, delta.z, 1e-4);
    // Off the centre, part of it turns the body.
    EXPECT_GT(length(box->omega()), 0.1f);

    Body* ground = world.createBody(Shape::box(1, 1, 1));
    // A body without mass ignores impulses.
    ground->addImpulse(delta, {0, 0, 0});
    EXPECT_EQ(ground->velocity(), (Vec3{0, 0, 0}));
}

TEST(PhysicsWorld, MassAndInertiaReadBack) {
    World world;
    Body* body = world.createBody(Shape::box(1, 2, 3));
    EXPECT_EQ(body->mass(), 0);
    body->setMassMatrix(150, 10, 20, 30);
    EXPECT_FLOAT_EQ(body->mass(), 150);
    EXPECT_NEAR(body->inertia().y, 20, 1e-3);
    // Zero mass turns the body back into a static one.
    body->setMassMatrix(0, 0, 0, 0);
    EXPECT_EQ(body->mass(), 0);
}

TEST(PhysicsWorld, DestructorCallbacksRunOnDestroyAndWithTheWorld) {
    int destroyed = 0;
    {
        World world;
        Body* a = world.createBody(Shape::box(1, 1, 1));
        Body* b = world.createBody(Shape::box(1, 1, 1));
        a->setDestructorCallback([&](Body&) { ++destroyed; });
        // Adding 10 instead of 1 tells the two callbacks apart: a total of 11 means each ran
        // exactly once.
        b->setDestructorCallback([&](Body&) { destroyed += 10; });
        world.destroyBody(a);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(world.bodyCount(), 1u);
    }
    EXPECT_EQ(destroyed, 11);
}

TEST(PhysicsWorld, UserDataAndMatrixRoundTrip) {
    World world;
    int record = 7;
    Matrix m;
    // A quarter turn about y. Its matrix is not symmetric, so a transposed conversion would show
    // up as a flipped sign.
    m.right = {0, 0, -1};
    m.at = {1, 0, 0};
    m.pos = {3, 4, 5};
    Body* body = world.createBody(Shape::box(1, 1, 1), m);
    body->setUserData(&record);
    EXPECT_EQ(body->userData(), &record);
    const Matrix back = body->matrix();
    EXPECT_NEAR(back.right.z, -1, 1e-6);
    EXPECT_NEAR(back.at.x, 1, 1e-6);
    EXPECT_EQ(back.pos, m.pos);
}

}  // namespace
}  // namespace mv2::physics
