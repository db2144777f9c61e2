#include "platform/physics/ellipsoid_shape.h"

#include <algorithm>

namespace mv2::physics::detail {

EllipsoidShape::EllipsoidShape(const btVector3& radii, btScalar margin) : radii_(radii) {
    m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
    const btScalar smallest = std::min({radii.x(), radii.y(), radii.z()});
    setMargin(std::min(margin, smallest * btScalar(0.5)));
    core_ = radii_ - btVector3(getMargin(), getMargin(), getMargin());
}

btVector3 EllipsoidShape::localGetSupportingVertexWithoutMargin(const btVector3& dir) const {
    // The point of the ellipsoid x²/a² + y²/b² + z²/c² = 1 farthest along d is
    // (a²dx, b²dy, c²dz) / |(a dx, b dy, c dz)|.
    btVector3 d = dir;
    if (d.length2() < SIMD_EPSILON * SIMD_EPSILON) d.setValue(1, 0, 0);
    const btVector3 scaled = core_ * d;
    const btScalar n = scaled.length();
    return (core_ * scaled) / n;
}

void EllipsoidShape::batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* dirs, btVector3* out,
                                                                       int count) const {
    for (int i = 0; i < count; ++i) out[i] = localGetSupportingVertexWithoutMargin(dirs[i]);
}

void EllipsoidShape::calculateLocalInertia(btScalar mass, btVector3& inertia) const {
    const btScalar a2 = radii_.x() * radii_.x(), b2 = radii_.y() * radii_.y(), c2 = radii_.z() * radii_.z();
    inertia.setValue(mass * (b2 + c2) / 5, mass * (a2 + c2) / 5, mass * (a2 + b2) / 5);
}

void EllipsoidShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const {
    // Along world axis i the turned ellipsoid reaches |(R_i0 a, R_i1 b, R_i2 c)|.
    const btMatrix3x3& r = t.getBasis();
    btVector3 half;
    for (int i = 0; i < 3; ++i) half[i] = (r[i] * radii_).length();
    aabbMin = t.getOrigin() - half;
    aabbMax = t.getOrigin() + half;
}

}  // namespace mv2::physics::detail
