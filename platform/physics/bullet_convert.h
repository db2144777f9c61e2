#pragma once

// Conversions between our value types and Bullet's. Internal to the physics layer.

#include <btBulletDynamicsCommon.h>

#include "platform/physics/math.h"

namespace mv2::physics::detail {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Our rows (right, up, at) are the columns of Bullet's basis.
inline btTransform toBt(const Matrix& m) {
    btMatrix3x3 basis(m.right.x, m.up.x, m.at.x, m.right.y, m.up.y, m.at.y, m.right.z, m.up.z, m.at.z);
    return btTransform(basis, toBt(m.pos));
}

inline Matrix fromBt(const btTransform& t) {
    const btMatrix3x3& b = t.getBasis();
    Matrix m;
    m.right = fromBt(b.getColumn(0));
    m.up = fromBt(b.getColumn(1));
    m.at = fromBt(b.getColumn(2));
    m.pos = fromBt(t.getOrigin());
    return m;
}

}  // namespace mv2::physics::detail
