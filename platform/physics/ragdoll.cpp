/*
 * Builds jointed figures out of world bodies: addBone places a bone's body from its parent's
 * current pose, then ties the two with a joint whose linear limits pin the bone's origin. A parent
 * must therefore be added before its children. The joint starts free to turn, and setLimits later
 * gives it new frames and angle ranges. The ragdoll owns its bones and deletes their joints
 * itself, while the bodies come from the world.
 */
#include "platform/physics/ragdoll.h"

#include <algorithm>
#include <cmath>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "platform/physics/bullet_convert.h"
#include "platform/physics/world.h"
#include "platform/physics/world_impl.h"

namespace mv2::physics {

using detail::toBt;

namespace {

// A length that is tiny, infinite or NaN fails the test and gives the fallback.
Vec3 normalized(Vec3 v, Vec3 fallback) {
    const float n = length(v);
    return n > 1e-6f && std::isfinite(n) ? v * (1 / n) : fallback;
}

// The joint's frame in the bone's own space: x along the cone axis, z along the
// bilateral axis made square to it.
btTransform jointFrame(Vec3 coneDir, Vec3 bilateralDir) {
    const Vec3 x = normalized(coneDir, {1, 0, 0});
    Vec3 z = bilateralDir - x * dot(bilateralDir, x);
    // A bilateral axis parallel to the cone axis leaves nothing here: x = (1,0,0) with (2,0,0)
    // gives z = 0, and the fallback cross(x, up) yields (0,0,1).
    z = normalized(z, std::fabs(x.y) < 0.9f ? normalized(cross(x, {0, 1, 0}), {0, 0, 1}) : Vec3{0, 0, 1});
    const Vec3 y = cross(z, x);
    Matrix m;
    m.right = x;
    m.up = y;
    m.at = z;
    return toBt(m);
}

// Bullet reads lower > upper as "free"; a caller's reversed pair means a range.
void setAxisRange(btVector3& lower, btVector3& upper, int axis, float a, float b) {
    if (a > b) std::swap(a, b);
    lower[axis] = a;
    upper[axis] = b;
}

}  // namespace

RagdollBone::RagdollBone(Ragdoll& ragdoll, RagdollBone* parent, Body* body, const Matrix& restLocal)
    : ragdoll_(ragdoll), parent_(parent), body_(body), restLocal_(restLocal) {}

Matrix RagdollBone::localMatrix() const {
    if (!parent_) return globalMatrix();
    // Goes from bone to world to parent with both bodies' current poses, so the result follows the
    // simulation, unlike restLocal_.
    return compose(globalMatrix(), inverseRigid(parent_->globalMatrix()));
}

void RagdollBone::setLimits(Vec3 coneDir, float minConeAngle, float maxConeAngle, float maxTwistAngle,
                            Vec3 bilateralDir, float negativeBilateralAngle, float positiveBilateralAngle) {
    if (!joint_) return;
    const float angles[] = {minConeAngle, maxConeAngle, maxTwistAngle, negativeBilateralAngle, positiveBilateralAngle};
    // One non-finite angle leaves the joint's earlier frames and limits as they were.
    if (!std::all_of(std::begin(angles), std::end(angles), [](float a) { return std::isfinite(a); })) return;
    const btTransform inChild = jointFrame(coneDir, bilateralDir);
    // Both frames coincide when the bone sits at restLocal_, so angle zero means the rest pose,
    // whatever pose the bodies have now.
    joint_->setFrames(toBt(restLocal_) * inChild, inChild);
    // Bullet measures the parent's frame turned against the bone's, so its angles
    // are ours negated: a bone swinging towards its y (the cone plane) turns about
    // −z in Bullet's reading, one swinging towards z (bilateral) about +y.
    btVector3 lower, upper;
    const float twist = std::fabs(maxTwistAngle);
    setAxisRange(lower, upper, 0, -twist, twist);
    setAxisRange(lower, upper, 1, negativeBilateralAngle, positiveBilateralAngle);
    // Negating swaps the ends: a cone range of -0.2 to 1 becomes -1 to 0.2.
    setAxisRange(lower, upper, 2, -maxConeAngle, -minConeAngle);
    joint_->setAngularLowerLimit(lower);
    joint_->setAngularUpperLimit(upper);
}

Ragdoll::Ragdoll(World& world, int group) : world_(world), group_(group) {}

Ragdoll::~Ragdoll() {
    btDiscreteDynamicsWorld& dynamics = world_.impl().dynamics;
    for (const auto& bone : bones_) {
        if (!bone->joint_) continue;
        // Bullet's world and both bodies refer to the joint, so it is unhooked before the delete,
        // and all of them must still exist here.
        dynamics.removeConstraint(bone->joint_);
        delete bone->joint_;
        bone->joint_ = nullptr;
    }
}

RagdollBone* Ragdoll::addBone(RagdollBone* parent, void* userData, float mass, const Matrix& matrix,
                              std::shared_ptr<const Shape> shape) {
    if (!shape || shape->kind() == Shape::Kind::TriangleMesh) return nullptr;
    if (parent && &parent->ragdoll() != this) return nullptr;
    const Matrix worldMatrix = parent ? compose(matrix, parent->globalMatrix()) : matrix;
    Body* body = world_.createBody(shape, worldMatrix);
    const Vec3 inertia = shape->inertiaFor(mass);
    body->setMassMatrix(mass, inertia.x, inertia.y, inertia.z);
    body->setUserData(userData);
    body->setCollisionGroup(group_);
    body->setForceCallback(forceCallback_);

    // Each bone has its own heap allocation, so the pointers held by its body, its callback and
    // its children survive growth of the vector.
    bones_.push_back(std::unique_ptr<RagdollBone>(new RagdollBone(*this, parent, body, parent ? matrix : Matrix{})));
    RagdollBone* bone = bones_.back().get();
    body->bone_ = bone;
    // Looks up transformCallback_ at each call, so a callback set after the bone was added still
    // takes effect.
    body->setTransformCallback([this, bone](Body&, const Matrix&) {
        if (transformCallback_) transformCallback_(*bone);
    });

    if (parent) {
        // A ball joint at the bone's origin, free until limits are set; no slack.
        const btTransform inChild = jointFrame({1, 0, 0}, {0, 0, 1});
        auto* joint = new btGeneric6DofSpring2Constraint(*parent->body().bullet(), *body->bullet(),
                                                         toBt(matrix) * inChild, inChild, RO_XYZ);
        joint->setLinearLowerLimit(btVector3(0, 0, 0));
        joint->setLinearUpperLimit(btVector3(0, 0, 0));
        // Lower 1 above upper -1 on each axis is Bullet's sign for unlimited turning.
        joint->setAngularLowerLimit(btVector3(1, 1, 1));
        joint->setAngularUpperLimit(btVector3(-1, -1, -1));
        // The flag stops collisions between the two joined bodies.
        world_.impl().dynamics.addConstraint(joint, true);
        bone->joint_ = joint;
    }
    return bone;
}

RagdollBone* Ragdoll::findBone(int id) const {
    // The first bone added wins among equal ids; bones never given one share id 0.
    for (const auto& bone : bones_)
        if (bone->id() == id) return bone.get();
    return nullptr;
}

void Ragdoll::setForceCallback(Body::ForceCallback cb) {
    forceCallback_ = std::move(cb);
    // Bodies are handed the callback itself, so existing ones need it again; later bones get it in
    // addBone.
    for (const auto& bone : bones_) bone->body().setForceCallback(forceCallback_);
}

}  // namespace mv2::physics
