/*
 * Builds view, projection and world matrices for row vectors and converts them to the
 * column-vector form GL takes. A world matrix, d3dView and d3dProjection are multiplied in that
 * order, and toGlClip is applied last, to the finished product.
 */
#include "platform/gpu/d3d_conventions.h"

namespace mv2::gpu {

D3DMatrix D3DMatrix::fromScene(const scene::Matrix& s) {
    D3DMatrix r;
    r.m = {{{s.right.x, s.right.y, s.right.z, 0},
            {s.up.x, s.up.y, s.up.z, 0},
            {s.at.x, s.at.y, s.at.z, 0},
            {s.pos.x, s.pos.y, s.pos.z, 1}}};
    return r;
}

// With row vectors a * b applies a first and then b. The sum goes into a separate result, so
// either operand may be the variable being assigned.
D3DMatrix operator*(const D3DMatrix& a, const D3DMatrix& b) {
    D3DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

std::array<float, 4> D3DMatrix::transform(const std::array<float, 4>& row) const {
    std::array<float, 4> out{};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) out[j] += row[k] * m[k][j];
    return out;
}

D3DMatrix d3dView(const Camera& camera) {
    D3DMatrix view = D3DMatrix::fromScene(camera.worldToCamera());
    // Column 0 yields the output x, so negating it mirrors view space after the camera transform.
    for (int row = 0; row < 4; ++row) view.m[row][0] = -view.m[row][0];
    return view;
}

D3DMatrix d3dPerspective(float wx, float wy, float n, float f) {
    D3DMatrix p;
    // Depth is (z * f - n * f) / (f - n) over w = z. With n = 1 and f = 101, z = 1 gives 0 and z =
    // 101 gives 101 / 101 = 1. The planes must differ and the window sizes be nonzero.
    p.m = {{{1 / wx, 0, 0, 0}, {0, 1 / wy, 0, 0}, {0, 0, f / (f - n), 1}, {0, 0, -n * f / (f - n), 0}}};
    return p;
}

D3DMatrix d3dOrthoLH(float w, float h, float n, float f) {
    D3DMatrix p;
    p.m = {{{2 / w, 0, 0, 0}, {0, 2 / h, 0, 0}, {0, 0, 1 / (f - n), 0}, {0, 0, -n / (f - n), 1}}};
    return p;
}

D3DMatrix d3dProjection(const Camera& camera) {
    // The view window holds half extents, while the orthographic box takes full width and height,
    // hence the doubling.
    if (camera.projection == Projection::Parallel)
        return d3dOrthoLH(2 * camera.viewWindowX, 2 * camera.viewWindowY, camera.nearClip, camera.farClip);
    return d3dPerspective(camera.viewWindowX, camera.viewWindowY, camera.nearClip, camera.farClip);
}

Mat4 toGl(const D3DMatrix& d) {
    // Row i of the row-vector form is column i of the column-vector form.
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) r.at(i, k) = d.m[k][i];
    return r;
}

Mat4 toGlClip(const D3DMatrix& d) {
    Mat4 r = toGl(d);
    for (int k = 0; k < 4; ++k) {
        r.at(1, k) = -r.at(1, k);                  // y flipped
        // Row 3 (w) is left unchanged, so this may read it in place. With w = 2, depth 0 becomes
        // -2 and depth 2 stays 2.
        r.at(2, k) = 2 * r.at(2, k) - r.at(3, k);  // depth 0..w to -w..w
    }
    return r;
}

}  // namespace mv2::gpu
