#pragma once

#include "platform/gpu/d3d_conventions.h"
#include "platform/gpu/render_states.h"

#include <array>
#include <optional>

// The D3DX helpers the shadow passes and the water build their matrices with,
// on the row-vector D3DMatrix of d3d_conventions.h (which maps the results to
// OpenGL). Angles in radians, as D3DX takes them.
namespace mv2::gpu {

// As D3DXMatrixLookAtLH: a left-handed view from `eye` toward `target`.
D3DMatrix d3dLookAtLH(scene::V3d eye, scene::V3d target, scene::V3d up);
// As D3DXMatrixPerspectiveFovLH: vertical field of view, width / height, depth 0..1.
D3DMatrix d3dPerspectiveFovLH(float fovY, float aspect, float nearClip, float farClip);
D3DMatrix transpose(const D3DMatrix& m);
// Nothing for a singular matrix.
std::optional<D3DMatrix> inverse(const D3DMatrix& m);
// A plane (a, b, c, d), keeping the points with a x + b y + c z + d >= 0, carried
// along with points that `m` transforms (by its inverse transpose, as the water's
// clip planes are); nothing for a singular matrix.
std::optional<std::array<float, 4>> transformPlane(const std::array<float, 4>& plane, const D3DMatrix& m);

// Direct3D's cull modes (D3DCULL numbering), named by the winding the viewer sees.
enum class D3DCull { None = 1, Clockwise = 2, CounterClockwise = 3 };
// Scene models face the viewer counter-clockwise, so D3DCULL_CCW drops their
// front faces (as the reflection pass wants, its picture being mirrored) and
// D3DCULL_CW their back faces.
CullMode cullFromD3D(D3DCull mode);

}  // namespace mv2::gpu
