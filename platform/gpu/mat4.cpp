/*
 * Converts scene matrices to OpenGL's column form and combines, inverts and applies them to
 * normals and planes. `carryPlane` builds on `inverse` and passes on its empty result for a
 * singular matrix.
 */
#include "platform/gpu/mat4.h"

#include <cmath>
#include <utility>

namespace mv2::gpu {

Mat4 fromScene(const scene::Matrix& s) {
    Mat4 r;
    // Storage runs column by column, so each group of four is a column: `pos` fills m[12] to
    // m[14], which is column 3.
    r.m = {s.right.x, s.right.y, s.right.z, 0, s.up.x,  s.up.y,  s.up.z,  0,
           s.at.x,    s.at.y,    s.at.z,    0, s.pos.x, s.pos.y, s.pos.z, 1};
    return r;
}

Mat4 then(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += b.at(row, k) * a.at(k, col);
            r.at(row, col) = sum;
        }
    return r;
}

// A singular matrix has no inverse, so its own axes are used instead. Results are not of unit
// length when the matrix scales.
std::array<float, 9> normalMatrix(const scene::Matrix& matrix) {
    scene::Matrix rotation = matrix;
    rotation.pos = {0, 0, 0};
    const auto inverse = scene::invert(rotation);
    const scene::Matrix& n = inverse ? *inverse : rotation;
    // The inverse transpose in column-vector form is the inverse's own rows laid out as rows.
    return {n.right.x, n.up.x, n.at.x, n.right.y, n.up.y, n.at.y, n.right.z, n.up.z, n.at.z};
}

std::optional<Mat4> inverse(const Mat4& a) {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double w[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            w[i][j] = a.at(i, j);
            w[i][j + 4] = i == j ? 1 : 0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
        // No usable pivot remains in this column, so the matrix counts as singular.
        if (std::fabs(w[pivot][c]) < 1e-12) return std::nullopt;
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(w[c][j], w[pivot][j]);
        // Copied first, because the division overwrites the pivot itself; `f` below is copied for
        // the same reason.
        const double d = w[c][c];
        for (int j = 0; j < 8; ++j) w[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = w[r][c];
            for (int j = 0; j < 8; ++j) w[r][j] -= f * w[c][j];
        }
    }
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.at(i, j) = static_cast<float>(w[i][j + 4]);
    return r;
}

std::optional<std::array<float, 4>> carryPlane(const std::array<float, 4>& plane, const Mat4& m) {
    const auto inv = inverse(m);
    if (!inv) return std::nullopt;
    // dot(q, m p) = dot(plane, p) for q = inverse(m) transposed times the plane.
    std::array<float, 4> q{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) q[col] += inv->at(row, col) * plane[row];
    return q;
}

}  // namespace mv2::gpu
