#pragma once

#include "platform/scene/texture.h"

#include <array>

namespace mv2::gpu {

// Direct3D's sampler settings (D3DSAMP_*), in its numbering.
enum class TextureFilter { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };
enum class TextureAddress { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };

// How a texture is sampled: filters within and between mip levels, addressing
// outside 0..1 and the anisotropy. A mip filter on a texture without mip levels
// samples its first level.
struct SamplerState {
    TextureFilter minFilter = TextureFilter::Linear;
    TextureFilter magFilter = TextureFilter::Linear;
    TextureFilter mipFilter = TextureFilter::None;
    TextureAddress addressU = TextureAddress::Wrap;
    TextureAddress addressV = TextureAddress::Wrap;
    int maxAnisotropy = 1;
    std::array<float, 4> borderColour{0, 0, 0, 0};

    friend bool operator==(const SamplerState&, const SamplerState&) = default;

    // A scene texture's filter mode, addressing and anisotropy in these terms. The
    // modes keep the scene library's meaning: 3 point-sampled per mip level, 4
    // bilinear per mip level, 5 point-sampled blended between levels, 6 trilinear.
    static SamplerState of(const scene::Texture& texture);
    static SamplerState clamped(TextureFilter filter = TextureFilter::Linear);
};

// A new GL sampler object for the state (GlState::sampler keeps them): `mipmapped`
// says whether the textures it samples have mip levels to filter between.
unsigned makeSamplerObject(const SamplerState& state, bool mipmapped);

}  // namespace mv2::gpu
