#pragma once

// A solid ellipsoid for Bullet, which has no shape with three radii of its own.
// Its support function is exact, so contacts and ray casts see the true surface.
// Internal to the physics layer.

#include <btBulletCollisionCommon.h>

namespace mv2::physics::detail {

class EllipsoidShape final : public btConvexInternalShape {
public:
    // radii: the three semi-axes along local x, y and z (feet, each above 0).
    EllipsoidShape(const btVector3& radii, btScalar margin);

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& dir) const override;
    void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* dirs, btVector3* out,
                                                           int count) const override;
    void calculateLocalInertia(btScalar mass, btVector3& inertia) const override;
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override;
    const char* getName() const override { return "Ellipsoid"; }
    // Scaling would change the radii behind the caller's back; the shape keeps its own.
    void setLocalScaling(const btVector3&) override {}

    const btVector3& radii() const { return radii_; }

private:
    btVector3 radii_;
    btVector3 core_;  // radii less the margin that Bullet adds back around the core
};

}  // namespace mv2::physics::detail
