/*
 * Supplies look-at, field-of-view, inverse and plane helpers on top of the row-vector matrices,
 * plus the mapping of cull modes. Inversion is passed to the column-vector routine through toGl,
 * and transformPlane builds on that inverse, so a singular matrix comes back as nullopt from both.
 */
#include "platform/gpu/d3dx.h"

#include <cmath>

namespace mv2::gpu {

D3DMatrix d3dLookAtLH(scene::V3d eye, scene::V3d target, scene::V3d up) {
    // The target must differ from the eye, and up must not be parallel to the viewing direction,
    // or the cross product below has no direction.
    const scene::V3d z = scene::normalized(target - eye);
    const scene::V3d x = scene::normalized(scene::cross(up, z));
    const scene::V3d y = scene::cross(z, x);
    D3DMatrix r;
    // The axes stand in columns because a rotation's inverse is its transpose; the last row then
    // moves the eye to the origin.
    r.m[0] = {x.x, y.x, z.x, 0};
    r.m[1] = {x.y, y.y, z.y, 0};
    r.m[2] = {x.z, y.z, z.z, 0};
    r.m[3] = {-scene::dot(x, eye), -scene::dot(y, eye), -scene::dot(z, eye), 1};
    return r;
}

D3DMatrix d3dPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
    const float yScale = 1.0f / std::tan(fovY / 2);
    // d3dPerspective inverts its window sizes, so they are passed as reciprocals of the scales. A
    // 90 degree fovY with aspect 1.5 gives a window of 1.5 by 1.
    return d3dPerspective(aspect / yScale, 1 / yScale, zn, zf);
}

D3DMatrix transpose(const D3DMatrix& a) {
    D3DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

std::optional<D3DMatrix> inverse(const D3DMatrix& a) {
    // The column-vector form is the transpose, and so is its inverse.
    const auto inv = gpu::inverse(toGl(a));
    if (!inv) return std::nullopt;
    D3DMatrix r;
    // The swapped indices undo the transposition made by toGl.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = inv->at(j, i);
    return r;
}

std::optional<std::array<float, 4>> transformPlane(const std::array<float, 4>& plane, const D3DMatrix& m) {
    // For a move by 5 along z, the plane (0, 0, 1, 0) becomes (0, 0, 1, -5), which keeps z >= 5.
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
