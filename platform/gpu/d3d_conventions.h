#pragma once

#include "platform/gpu/camera.h"
#include "platform/gpu/mat4.h"

#include <array>

namespace mv2::gpu {

// Direct3D's conventions, kept in this one place: matrices act on row vectors,
// the view space is left-handed (x right, y up, z into the picture) and clip-space
// depth runs 0..w. Shaders, shadows and water build their matrices in this form,
// as the effect files they replace expect; `toGlClip` turns the product into the
// device's own clip space.
struct D3DMatrix {
    std::array<std::array<float, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

    static D3DMatrix identity() { return {}; }
    // A scene matrix (right, up, at, position rows) as a world matrix.
    static D3DMatrix fromScene(const scene::Matrix& matrix);
    friend D3DMatrix operator*(const D3DMatrix& a, const D3DMatrix& b);
    std::array<float, 4> transform(const std::array<float, 4>& row) const;
};

// The camera's view: the inverse of its frame's world matrix with the x axis
// negated, which turns the right-handed camera frame into a left-handed view.
D3DMatrix d3dView(const Camera& camera);
// Perspective with x scale 1 / view-window x, y scale 1 / view-window y, depth 0..1 from near to far.
D3DMatrix d3dPerspective(float viewWindowX, float viewWindowY, float nearClip, float farClip);
// As D3DXMatrixOrthoLH: a box width x height around the axis, depth 0..1 from near to far.
D3DMatrix d3dOrthoLH(float width, float height, float nearClip, float farClip);
// The camera's own projection in this form (perspective or parallel).
D3DMatrix d3dProjection(const Camera& camera);

// A Direct3D matrix for the device (a world matrix such as an effect's "matWorld"):
// the same placement, acting on column vectors.
Mat4 toGl(const D3DMatrix& matrix);
// Clip space of a Direct3D world-view-projection product to the device's: depth
// 0..w becomes -w..w and y is flipped (rasters keep their top row first).
Mat4 toGlClip(const D3DMatrix& worldViewProjection);

}  // namespace mv2::gpu
