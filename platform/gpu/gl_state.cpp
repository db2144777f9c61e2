/*
 * Keeps a shadow of the OpenGL state last sent, so that repeated binds and render states cost no
 * driver call, and translates Direct3D-style states into OpenGL's. `reset` has to run with the
 * context current before the rest: it makes the shared uniform buffers and marks the shadow
 * unknown. A draw then passes its states to `applyStates`, which lays the open pass over them,
 * sends the differences and refreshes the clip plane and alpha block. Binding behind the shadow's
 * back makes later calls skip work that is needed. The delete helpers at the end tell the shadow
 * before a name is freed.
 */
#include "platform/gpu/gl_state.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/shader_prelude.h"

#include <algorithm>
#include <cstring>

namespace mv2::gpu {

namespace {

GLenum blendFactor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SrcColor: return GL_SRC_COLOR;
        case BlendFactor::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        // The "both" factors get here only as a destination factor, where they count as their
        // plain counterparts; `blendFactors` catches them as a source.
        case BlendFactor::SrcAlpha:
        case BlendFactor::BothSrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::InvSrcAlpha:
        case BlendFactor::BothInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestAlpha: return GL_DST_ALPHA;
        case BlendFactor::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::DestColor: return GL_DST_COLOR;
        case BlendFactor::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
        case BlendFactor::BlendFactor: return GL_CONSTANT_COLOR;
        case BlendFactor::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

// Direct3D's "both" factors set the destination factor too.
std::pair<GLenum, GLenum> blendFactors(const RenderStates& s) {
    // `destBlend` is ignored here: with BothSrcAlpha as source and One as destination, the result
    // is still source alpha and one minus source alpha.
    if (s.srcBlend == BlendFactor::BothSrcAlpha) return {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    if (s.srcBlend == BlendFactor::BothInvSrcAlpha) return {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA};
    return {blendFactor(s.srcBlend), blendFactor(s.destBlend)};
}

GLenum blendOp(BlendOp op) {
    switch (op) {
        case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
        case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOp::Min: return GL_MIN;
        case BlendOp::Max: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

void enable(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// A plane of Direct3D's clip space (depth 0..w) in the device's (depth -w..w, y flipped).
std::array<float, 4> fromDirect3DClip(const std::array<float, 4>& p) {
    // The device's point is (x, -y, 2z - w, w), so z = (z' + w') / 2, and the plane's z part
    // splits evenly between the new z and w. The near plane z >= 0, given as (0, 0, 1, 0), becomes
    // (0, 0, 0.5, 0.5), which is OpenGL's z' + w' >= 0.
    return {p[0], -p[1], p[2] / 2, p[3] + p[2] / 2};
}

}  // namespace

// The first call runs the queries and needs a current context; later calls return the stored
// values without touching GL.
const GlLimits& glLimits() {
    static const GlLimits limits = [] {
        GlLimits l;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &l.maxTextureSize);
        glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &l.maxArrayLayers);
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &l.maxTextureUnits);
        glGetIntegerv(GL_MAX_SAMPLES, &l.maxSamples);
        glGetIntegerv(GL_MAX_CLIP_DISTANCES, &l.maxClipDistances);
        float anisotropy = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
        // Where the driver does not know the anisotropy query it raises an error, and 1, meaning
        // no anisotropic filtering, is kept.
        l.maxAnisotropy = glGetError() == GL_NO_ERROR ? std::max(1.0f, anisotropy) : 1.0f;
        l.maxSamples = std::max(1, l.maxSamples);
        return l;
    }();
    return limits;
}

GlState& GlState::current() {
    static GlState state;
    return state;
}

// Marks the shadow as unknown so that the next call of each kind reaches GL. The buffers and
// samplers are made anew only when `context` differs from the last one.
void GlState::reset(const void* context) {
    // ~0u stands for "unknown". Zero would not do, because binding 0 is a real request and would
    // be skipped.
    program_ = vao_ = ~0u;
    activeUnit_ = -1;
    textures_.fill({~0u, ~0u});
    samplers_.fill(~0u);
    statesKnown_ = false;
    clipEnabled_ = -1;
    pass_ = nullptr;
    // No block can equal this fill: the three floats after the alpha reference are 0 in each block
    // built, so the next `applyDeviceBlock` must upload.
    deviceBlock_.fill(-1);
    if (context != context_) {
        // Objects made in another context are that context's own.
        samplerCache_.clear();
        context_ = context;
        // The shared blocks: clip planes and alpha test, and the bone palette.
        glGenBuffers(1, &deviceBuffer_);
        glBindBuffer(GL_UNIFORM_BUFFER, deviceBuffer_);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(deviceBlock_), nullptr, GL_DYNAMIC_DRAW);
        glGenBuffers(1, &skinBuffer_);
        glBindBuffer(GL_UNIFORM_BUFFER, skinBuffer_);
        // 256 bones of 12 floats make 12288 bytes; `uploadSkin` cuts its input to the same size.
        glBufferData(GL_UNIFORM_BUFFER, kMaxSkinBones * 12 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, kDeviceBlockBinding, deviceBuffer_);
    glBindBufferBase(GL_UNIFORM_BUFFER, kSkinBlockBinding, skinBuffer_);
    // Vertex arrays without bone weights or colours read these: no skinning, white.
    glVertexAttrib4f(kBoneWeightsLocation, 0, 0, 0, 0);
    glVertexAttrib4f(kBoneIndicesLocation, 0, 0, 0, 0);
    glVertexAttrib4f(kColourLocation, 1, 1, 1, 1);
    // The device's projection turns the picture upside down to keep rasters top row
    // first, which turns the winding of every triangle round as well.
    glFrontFace(GL_CW);
}

void GlState::useProgram(unsigned program) {
    if (program == program_) return;
    glUseProgram(program);
    program_ = program;
}

void GlState::bindVertexArray(unsigned vao) {
    if (vao == vao_) return;
    glBindVertexArray(vao);
    vao_ = vao;
}

// Units 0 to 15 are shadowed; a bind to a higher unit goes to GL each time. The shadow holds one
// target and name per unit, so alternating two targets on a unit rebinds them. An early return
// leaves the active unit as it was, which `editTexture` has to allow for.
void GlState::bindTexture(int unit, unsigned target, unsigned texture) {
    const bool tracked = unit >= 0 && unit < kTrackedTextureUnits;
    if (tracked && textures_[unit] == std::pair{target, texture}) return;
    if (unit != activeUnit_) {
        glActiveTexture(GL_TEXTURE0 + unit);
        activeUnit_ = unit;
    }
    glBindTexture(target, texture);
    if (tracked) textures_[unit] = {target, texture};
}

void GlState::editTexture(unsigned target, unsigned texture) {
    bindTexture(kEditUnit, target, texture);
    // When the texture was already on the edit unit, `bindTexture` returned early and another unit
    // may still be active. Without this step the upload that follows would go to that unit's
    // texture.
    if (activeUnit_ != kEditUnit) {
        glActiveTexture(GL_TEXTURE0 + kEditUnit);
        activeUnit_ = kEditUnit;
    }
}

// A unit whose texture was deleted (0) or that is unknown since `reset` (~0u) counts as empty.
bool GlState::boundTexture(int unit, unsigned target) const {
    if (unit < 0 || unit >= kTrackedTextureUnits) return false;
    const auto& [boundTarget, name] = textures_[unit];
    return boundTarget == target && name != 0 && name != ~0u;
}

void GlState::bindSampler(int unit, unsigned sampler) {
    const bool tracked = unit >= 0 && unit < kTrackedTextureUnits;
    if (tracked && samplers_[unit] == sampler) return;
    // Takes the unit's index directly, so the active unit plays no part and stays unchanged.
    glBindSampler(unit, sampler);
    if (tracked) samplers_[unit] = sampler;
}

void GlState::bindSampled(int unit, unsigned target, unsigned texture, const SamplerState& state, bool mipmapped) {
    bindTexture(unit, target, texture);
    // With no texture, sampler 0 is bound, which detaches any sampler object from the unit.
    bindSampler(unit, texture ? sampler(state, mipmapped) : 0);
}

// Makes one sampler object for each distinct pair of state and `mipmapped` and finds it again by a
// linear search. Names stay valid until `reset` sees another context, so callers must not delete
// them.
unsigned GlState::sampler(const SamplerState& state, bool mipmapped) {
    for (const auto& cached : samplerCache_)
        if (cached.mipmapped == mipmapped && cached.state == state) return cached.name;
    samplerCache_.push_back({state, mipmapped, makeSamplerObject(state, mipmapped)});
    return samplerCache_.back().name;
}

void GlState::applyStates(const RenderStates& given, const Mat4& worldToClip) {
    // Differences are taken after the pass is laid over the states, so opening or closing a pass
    // shows up as a change at the next draw.
    const RenderStates s = pass_ ? pass_->over(given) : given;
    // A reference to the shadow itself, so `states_` may be overwritten only after the last
    // comparison.
    const RenderStates& was = states_;
    const bool all = !statesKnown_;
    if (all || s.zTest != was.zTest) enable(GL_DEPTH_TEST, s.zTest);
    // Direct3D's comparisons run in GL's order from GL_NEVER.
    if (all || s.zFunction != was.zFunction) glDepthFunc(GL_NEVER + static_cast<GLenum>(s.zFunction) - 1);
    // OpenGL writes no depth while the depth test is off, so this mask matters only together with
    // `zTest`.
    if (all || s.zWrite != was.zWrite) glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
    if (all || s.blend != was.blend) enable(GL_BLEND, s.blend);
    // One GL call sets both factors, and a "both" source changes the destination too, so a change
    // in either sends the pair.
    if (all || s.srcBlend != was.srcBlend || s.destBlend != was.destBlend) {
        const auto [src, dest] = blendFactors(s);
        glBlendFunc(src, dest);
    }
    if (all || s.blendOp != was.blendOp) glBlendEquation(blendOp(s.blendOp));
    if (all || s.blendColour != was.blendColour)
        glBlendColor(s.blendColour[0], s.blendColour[1], s.blendColour[2], s.blendColour[3]);
    if (all || s.cull != was.cull) {
        enable(GL_CULL_FACE, s.cull != CullMode::None);
        // The face is left alone for None. Going from None to Back differs from the shadow again
        // and sets it then.
        if (s.cull != CullMode::None) glCullFace(s.cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    if (all || s.depthBias != was.depthBias || s.slopeScaleDepthBias != was.slopeScaleDepthBias) {
        const bool on = s.depthBias != 0 || s.slopeScaleDepthBias != 0;
        for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) enable(mode, on);
        // OpenGL takes the slope factor first and the constant offset second.
        glPolygonOffset(s.slopeScaleDepthBias, s.depthBias);
    }
    if (all || s.depthMin != was.depthMin || s.depthMax != was.depthMax) glDepthRange(s.depthMin, s.depthMax);
    if (all || s.colourWrite != was.colourWrite) {
        const GLboolean on = s.colourWrite ? GL_TRUE : GL_FALSE;
        glColorMask(on, on, on, on);
    }
    // Runs even when no state changed, because a new `worldToClip` moves world clip planes.
    applyDeviceBlock(s, worldToClip);
    states_ = s;
    statesKnown_ = true;
}

// Fills one vec4 per clip plane, then one whose first float is the alpha reference. GL's clip
// switches and the buffer are each touched only when they differ from what was last sent.
void GlState::applyDeviceBlock(const RenderStates& s, const Mat4& worldToClip) {
    std::array<float, 4 * (kMaxClipPlanes + 1)> block{};
    int enabled = 0;
    for (int i = 0; i < kMaxClipPlanes && i < glLimits().maxClipDistances; ++i) {
        std::array<float, 4> plane{0, 0, 0, 1};  // cuts nothing in front of the viewer
        const ClipPlane& clip = s.clipPlanes[i];
        if (clip.on) {
            const auto carried =
                clip.space == ClipSpace::World ? carryPlane(clip.plane, worldToClip) : fromDirect3DClip(clip.plane);
            // A world plane under a singular matrix cannot be carried over; it keeps the harmless
            // default and its clip distance stays off.
            if (carried) {
                plane = *carried;
                enabled |= 1 << i;
            }
        }
        std::copy(plane.begin(), plane.end(), block.begin() + 4 * i);
    }
    block[4 * kMaxClipPlanes] = static_cast<float>(s.alphaTestReference);
    // The exclusive or picks the planes that changed: from mask 1 to mask 3 it gives 2, so just
    // plane 1 is switched. A negative mask, as after `reset`, switches each supported plane
    // explicitly.
    if (enabled != clipEnabled_) {
        for (int i = 0; i < kMaxClipPlanes && i < glLimits().maxClipDistances; ++i)
            if (clipEnabled_ < 0 || ((enabled ^ clipEnabled_) & (1 << i)))
                enable(GL_CLIP_DISTANCE0 + i, enabled & (1 << i));
        clipEnabled_ = enabled;
    }
    if (std::memcmp(block.data(), deviceBlock_.data(), sizeof block) != 0) {
        glBindBuffer(GL_UNIFORM_BUFFER, deviceBuffer_);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, block.data());
        deviceBlock_ = block;
    }
}

// Bones past the 256th are dropped, and a shorter palette leaves the rest of the buffer as it was.
// Palettes are not compared, so each call uploads.
void GlState::uploadSkin(std::span<const float> rows) {
    const std::size_t floats = std::min<std::size_t>(rows.size(), kMaxSkinBones * 12);
    glBindBuffer(GL_UNIFORM_BUFFER, skinBuffer_);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)), rows.data());
}

// GL may hand a deleted name out again. If the shadow still held it, binding the new texture would
// be skipped as already done.
void GlState::forgetTexture(unsigned texture) {
    for (auto& [target, name] : textures_)
        if (name == texture) name = 0;  // GL unbinds a deleted texture
}

void GlState::forgetProgram(unsigned program) {
    // Unlike a texture, a deleted program stays in use until another replaces it, so the shadow
    // becomes unknown and not 0.
    if (program_ == program) program_ = ~0u;
}

void GlState::forgetVertexArray(unsigned vao) {
    // Deleting the bound vertex array makes GL fall back to 0, which the shadow copies.
    if (vao_ == vao) vao_ = 0;
}

// Does nothing for 0 and zeroes the caller's variable, so a second call is harmless.
void deleteTexture(unsigned& texture) {
    if (!texture) return;
    GlState::current().forgetTexture(texture);
    glDeleteTextures(1, &texture);
    texture = 0;
}

void deleteProgram(unsigned& program) {
    if (!program) return;
    GlState::current().forgetProgram(program);
    glDeleteProgram(program);
    program = 0;
}

void deleteVertexArray(unsigned& vao) {
    if (!vao) return;
    GlState::current().forgetVertexArray(vao);
    glDeleteVertexArrays(1, &vao);
    vao = 0;
}

// The shadow records no buffer bindings, so there is nothing to forget first.
void deleteBuffer(unsigned& buffer) {
    if (!buffer) return;
    glDeleteBuffers(1, &buffer);
    buffer = 0;
}

}  // namespace mv2::gpu
