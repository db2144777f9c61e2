/*
 * Turns a scene texture's filter mode, addressing and anisotropy into a SamplerState, and a
 * SamplerState into a GL sampler object. Minifying and mip filters stay separate in the state and
 * are joined into GL's single setting only when the object is made, since that depends on whether
 * the textures have mip levels. The caller owns the object returned.
 */
#include "platform/gpu/sampler_state.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"

#include <algorithm>

namespace mv2::gpu {
namespace {

GLint wrap(TextureAddress mode) {
    switch (mode) {
        case TextureAddress::Mirror: return GL_MIRRORED_REPEAT;
        case TextureAddress::Clamp: return GL_CLAMP_TO_EDGE;
        case TextureAddress::Border: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

TextureAddress address(scene::AddressMode mode) {
    switch (mode) {
        case scene::AddressMode::Mirror: return TextureAddress::Mirror;
        case scene::AddressMode::Clamp: return TextureAddress::Clamp;
        case scene::AddressMode::Border: return TextureAddress::Border;
        default: return TextureAddress::Wrap;
    }
}

GLint minFilter(const SamplerState& s, bool mipmapped) {
    const bool linear = s.minFilter != TextureFilter::Point;
    // In GL a texture without its mip levels is incomplete under a mipmapping filter, so the mip
    // filter is ignored there.
    if (!mipmapped || s.mipFilter == TextureFilter::None) return linear ? GL_LINEAR : GL_NEAREST;
    if (s.mipFilter == TextureFilter::Point) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

}  // namespace

SamplerState SamplerState::of(const scene::Texture& texture) {
    using scene::FilterMode;
    SamplerState s;
    const FilterMode mode = texture.filter();
    // These names put the filter between levels first: LinearMipNearest takes the nearest texel
    // within a level and blends two levels.
    const bool point =
        mode == FilterMode::Nearest || mode == FilterMode::MipNearest || mode == FilterMode::LinearMipNearest;
    s.minFilter = s.magFilter = point ? TextureFilter::Point : TextureFilter::Linear;
    switch (mode) {
        case FilterMode::MipNearest:
        case FilterMode::MipLinear: s.mipFilter = TextureFilter::Point; break;
        case FilterMode::LinearMipNearest:
        case FilterMode::LinearMipLinear: s.mipFilter = TextureFilter::Linear; break;
        // Nearest and Linear name no mip filter, yet a texture with mip levels still blends
        // between them.
        default: s.mipFilter = texture.mipmapped() ? TextureFilter::Linear : TextureFilter::None;
    }
    s.addressU = address(texture.addressU());
    s.addressV = address(texture.addressV());
    s.maxAnisotropy = std::max(1, texture.anisotropy());
    return s;
}

SamplerState SamplerState::clamped(TextureFilter filter) {
    SamplerState s;
    s.minFilter = s.magFilter = filter;
    s.addressU = s.addressV = TextureAddress::Clamp;
    return s;
}

unsigned makeSamplerObject(const SamplerState& s, bool mipmapped) {
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter(s, mipmapped));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s.magFilter == TextureFilter::Point ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(s.addressU));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(s.addressV));
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, s.borderColour.data());
    // A request for 16 on a device limited to 8 gives 8. At 1 the call is skipped, as that is GL's
    // default.
    const float level = std::min(static_cast<float>(s.maxAnisotropy), glLimits().maxAnisotropy);
    if (level > 1) glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, level);
    return sampler;
}

}  // namespace mv2::gpu
