#pragma once

#include <cmath>

#include "platform/scene/vector.h"

namespace mv2::physics {

// Points and directions are the engine's own vectors (feet), so a hit or a mesh
// vertex passes between the layers without copying.
using Vec3 = scene::V3d;
using scene::cross;
using scene::dot;
using scene::length;

inline bool isFinite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// A rigid transform in the layout the engine's frames use: the three axes and the
// position as rows, so a point p maps to p.x * right + p.y * up + p.z * at + pos.
// Unlike the scene's matrix it carries no type bits: Bullet takes only rigid ones.
struct Matrix {
    Vec3 right{1, 0, 0};
    Vec3 up{0, 1, 0};
    Vec3 at{0, 0, 1};
    Vec3 pos{0, 0, 0};

    static Matrix identity() { return {}; }
    static Matrix translation(Vec3 p) {
        Matrix m;
        m.pos = p;
        return m;
    }

    Vec3 transformPoint(Vec3 p) const { return right * p.x + up * p.y + at * p.z + pos; }
    Vec3 rotate(Vec3 v) const { return right * v.x + up * v.y + at * v.z; }
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

// `local` placed in `parent`'s space: first local, then parent.
inline Matrix compose(const Matrix& local, const Matrix& parent) {
    return {parent.rotate(local.right), parent.rotate(local.up), parent.rotate(local.at),
            parent.transformPoint(local.pos)};
}

// Inverse of a rigid matrix (orthonormal axes).
inline Matrix inverseRigid(const Matrix& m) {
    Matrix r;
    r.right = {m.right.x, m.up.x, m.at.x};
    r.up = {m.right.y, m.up.y, m.at.y};
    r.at = {m.right.z, m.up.z, m.at.z};
    r.pos = -r.rotate(m.pos);
    return r;
}

}  // namespace mv2::physics
