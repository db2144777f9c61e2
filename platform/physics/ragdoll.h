#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/physics/body.h"
#include "platform/physics/math.h"
#include "platform/physics/shape.h"

class btGeneric6DofSpring2Constraint;

namespace mv2::physics {

class World;
class Ragdoll;

// One bone of a ragdoll: a body of its own, joined to its parent bone at its own
// origin. The joint turns freely until limits are set.
class RagdollBone {
public:
    Body& body() const { return *body_; }
    RagdollBone* parent() const { return parent_; }
    Ragdoll& ragdoll() const { return ragdoll_; }

    void setId(int id) { id_ = id; }
    int id() const { return id_; }
    void setUserData(void* data) { userData_ = data; }
    void* userData() const { return userData_; }

    // Joint limits, angles in radians, axes in the bone's own space. The bone's
    // axis may swing away from `coneDir` within [minConeAngle, maxConeAngle] in the
    // plane square to `bilateralDir`, and towards `bilateralDir` within
    // [negativeBilateralAngle, positiveBilateralAngle] (0 and 0 lock that swing);
    // it twists about its axis by at most ±maxTwistAngle. No effect on a root bone.
    void setLimits(Vec3 coneDir, float minConeAngle, float maxConeAngle, float maxTwistAngle, Vec3 bilateralDir,
                   float negativeBilateralAngle, float positiveBilateralAngle);

    Matrix globalMatrix() const { return body_->matrix(); }
    // The bone's matrix in its parent's space (its world matrix for a root bone).
    Matrix localMatrix() const;

private:
    friend class Ragdoll;
    RagdollBone(Ragdoll& ragdoll, RagdollBone* parent, Body* body, const Matrix& restLocal);

    Ragdoll& ragdoll_;
    RagdollBone* parent_;
    Body* body_;
    Matrix restLocal_;  // the bone in its parent's space when it was added
    btGeneric6DofSpring2Constraint* joint_ = nullptr;
    int id_ = 0;
    void* userData_ = nullptr;
};

// A ragdoll: bones under parents, each a body of the world. Its bones never collide
// with each other; collisionGroup() lets another body (the vehicle it fell from)
// join them in that.
class Ragdoll {
public:
    using BoneTransformCallback = std::function<void(RagdollBone&)>;

    ~Ragdoll();
    Ragdoll(const Ragdoll&) = delete;
    Ragdoll& operator=(const Ragdoll&) = delete;

    // Adds a bone under `parent` (null for a root), with its matrix in the parent's
    // space (the world matrix for a root). Null when the shape is missing or the
    // parent belongs to another ragdoll.
    RagdollBone* addBone(RagdollBone* parent, void* userData, float mass, const Matrix& matrix,
                         std::shared_ptr<const Shape> shape);
    RagdollBone* findBone(int id) const;
    const std::vector<std::unique_ptr<RagdollBone>>& bones() const { return bones_; }

    // Force callback for every bone (gravity by default), and a callback for each bone
    // that a step has moved.
    void setForceCallback(Body::ForceCallback cb);
    void setTransformCallback(BoneTransformCallback cb) { transformCallback_ = std::move(cb); }

    int collisionGroup() const { return group_; }
    World& world() const { return world_; }

private:
    friend class World;
    Ragdoll(World& world, int group);

    World& world_;
    int group_;
    std::vector<std::unique_ptr<RagdollBone>> bones_;
    Body::ForceCallback forceCallback_ = applyGravity;
    BoneTransformCallback transformCallback_;
};

}  // namespace mv2::physics
