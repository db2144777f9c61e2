#include "platform/physics/ragdoll.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/physics/world.h"

namespace mv2::physics {
namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180;

// A fixed root (mass 0 stays where it is) and one forearm sticking out along +x.
// The arm's own y axis points down, so gravity swings its axis towards its y:
// the cone plane, about its bilateral axis z.
struct Arm {
    World world;
    Ragdoll* ragdoll = world.createRagdoll();
    RagdollBone* root = nullptr;
    RagdollBone* arm = nullptr;

    Arm() {
        root = ragdoll->addBone(nullptr, nullptr, 0, Matrix::translation({0, 10, 0}), Shape::box(0.5f, 0.5f, 0.5f));
        root->setId(1);
        Matrix local;
        local.up = {0, -1, 0};
        local.at = {0, 0, -1};
        local.pos = {0.3f, 0, 0};
        Matrix offset = Matrix::translation({0.75f, 0, 0});
        arm = ragdoll->addBone(root, nullptr, 2, local, Shape::capsule(0.15f, 1.5f, offset));
        arm->setId(12);
        arm->body().setAutoFreeze(false);
        // A bone's mass sits at its origin, the joint; its weight acts half way down
        // the arm, which turns it about the joint. A little drag lets it settle.
        arm->body().setForceCallback([](Body& body) {
            const Vec3 weight{0, -World::kGravity * body.mass(), 0};
            body.addTorque(cross(body.matrix().rotate({0.75f, 0, 0}), weight) - body.omega() * 2.0f);
        });
    }

    // The arm's axis in the root's space, as swing angles: within the cone plane
    // (towards the arm's rest y) and towards the bilateral axis.
    void angles(float& cone, float& bilateral) const {
        const Vec3 axis = arm->localMatrix().right;
        cone = std::atan2(-axis.y, axis.x);
        bilateral = std::asin(std::clamp(-axis.z, -1.0f, 1.0f));
    }
};

TEST(PhysicsRagdoll, FreeJointLetsTheArmHangDown) {
    Arm a;
    for (int i = 0; i < 240; ++i) a.world.step(1.0f / 60);
    float cone, bilateral;
    a.angles(cone, bilateral);
    EXPECT_GT(cone, 70 * kDegree);
    // The joint holds the arm at the root.
    const Vec3 pivot = a.arm->globalMatrix().pos;
    EXPECT_NEAR(length(pivot - Vec3{0.3f, 10, 0}), 0, 0.02f);
}

TEST(PhysicsRagdoll, ConeLimitStopsTheSwingAndTheLockedSideStays) {
    // Elbow-like limits: −1 to 60 degrees in the cone plane, locked sideways.
    Arm a;
    a.arm->setLimits({1, 0, 0}, -1 * kDegree, 60 * kDegree, 1 * kDegree, {0, 0, 1}, 0, 0);
    for (int i = 0; i < 240; ++i) a.world.step(1.0f / 60);
    float cone, bilateral;
    a.angles(cone, bilateral);
    EXPECT_NEAR(cone, 60 * kDegree, 3 * kDegree);
    EXPECT_NEAR(bilateral, 0, 2 * kDegree);
}

TEST(PhysicsRagdoll, BilateralRangeLimitsTheSideSwing) {
    // With the bilateral axis pointing down the arm swings that way, up to 20 degrees.
    Arm a;
    a.arm->setLimits({1, 0, 0}, -1 * kDegree, 1 * kDegree, 1 * kDegree, {0, 1, 0}, -5 * kDegree, 20 * kDegree);
    for (int i = 0; i < 240; ++i) a.world.step(1.0f / 60);
    const Vec3 axis = a.arm->localMatrix().right;
    EXPECT_NEAR(std::asin(-axis.y), 20 * kDegree, 3 * kDegree);
}

TEST(PhysicsRagdoll, BonesFindAndReportTheirMoves) {
    Arm a;
    EXPECT_EQ(a.ragdoll->findBone(12), a.arm);
    EXPECT_EQ(a.ragdoll->findBone(5), nullptr);
    EXPECT_EQ(a.arm->parent(), a.root);
    EXPECT_EQ(a.arm->body().ragdollBone(), a.arm);
    EXPECT_EQ(a.arm->body().collisionGroup(), a.ragdoll->collisionGroup());
    int moved = 0;
    a.ragdoll->setTransformCallback([&](RagdollBone& bone) {
        EXPECT_EQ(&bone, a.arm);
        ++moved;
    });
    a.world.step(0.02f);
    EXPECT_EQ(moved, 1);
    // A bone cannot leave its ragdoll on its own.
    a.world.destroyBody(&a.arm->body());
    EXPECT_EQ(a.ragdoll->findBone(12), a.arm);
    a.world.destroyRagdoll(a.ragdoll);
    EXPECT_EQ(a.world.bodyCount(), 0u);
}

TEST(PhysicsRagdoll, OverlappingBonesDoNotPushEachOtherApart) {
    World world;
    Ragdoll* ragdoll = world.createRagdoll();
    RagdollBone* torso = ragdoll->addBone(nullptr, nullptr, 5, Matrix::translation({0, 10, 0}), Shape::box(1, 2, 1));
    RagdollBone* inside =
        ragdoll->addBone(torso, nullptr, 1, Matrix::translation({0.1f, 0.2f, 0}), Shape::box(0.5f, 0.5f, 0.5f));
    torso->body().setForceCallback(nullptr);
    inside->body().setForceCallback(nullptr);
    inside->setLimits({1, 0, 0}, 0, 0, 0, {0, 0, 1}, 0, 0);
    world.step(0.1f);
    EXPECT_LT(length(torso->body().velocity()), 0.01f);
    EXPECT_LT(length(inside->body().velocity()), 0.01f);
}

}  // namespace
}  // namespace mv2::physics
