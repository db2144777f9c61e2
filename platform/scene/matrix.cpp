#include "platform/scene/matrix.h"

#include <cmath>

namespace mv2::scene {
namespace {

// The type two matrices keep when combined: orthonormal only when both were.
std::uint32_t combinedType(const Matrix& a, const Matrix& b) {
    return (a.type() == kMatrixTypeOrthonormal && b.type() == kMatrixTypeOrthonormal) ? kMatrixTypeOrthonormal : 0;
}

void combine(Matrix& m, const Matrix& t, CombineOp op) {
    switch (op) {
        case CombineOp::Replace: m = t; break;
        case CombineOp::Pre: m = multiply(t, m); break;
        case CombineOp::Post: m = multiply(m, t); break;
    }
}

// A unit vector at right angles to `v`, for when a cross product has nothing to work with.
V3d anyPerpendicular(V3d v) {
    const V3d other = std::fabs(v.x) < 0.9f ? V3d{1, 0, 0} : V3d{0, 1, 0};
    return normalized(cross(other, v));
}

}  // namespace

Matrix Matrix::translation(V3d offset) {
    Matrix m;
    m.pos = offset;
    return m;
}

Matrix Matrix::rotation(V3d axis, float degrees) {
    Matrix m;
    if (normalizeInPlace(axis) == 0) return m;
    const float a = degToRad(degrees);
    const float c = std::cos(a), s = std::sin(a), t = 1 - c;
    // Each row is the image of a basis vector (Rodrigues' rotation formula).
    auto rotated = [&](V3d v) { return v * c + cross(axis, v) * s + axis * (dot(axis, v) * t); };
    m.right = rotated({1, 0, 0});
    m.up = rotated({0, 1, 0});
    m.at = rotated({0, 0, 1});
    return m;
}

Matrix Matrix::scaling(V3d factors) {
    Matrix m;
    m.right = {factors.x, 0, 0};
    m.up = {0, factors.y, 0};
    m.at = {0, 0, factors.z};
    m.flags = (factors.x == 1 && factors.y == 1 && factors.z == 1) ? kMatrixTypeOrthonormal : 0;
    return m;
}

void Matrix::translate(V3d offset, CombineOp op) { combine(*this, translation(offset), op); }
void Matrix::rotate(V3d axis, float degrees, CombineOp op) { combine(*this, rotation(axis, degrees), op); }
void Matrix::scale(V3d factors, CombineOp op) { combine(*this, scaling(factors), op); }
void Matrix::transform(const Matrix& other, CombineOp op) { combine(*this, other, op); }

void Matrix::orthonormalize() {
    if (normalizeInPlace(at) == 0) at = {0, 0, 1};
    right = cross(up, at);
    if (normalizeInPlace(right) == 0) right = anyPerpendicular(at);
    up = cross(at, right);
    flags = (flags & ~kMatrixTypeMask) | kMatrixTypeOrthonormal;
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m;
    m.right = transformVector(a.right, b);
    m.up = transformVector(a.up, b);
    m.at = transformVector(a.at, b);
    m.pos = transformPoint(a.pos, b);
    m.flags = combinedType(a, b);
    return m;
}

std::optional<Matrix> invert(const Matrix& m) {
    Matrix r;
    if (m.type() == kMatrixTypeOrthonormal) {
        // The inverse of a rotation is its transpose; no division can fail.
        r.right = {m.right.x, m.up.x, m.at.x};
        r.up = {m.right.y, m.up.y, m.at.y};
        r.at = {m.right.z, m.up.z, m.at.z};
    } else {
        // Rows of the inverse are the cross products of the columns' neighbours over the determinant.
        const V3d c0 = cross(m.up, m.at), c1 = cross(m.at, m.right), c2 = cross(m.right, m.up);
        const float det = dot(m.right, c0);
        if (!std::isfinite(det) || std::fabs(det) < 1e-12f) return std::nullopt;
        const float inv = 1.0f / det;
        r.right = {c0.x * inv, c1.x * inv, c2.x * inv};
        r.up = {c0.y * inv, c1.y * inv, c2.y * inv};
        r.at = {c0.z * inv, c1.z * inv, c2.z * inv};
        r.flags = 0;
    }
    r.pos = -transformVector(m.pos, r);
    return r;
}

V3d transformVector(V3d v, const Matrix& m) { return m.right * v.x + m.up * v.y + m.at * v.z; }
V3d transformPoint(V3d p, const Matrix& m) { return transformVector(p, m) + m.pos; }

}  // namespace mv2::scene
