#pragma once

#include <cmath>

namespace mv2::physics {

// A point or direction in world units (feet).
struct Vec3 {
    float x = 0, y = 0, z = 0;

    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;
};

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline bool isFinite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// A rigid transform in the layout the engine's frames use: the three axes and the
// position as rows, so a point p maps to p.x * right + p.y * up + p.z * at + pos.
struct Matrix {
    Vec3 right{1, 0, 0};
    Vec3 up{0, 1, 0};
    Vec3 at{0, 0, 1};
    Vec3 pos{0, 0, 0};

    static Matrix identity() { return {}; }
    static Matrix translation(Vec3 p) { Matrix m; m.pos = p; return m; }

    Vec3 transformPoint(Vec3 p) const { return right * p.x + up * p.y + at * p.z + pos; }
    Vec3 rotate(Vec3 v) const { return right * v.x + up * v.y + at * v.z; }
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

// `local` placed in `parent`'s space: first local, then parent.
inline Matrix compose(const Matrix& local, const Matrix& parent) {
    return {parent.rotate(local.right), parent.rotate(local.up), parent.rotate(local.at), parent.transformPoint(local.pos)};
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
