#pragma once

#include "platform/gpu/mat4.h"
#include "platform/gpu/render_states.h"
#include "platform/gpu/sampler_state.h"

#include <array>
#include <span>
#include <utility>
#include <vector>

namespace mv2::gpu {

// What the GL device offers, asked once (every context of a process runs on the same driver).
struct GlLimits {
    int maxTextureSize = 0;
    int maxArrayLayers = 0;
    int maxTextureUnits = 0;  // of the fragment stage
    int maxSamples = 1;
    int maxClipDistances = 0;
    float maxAnisotropy = 1;
};
const GlLimits& glLimits();

// The uniform blocks every program of the device shares (shader_prelude.h declares them).
constexpr unsigned kDeviceBlockBinding = 0;  // clip planes and the alpha test
constexpr unsigned kSkinBlockBinding = 1;    // bone matrices
constexpr int kMaxSkinBones = 256;
constexpr int kTrackedTextureUnits = 16;
constexpr int kEditUnit = kTrackedTextureUnits - 1;

// The GL state as last sent, so that draws send only what changes: the program,
// vertex array, textures and samplers per unit, the render states, the clip planes
// and alpha test of the shared uniform block, and the open effect pass's states.
// One context draws at a time (the device's); `reset` starts the shadow afresh when
// a device makes its context current.
class GlState {
public:
    static GlState& current();
    // Starts the shadow afresh for the context now current (`context` tells contexts
    // apart: the shared blocks and samplers of the same context are kept).
    void reset(const void* context);

    void useProgram(unsigned program);
    unsigned program() const { return program_; }
    void bindVertexArray(unsigned vao);
    // Binds to a texture unit (target GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY ...).
    void bindTexture(int unit, unsigned target, unsigned texture);
    // Binds to the unit that uploads and mip-level making use (one draws never read)
    // and makes it the active unit, for the texture calls that follow.
    void editTexture(unsigned target, unsigned texture);
    void bindSampler(int unit, unsigned sampler);
    // Whether the unit holds a texture of that target (as far as the shadow knows).
    bool boundTexture(int unit, unsigned target) const;
    // Binds the texture with the sampler object for `state`.
    void bindSampled(int unit, unsigned target, unsigned texture, const SamplerState& state, bool mipmapped);
    unsigned sampler(const SamplerState& state, bool mipmapped);

    // Puts the states, laid under the open effect pass's, into GL. World clip planes go
    // to clip space with `worldToClip`.
    void applyStates(const RenderStates& states, const Mat4& worldToClip);
    // The states of the effect pass now open (null: none); beginPass and endPass set it.
    void setPassStates(const PassStates* states) { pass_ = states; }
    const PassStates* passStates() const { return pass_; }

    // Sends a palette of bone matrices (12 floats, three rows of an affine matrix, per bone).
    void uploadSkin(std::span<const float> rows);

    // GL objects about to be deleted: no shadow may keep naming them.
    void forgetTexture(unsigned texture);
    void forgetProgram(unsigned program);
    void forgetVertexArray(unsigned vao);

private:
    void applyDeviceBlock(const RenderStates& states, const Mat4& worldToClip);
    unsigned program_ = ~0u, vao_ = ~0u;
    int activeUnit_ = -1;
    std::array<std::pair<unsigned, unsigned>, kTrackedTextureUnits> textures_{};  // target, name
    std::array<unsigned, kTrackedTextureUnits> samplers_{};
    bool statesKnown_ = false;
    RenderStates states_;
    std::array<float, 4 * (kMaxClipPlanes + 1)> deviceBlock_{};
    unsigned deviceBuffer_ = 0, skinBuffer_ = 0;
    int clipEnabled_ = -1;  // bit mask of enabled clip distances
    const PassStates* pass_ = nullptr;
    const void* context_ = nullptr;
    struct CachedSampler {
        SamplerState state;
        bool mipmapped;
        unsigned name;
    };
    std::vector<CachedSampler> samplerCache_;
};

// Deletes a GL object and clears the name, telling the shadow first.
void deleteTexture(unsigned& texture);
void deleteProgram(unsigned& program);
void deleteVertexArray(unsigned& vao);
void deleteBuffer(unsigned& buffer);

}  // namespace mv2::gpu
