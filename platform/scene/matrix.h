#pragma once

#include "platform/scene/vector.h"

#include <cstdint>
#include <optional>

namespace mv2::scene {

// How a new transformation joins the one a matrix already holds. Matrices act on
// row vectors (p' = p * M), so "pre" applies the new transformation first, in the
// matrix's own space, and "post" applies it last, in the parent's space.
enum class CombineOp { Replace = 0, Pre = 1, Post = 2 };

// The matrix type bits: what is known about the three axis vectors. `update()`
// clears them when a matrix has been changed by hand.
constexpr std::uint32_t kMatrixTypeNormal = 1;
constexpr std::uint32_t kMatrixTypeOrthogonal = 2;
constexpr std::uint32_t kMatrixTypeOrthonormal = 3;
constexpr std::uint32_t kMatrixTypeMask = 3;

// A placement: the right, up and at axes and the position. Point p maps to
// p.x * right + p.y * up + p.z * at + pos.
struct Matrix {
    V3d right{1, 0, 0};
    std::uint32_t flags = kMatrixTypeOrthonormal;
    V3d up{0, 1, 0};
    V3d at{0, 0, 1};
    V3d pos{0, 0, 0};

    static Matrix identity() { return {}; }
    static Matrix translation(V3d offset);
    // Rotation about `axis` (normalised here) by `degrees`, counter-clockwise when
    // looking down the axis toward the origin.
    static Matrix rotation(V3d axis, float degrees);
    static Matrix scaling(V3d factors);

    std::uint32_t type() const { return flags & kMatrixTypeMask; }
    // Marks the matrix as changed by hand: nothing is known about its axes any more.
    void update() { flags &= ~kMatrixTypeMask; }

    void translate(V3d offset, CombineOp op);
    void rotate(V3d axis, float degrees, CombineOp op);
    void scale(V3d factors, CombineOp op);
    void transform(const Matrix& other, CombineOp op);

    // Makes the axes unit length and at right angles. The at axis keeps its
    // direction; right and up are rebuilt around it, so a matrix that drifted
    // through many small rotations keeps pointing where it pointed.
    void orthonormalize();

    friend bool operator==(const Matrix& a, const Matrix& b) = default;
};

// a then b: the matrix that maps p to (p * a) * b.
Matrix multiply(const Matrix& a, const Matrix& b);
// The inverse placement; nullopt when the axes are degenerate (no inverse exists).
std::optional<Matrix> invert(const Matrix& m);
V3d transformPoint(V3d p, const Matrix& m);
V3d transformVector(V3d v, const Matrix& m);

}  // namespace mv2::scene
