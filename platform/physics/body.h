#pragma once

#include <functional>
#include <memory>

#include "platform/physics/math.h"
#include "platform/physics/shape.h"

class btRigidBody;

namespace mv2::physics {

class World;
class RagdollBone;

// A rigid body of a world. The world owns it: bodies are made and destroyed through
// World, and the world destroys what is left when it goes. A new body is static
// (mass 0) until it gets a mass, and falls under gravity once it has one.
class Body {
public:
    // Called once per step for every awake body with mass; it sets the forces of
    // the step (addForce, addTorque). The default applies gravity.
    using ForceCallback = std::function<void(Body&)>;
    // Called after each step for every awake body that the step moved, with its matrix.
    using TransformCallback = std::function<void(Body&, const Matrix&)>;
    // Called when the body is destroyed, so the owner of its user data can free it.
    using DestructorCallback = std::function<void(Body&)>;

    ~Body();
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    World& world() const { return world_; }
    const std::shared_ptr<const Shape>& shape() const { return shape_; }

    // Mass in the unit the caller's forces use (gravity is mass × 32.152 ft/s²), the
    // moments of inertia about the body's own axes. Mass 0 makes the body static, and
    // a triangle-mesh body stays static whatever it is given.
    void setMassMatrix(float mass, float ixx, float iyy, float izz);
    float mass() const;
    Vec3 inertia() const;

    void setMatrix(const Matrix& m);
    Matrix matrix() const;
    void setVelocity(Vec3 v);
    Vec3 velocity() const;
    void setOmega(Vec3 w);
    Vec3 omega() const;
    // Velocity of the body's material at a world point.
    Vec3 velocityAt(Vec3 point) const;

    // Forces for this step; meant for the force callback.
    void addForce(Vec3 f);
    void addTorque(Vec3 t);
    // Changes the velocity of the body's material at a world point by exactly
    // `deltaVelocity`, spreading the impulse over linear and angular motion.
    void addImpulse(Vec3 deltaVelocity, Vec3 point);

    void setUserData(void* data) { userData_ = data; }
    void* userData() const { return userData_; }

    void setForceCallback(ForceCallback cb) { forceCallback_ = std::move(cb); }
    void setTransformCallback(TransformCallback cb) { transformCallback_ = std::move(cb); }
    void setDestructorCallback(DestructorCallback cb) { destructorCallback_ = std::move(cb); }

    // With auto-freeze on, a body that has come to rest is frozen by the world and
    // costs nothing until something touches it or it is unfrozen. On by default.
    void setAutoFreeze(bool on);
    bool autoFreeze() const { return autoFreeze_; }
    bool isFrozen() const;

    // Bodies that share a group other than 0 never collide with each other (the
    // bones of one ragdoll, say). 0 by default.
    void setCollisionGroup(int group);
    int collisionGroup() const { return group_; }

    // The ragdoll bone this body is, or null.
    RagdollBone* ragdollBone() const { return bone_; }

    btRigidBody* bullet() const { return rigid_.get(); }

private:
    friend class World;
    friend class Ragdoll;
    Body(World& world, std::shared_ptr<const Shape> shape, const Matrix& m);
    void applyForces();
    void reportTransform();

    World& world_;
    std::shared_ptr<const Shape> shape_;
    std::unique_ptr<btRigidBody> rigid_;
    void* userData_ = nullptr;
    ForceCallback forceCallback_;
    TransformCallback transformCallback_;
    DestructorCallback destructorCallback_;
    bool autoFreeze_ = true;
    int group_ = 0;
    RagdollBone* bone_ = nullptr;
};

// The force callback of plain falling bodies: (0, mass × −32.152, 0).
void applyGravity(Body& body);

}  // namespace mv2::physics
