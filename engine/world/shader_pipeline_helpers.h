#pragma once

#include "platform/scene/clump.h"
#include "platform/scene/matrix.h"
#include "platform/scene/texture.h"

#include <array>
#include <cstdint>

namespace mv2::world {

// Small pieces the shader pipeline, the shadows and the scene objects share.

// A world-space direction (x, y, z, 0) in the axes of a model that `world` places:
// what the shaders dot with the model's own normals. The model's scale is taken out.
std::array<float, 4> DirectionInModelSpace(const std::array<float, 4>& direction, const scene::Matrix& world);

// Grows a running radius by a model's atomics, in walk order: an atomic whose bounding
// radius exceeds it takes its place; a smaller one above 0.01 ft makes it at least
// that radius plus the atomic's frame's distance from its parent.
float GrowRadiusByAtomics(const scene::Clump& clump, float radius);

// Direct3D's depth-bias render state takes the bits of a float; `raw` is such a word,
// as the engine set it. The result is in depth-buffer steps of a 24-bit depth buffer.
float RawDepthBias(std::uint32_t raw);

// A white texture of one pixel: what untextured materials sample in our shaders.
const scene::TexturePtr& WhiteTexture();

}  // namespace mv2::world
