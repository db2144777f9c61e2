#include "platform/gpu/mat4.h"

namespace mv2::gpu {

Mat4 fromScene(const scene::Matrix& s) {
    Mat4 r;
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

std::array<float, 9> normalMatrix(const scene::Matrix& matrix) {
    scene::Matrix rotation = matrix;
    rotation.pos = {0, 0, 0};
    const auto inverse = scene::invert(rotation);
    const scene::Matrix& n = inverse ? *inverse : rotation;
    // The inverse transpose in column-vector form is the inverse's own rows laid out as rows.
    return {n.right.x, n.up.x, n.at.x, n.right.y, n.up.y, n.at.y, n.right.z, n.up.z, n.at.z};
}

}  // namespace mv2::gpu
