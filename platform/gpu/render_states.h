#pragma once

#include <array>

namespace mv2::gpu {

enum class CullMode { None = 1, Back = 2, Front = 3 };
// How a fragment's depth is compared with the depth buffer's (Direct3D's numbering):
// it is drawn when the comparison holds.
enum class ZFunction { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

// The fixed-function settings every draw uses. Defaults: depth test and write
// on (nearer or equal depth draws), no blending, back faces culled, no alpha test, the full depth range.
struct RenderStates {
    bool zTest = true;
    bool zWrite = true;
    ZFunction zFunction = ZFunction::LessEqual;
    bool blend = false;  // source alpha over inverse source alpha
    CullMode cull = CullMode::Back;
    int alphaTestReference = 0;  // 0..255: fragments with less alpha are dropped
    float depthBias = 0;         // in depth-buffer steps, pushes the drawing away
    float depthMin = 0, depthMax = 1;
    bool clipPlaneOn = false;
    std::array<float, 4> clipPlane{0, 1, 0, 0};  // world plane a x + b y + c z + d; the negative side is cut

    // Puts the states into GL.
    void apply() const;
};

}  // namespace mv2::gpu
