#pragma once

#include "platform/gpu/raster.h"
#include "platform/gpu/render_states.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader_program.h"
#include "platform/scene/color.h"
#include "platform/scene/matrix.h"
#include "platform/scene/texture.h"

#include <memory>
#include <optional>
#include <span>

namespace mv2::gpu {

class TextureCache;

enum class PrimitiveType { LineList, PolyLine, TriList, TriStrip, TriFan, PointList };

// A vertex in the pixels of the current camera's raster, from its top left.
struct Im2DVertex {
    float x = 0, y = 0;
    scene::RGBA colour;
    float u = 0, v = 0;
};

// A vertex in world space (or in the space of the matrix given with it).
struct Im3DVertex {
    scene::V3d position;
    scene::RGBA colour;
    float u = 0, v = 0;
};

// Primitives drawn at once into the current camera, for the heads-up display,
// panels, overlays, debug lines, markers and projected shadows. Each kind draws under
// its own render states, which callers change as Direct3D code changes the device's
// (and put back): 2D drawing neither tests nor writes depth by default, 3D drawing
// tests and writes it; both blend by vertex alpha and cull nothing by default.
// Vertices go through one buffer that is rewritten in place, never reallocated per draw.
class Immediate {
public:
    static std::unique_ptr<Immediate> create(TextureCache& textures, std::string* error = nullptr);
    ~Immediate();

    RenderStates states2D = defaultStates2D();
    RenderStates states3D = defaultStates3D();
    // How textures are sampled; unset: a scene texture's own settings, a raster's
    // linear and clamped.
    std::optional<SamplerState> sampler;

    static RenderStates defaultStates2D();
    static RenderStates defaultStates3D();

    void render2D(PrimitiveType type, std::span<const Im2DVertex> vertices, const scene::TexturePtr& texture = nullptr);
    // Draws a raster's pixels (a render target) as the texture of the primitives.
    void render2D(PrimitiveType type, std::span<const Im2DVertex> vertices, const Raster& texture);
    // One triangle of a vertex array by its three indices; false (nothing drawn)
    // when an index lies outside the array.
    bool render2DTriangle(std::span<const Im2DVertex> vertices, std::size_t i0, std::size_t i1, std::size_t i2,
                          const scene::TexturePtr& texture = nullptr);
    // The 2D depth that draws nearest the viewer.
    static float nearScreenZ() { return 0.0f; }
    // `depthTest` false draws as if states3D.zTest were off.
    void render3D(PrimitiveType type, std::span<const Im3DVertex> vertices, const scene::Matrix* transform = nullptr,
                  const scene::TexturePtr& texture = nullptr, bool depthTest = true);
    void render3D(PrimitiveType type, std::span<const Im3DVertex> vertices, const Raster& texture,
                  const scene::Matrix* transform = nullptr);

private:
    struct Source {
        const scene::TexturePtr* texture = nullptr;
        const Raster* raster = nullptr;
    };
    Immediate(TextureCache& textures, std::unique_ptr<ShaderProgram> program);
    template <typename Vertex>
    void draw(PrimitiveType type, std::span<const Vertex> vertices, Source source, const scene::Matrix* transform,
              bool depthTest);
    bool bindSource(Source source);
    TextureCache& textures_;
    std::unique_ptr<ShaderProgram> program_;
    int twoDAt_, rasterSizeAt_, toClipAt_, texturedAt_;
    unsigned vao_ = 0, vbo_ = 0;
    std::size_t used_ = 0;  // bytes of the buffer written since it was last renewed
};

}  // namespace mv2::gpu
