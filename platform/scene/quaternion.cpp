/*
 * Turns rotations into unit quaternions and back so that two placements can be blended along an
 * arc. Matrices come in through fromMatrix, slerp mixes the two quaternions, and toMatrix turns
 * the result into axes again; interpolateMatrix runs that chain and blends the position
 * separately. The formulas follow the row-vector convention of Matrix, so the signs in fromMatrix
 * and toMatrix must change together or a round trip would invert the rotation.
 */
#include "platform/scene/quaternion.h"

#include <cmath>

namespace mv2::scene {

Quat Quat::fromAxisAngle(V3d axis, float degrees) {
    const float half = degToRad(degrees) * 0.5f;
    return {normalized(axis) * std::sin(half), std::cos(half)};
}

Quat Quat::fromMatrix(const Matrix& m) {
    // Shepperd's method: start from the largest of the four components, so the
    // square root never sees a tiny or negative number.
    const float m00 = m.right.x, m01 = m.right.y, m02 = m.right.z;
    const float m10 = m.up.x, m11 = m.up.y, m12 = m.up.z;
    const float m20 = m.at.x, m21 = m.at.y, m22 = m.at.z;
    const float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        // Here s is four times the real part. The identity has trace 3, so s = 4, real = 1 and the
        // imaginary part is 0.
        const float s = std::sqrt(trace + 1.0f) * 2;
        q.real = 0.25f * s;
        q.imag = {(m12 - m21) / s, (m20 - m02) / s, (m01 - m10) / s};
    } else if (m00 > m11 && m00 > m22) {
        // A half turn about x has diagonal 1, -1, -1 and trace -1, so it lands here: s = 4, imag.x
        // = 1 and real = 0.
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q.real = (m12 - m21) / s;
        q.imag = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q.real = (m20 - m02) / s;
        q.imag = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q.real = (m01 - m10) / s;
        q.imag = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s};
    }
    return normalized(q);
}

Matrix Quat::toMatrix() const {
    const float x = imag.x, y = imag.y, z = imag.z, w = real;
    Matrix m;
    // Rows are the images of the basis vectors under the rotation.
    m.right = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    m.up = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    m.at = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
    return m;
}

float dot(const Quat& a, const Quat& b) { return dot(a.imag, b.imag) + a.real * b.real; }

Quat normalized(const Quat& q) {
    const float len = std::sqrt(dot(q, q));
    // A zero quaternion has no direction to keep, so it becomes the identity instead of dividing
    // by zero.
    if (len == 0) return {};
    return {q.imag * (1 / len), q.real / len};
}

Quat slerp(const Quat& a, const Quat& from, float t) {
    Quat b = from;
    float c = dot(a, b);
    if (c < 0) {  // q and -q are the same rotation: take the shorter way round
        b = {-b.imag, -b.real};
        c = -c;
    }
    float wa = 1 - t, wb = t;
    if (c < 0.9995f) {
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    // The linear weights give a result slightly shorter than one, and toMatrix yields a pure
    // rotation only for unit length.
    return normalized({a.imag * wa + b.imag * wb, a.real * wa + b.real * wb});
}

Matrix interpolateMatrix(const Matrix& from, const Matrix& to, float t) {
    // The ends return the given matrices whole, flags and any scale included; in between, only
    // rotation and position survive.
    if (t <= 0) return from;
    if (t >= 1) return to;
    Matrix m = slerp(Quat::fromMatrix(from), Quat::fromMatrix(to), t).toMatrix();
    m.pos = lerp(from.pos, to.pos, t);
    return m;
}

}  // namespace mv2::scene
