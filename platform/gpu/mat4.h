#pragma once

#include "platform/scene/matrix.h"

#include <array>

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

}  // namespace mv2::gpu
