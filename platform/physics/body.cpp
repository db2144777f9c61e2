#include "platform/physics/body.h"

#include <cmath>

#include "platform/physics/bullet_convert.h"
#include "platform/physics/world.h"
#include "platform/physics/world_impl.h"

namespace mv2::physics {

using detail::fromBt;
using detail::toBt;

namespace {

// Bullet's rest thresholds are metres per second; these are the same in feet.
constexpr float kSleepLinear = 2.6f;   // ft/s
constexpr float kSleepAngular = 1.0f;  // rad/s

// Continuous collision for fast small bodies (a ragdoll hand at 40 ft/s moves
// further in a step than it is thick): the smallest half size of the shape.
float smallestHalfSize(const Shape& shape) {
    Vec3 lo, hi;
    shape.bounds(Matrix::identity(), lo, hi);
    return 0.5f * std::min({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
}

}  // namespace

Body::Body(World& world, std::shared_ptr<const Shape> shape, const Matrix& m)
    : world_(world), shape_(std::move(shape)) {
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape_->bulletShape());
    info.m_startWorldTransform = toBt(m);
    rigid_ = std::make_unique<btRigidBody>(info);
    rigid_->setUserPointer(this);
    // Forces come from the force callback alone, as the engine's callbacks expect.
    rigid_->setFlags(rigid_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rigid_->setGravity(btVector3(0, 0, 0));
    rigid_->setSleepingThresholds(kSleepLinear, kSleepAngular);
    forceCallback_ = applyGravity;
}

Body::~Body() = default;

void Body::setMassMatrix(float mass, float ixx, float iyy, float izz) {
    if (!std::isfinite(mass) || mass < 0 || shape_->kind() == Shape::Kind::TriangleMesh) mass = 0;
    auto finiteOrZero = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    btDiscreteDynamicsWorld& dynamics = world_.impl().dynamics;
    // Bullet puts static bodies to sleep; one that gets a mass wakes up (a frozen
    // moving body stays frozen).
    const bool wakes = mass > 0 && (rigid_->isStaticObject() || !isFrozen());
    // Bullet sorts bodies into static and moving ones when they are added.
    dynamics.removeRigidBody(rigid_.get());
    rigid_->setMassProps(mass, btVector3(finiteOrZero(ixx), finiteOrZero(iyy), finiteOrZero(izz)));
    rigid_->updateInertiaTensor();
    if (mass > 0) {
        const float r = smallestHalfSize(*shape_);
        rigid_->setCcdMotionThreshold(r);
        rigid_->setCcdSweptSphereRadius(0.8f * r);
    }
    dynamics.addRigidBody(rigid_.get());
    rigid_->setGravity(btVector3(0, 0, 0));
    if (wakes) rigid_->forceActivationState(autoFreeze_ ? ACTIVE_TAG : DISABLE_DEACTIVATION);
}

float Body::mass() const {
    const btScalar inv = rigid_->getInvMass();
    return inv > 0 ? 1 / inv : 0;
}

Vec3 Body::inertia() const {
    const btVector3 inv = rigid_->getInvInertiaDiagLocal();
    auto invert = [](btScalar v) { return v > 0 ? 1 / v : 0; };
    return {invert(inv.x()), invert(inv.y()), invert(inv.z())};
}

void Body::setMatrix(const Matrix& m) {
    rigid_->setCenterOfMassTransform(toBt(m));
    // Ray casts find bodies through their boxes in the broadphase; keep it current.
    world_.impl().dynamics.updateSingleAabb(rigid_.get());
}

Matrix Body::matrix() const { return fromBt(rigid_->getCenterOfMassTransform()); }

void Body::setVelocity(Vec3 v) { rigid_->setLinearVelocity(toBt(v)); }
Vec3 Body::velocity() const { return fromBt(rigid_->getLinearVelocity()); }
void Body::setOmega(Vec3 w) { rigid_->setAngularVelocity(toBt(w)); }
Vec3 Body::omega() const { return fromBt(rigid_->getAngularVelocity()); }

Vec3 Body::velocityAt(Vec3 point) const {
    return fromBt(rigid_->getVelocityInLocalPoint(toBt(point) - rigid_->getCenterOfMassPosition()));
}

void Body::addForce(Vec3 f) { rigid_->applyCentralForce(toBt(f)); }
void Body::addTorque(Vec3 t) { rigid_->applyTorque(toBt(t)); }

void Body::addImpulse(Vec3 deltaVelocity, Vec3 point) {
    const btScalar invMass = rigid_->getInvMass();
    if (invMass <= 0 || !isFinite(deltaVelocity) || !isFinite(point)) return;
    // The velocity change at the point for an impulse J is K J with
    // K = 1/m − [r]× I⁻¹ [r]×; the impulse that gives exactly Δv is K⁻¹ Δv.
    const btVector3 r = toBt(point) - rigid_->getCenterOfMassPosition();
    const btMatrix3x3 rx(0, -r.z(), r.y(), r.z(), 0, -r.x(), -r.y(), r.x(), 0);
    btMatrix3x3 k = rx * rigid_->getInvInertiaTensorWorld() * rx;
    k = btMatrix3x3(invMass, 0, 0, 0, invMass, 0, 0, 0, invMass) - k;
    if (std::fabs(k.determinant()) < SIMD_EPSILON) return;
    rigid_->applyImpulse(k.inverse() * toBt(deltaVelocity), r);
}

void Body::setAutoFreeze(bool on) {
    autoFreeze_ = on;
    if (isFrozen()) return;
    rigid_->forceActivationState(on ? ACTIVE_TAG : DISABLE_DEACTIVATION);
}

bool Body::isFrozen() const { return rigid_->getActivationState() == ISLAND_SLEEPING; }

void Body::setCollisionGroup(int group) {
    group_ = group;
    // Pairs the broadphase already made would outlive the new group; drop them.
    if (btBroadphaseProxy* proxy = rigid_->getBroadphaseHandle()) {
        World::Impl& impl = world_.impl();
        impl.broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &impl.dispatcher);
    }
}

void Body::applyForces() {
    if (forceCallback_) forceCallback_(*this);
}

void Body::reportTransform() {
    if (transformCallback_) transformCallback_(*this, matrix());
}

void applyGravity(Body& body) { body.addForce({0, -World::kGravity * body.mass(), 0}); }

}  // namespace mv2::physics
