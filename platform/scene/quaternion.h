#pragma once

#include "platform/scene/matrix.h"

namespace mv2::scene {

// A rotation as a unit quaternion: imag = axis * sin(angle / 2), real = cos(angle / 2).
struct Quat {
    V3d imag{0, 0, 0};
    float real = 1;

    static Quat fromAxisAngle(V3d axis, float degrees);
    // The rotation part of a matrix whose axes are orthonormal.
    static Quat fromMatrix(const Matrix& m);
    // A rotation matrix at the origin.
    Matrix toMatrix() const;
};

float dot(const Quat& a, const Quat& b);
Quat normalized(const Quat& q);

// Spherical interpolation along the shorter arc; t = 0 gives a, t = 1 gives b.
// Nearly equal rotations are blended linearly, where the arc formula would divide by ~0.
Quat slerp(const Quat& a, const Quat& b, float t);

// Interpolates between two placements: the rotation spherically, the position
// linearly. t at or below 0 gives `from`, at or above 1 gives `to`.
Matrix interpolateMatrix(const Matrix& from, const Matrix& to, float t);

}  // namespace mv2::scene
