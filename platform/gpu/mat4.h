#pragma once

#include "platform/scene/matrix.h"

#include <array>
#include <optional>

namespace mv2::gpu {

// A 4 x 4 matrix in OpenGL's column-major order, acting on column vectors.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }
};

// The same placement as a scene matrix (which acts on row vectors): its rows,
// right, up, at and position, become the columns.
Mat4 fromScene(const scene::Matrix& matrix);
// a applied first, then b (for column vectors: b * a).
Mat4 then(const Mat4& a, const Mat4& b);
// The upper 3 x 3, inverted and transposed, for normals (column-major, 9 floats).
std::array<float, 9> normalMatrix(const scene::Matrix& matrix);
// Nothing for a singular matrix.
std::optional<Mat4> inverse(const Mat4& m);
// A plane (a, b, c, d) of the points p with dot(plane, p) >= 0, in the space that `m`
// carries the points to: dot(result, m p) = dot(plane, p). Nothing for a singular matrix.
std::optional<std::array<float, 4>> carryPlane(const std::array<float, 4>& plane, const Mat4& m);

}  // namespace mv2::gpu
