#pragma once

#include <array>
#include <optional>

namespace mv2::gpu {

enum class CullMode { None = 1, Back = 2, Front = 3 };
// How a fragment's depth is compared with the depth buffer's (Direct3D's numbering):
// it is drawn when the comparison holds.
enum class ZFunction { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
// Blend factors in Direct3D's numbering (the one stored materials use for their
// dual-texture blend): a colour is source x source factor (op) destination x destination factor.
enum class BlendFactor {
    Zero = 1,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor,
    SrcAlphaSat,
    BothSrcAlpha,     // source alpha, and the destination takes its inverse
    BothInvSrcAlpha,  // inverse source alpha, and the destination takes source alpha
    BlendFactor,      // the constant `blendColour`
    InvBlendFactor,
};
enum class BlendOp { Add = 1, Subtract, RevSubtract, Min, Max };

constexpr int kMaxClipPlanes = 6;
// The space a clip plane is given in. World planes (the fixed-function pipeline's) are
// taken to clip space with the drawing's world-to-clip matrix; Direct3D clip-space
// planes are those an effect sets for its own projection (the water's passes build
// them with transformPlane from their view-projection).
enum class ClipSpace { World, Direct3DClip };
struct ClipPlane {
    bool on = false;
    std::array<float, 4> plane{0, 1, 0, 0};  // a x + b y + c z + d w; the negative side is cut
    ClipSpace space = ClipSpace::World;
    friend bool operator==(const ClipPlane&, const ClipPlane&) = default;
};

// The fixed-function settings every draw uses: the renderer's draws, effect passes,
// dynamic buffers and immediate mode. Defaults: depth test and write on (nearer or
// equal depth draws), no blending, back faces culled, no alpha test, the full depth range.
struct RenderStates {
    bool zTest = true;
    bool zWrite = true;
    ZFunction zFunction = ZFunction::LessEqual;
    bool blend = false;  // Direct3D's alpha-blend switch ("vertex alpha" in the scene library)
    BlendFactor srcBlend = BlendFactor::SrcAlpha;
    BlendFactor destBlend = BlendFactor::InvSrcAlpha;
    BlendOp blendOp = BlendOp::Add;
    std::array<float, 4> blendColour{1, 1, 1, 1};  // for BlendFactor::BlendFactor
    CullMode cull = CullMode::Back;
    int alphaTestReference = 0;     // 0..255: fragments with less alpha are dropped
    float depthBias = 0;            // in depth-buffer steps, pushes the drawing away
    float slopeScaleDepthBias = 0;  // times the triangle's depth slope
    float depthMin = 0, depthMax = 1;
    std::array<ClipPlane, kMaxClipPlanes> clipPlanes{};
    bool colourWrite = true;

    friend bool operator==(const RenderStates&, const RenderStates&) = default;
};

// The render states an effect pass sets for its draws (its own states block); the
// rest come from the renderer's states.
struct PassStates {
    std::optional<bool> zTest, zWrite, blend;
    std::optional<ZFunction> zFunction;
    std::optional<BlendFactor> srcBlend, destBlend;
    std::optional<BlendOp> blendOp;
    std::optional<CullMode> cull;
    std::optional<int> alphaTestReference;
    std::optional<float> depthBias, slopeScaleDepthBias;
    std::optional<bool> colourWrite;

    // `base` with this pass's states laid over it.
    RenderStates over(RenderStates base) const;
    bool empty() const;
};

}  // namespace mv2::gpu
