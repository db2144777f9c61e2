#include "platform/gpu/d3dx.h"

#include <cmath>
#include <utility>

namespace mv2::gpu {

D3DMatrix d3dLookAtLH(scene::V3d eye, scene::V3d target, scene::V3d up) {
    const scene::V3d z = scene::normalized(target - eye);
    const scene::V3d x = scene::normalized(scene::cross(up, z));
    const scene::V3d y = scene::cross(z, x);
    D3DMatrix r;
    r.m[0] = {x.x, y.x, z.x, 0};
    r.m[1] = {x.y, y.y, z.y, 0};
    r.m[2] = {x.z, y.z, z.z, 0};
    r.m[3] = {-scene::dot(x, eye), -scene::dot(y, eye), -scene::dot(z, eye), 1};
    return r;
}

D3DMatrix d3dPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
    const float yScale = 1.0f / std::tan(fovY / 2);
    return d3dPerspective(aspect / yScale, 1 / yScale, zn, zf);
}

D3DMatrix transpose(const D3DMatrix& a) {
    D3DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

std::optional<D3DMatrix> inverse(const D3DMatrix& a) {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double w[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            w[i][j] = a.m[i][j];
            w[i][j + 4] = i == j ? 1 : 0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
        if (std::fabs(w[pivot][c]) < 1e-12) return std::nullopt;
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(w[c][j], w[pivot][j]);
        const double d = w[c][c];
        for (int j = 0; j < 8; ++j) w[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = w[r][c];
            for (int j = 0; j < 8; ++j) w[r][j] -= f * w[c][j];
        }
    }
    D3DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(w[i][j + 4]);
    return r;
}

std::optional<std::array<float, 4>> transformPlane(const std::array<float, 4>& plane, const D3DMatrix& m) {
    const auto inv = inverse(m);
    if (!inv) return std::nullopt;
    // dot(plane', p * m) = dot(plane, p) for plane' = plane * transpose(inverse(m)).
    return transpose(*inv).transform(plane);
}

CullMode cullFromD3D(D3DCull mode) {
    switch (mode) {
        case D3DCull::None: return CullMode::None;
        case D3DCull::Clockwise: return CullMode::Back;
        case D3DCull::CounterClockwise: return CullMode::Front;
    }
    return CullMode::None;
}

}  // namespace mv2::gpu
