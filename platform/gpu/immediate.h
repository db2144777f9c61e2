#pragma once

#include "platform/gpu/raster.h"
#include "platform/gpu/shader_program.h"
#include "platform/scene/color.h"
#include "platform/scene/matrix.h"
#include "platform/scene/texture.h"

#include <memory>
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
// panels, debug lines and markers. 2D drawing ignores and keeps the depth buffer;
// both blend by vertex alpha and cull nothing.
class Immediate {
public:
    static std::unique_ptr<Immediate> create(TextureCache& textures, std::string* error = nullptr);
    ~Immediate();

    void render2D(PrimitiveType type, std::span<const Im2DVertex> vertices, const scene::TexturePtr& texture = nullptr);
    // Draws a raster's pixels (a render target) as the texture of the primitives.
    void render2D(PrimitiveType type, std::span<const Im2DVertex> vertices, const Raster& texture);
    // One triangle of a vertex array by its three indices; false (nothing drawn)
    // when an index lies outside the array.
    bool render2DTriangle(std::span<const Im2DVertex> vertices, std::size_t i0, std::size_t i1, std::size_t i2,
                          const scene::TexturePtr& texture = nullptr);
    // The 2D depth that draws nearest the viewer (2D drawing ignores depth here).
    static float nearScreenZ() { return 0.0f; }
    void render3D(PrimitiveType type, std::span<const Im3DVertex> vertices, const scene::Matrix* transform = nullptr,
                  const scene::TexturePtr& texture = nullptr, bool depthTest = true);

private:
    Immediate(TextureCache& textures, std::unique_ptr<ShaderProgram> program);
    void draw(PrimitiveType type, const void* data, std::size_t count, std::size_t stride, unsigned texture, bool twoD,
              const scene::Matrix* transform, bool depthTest);
    TextureCache& textures_;
    std::unique_ptr<ShaderProgram> program_;
    unsigned vao_ = 0, vbo_ = 0;
};

}  // namespace mv2::gpu
