#include "engine/world/shader_pipeline_helpers.h"

#include <algorithm>
#include <bit>

namespace mv2::world {

std::array<float, 4> DirectionInModelSpace(const std::array<float, 4>& direction, const scene::Matrix& world) {
    // The model's axes are the rows of its world matrix: the direction's component
    // along each (normalised) axis.
    const scene::V3d d{direction[0], direction[1], direction[2]};
    const scene::V3d right = scene::normalized(world.right), up = scene::normalized(world.up),
                     at = scene::normalized(world.at);
    return {scene::dot(d, right), scene::dot(d, up), scene::dot(d, at), 0};
}

float GrowRadiusByAtomics(const scene::Clump& clump, float radius) {
    // The order counts: from radius 1, an atomic of 0.8 at distance 0.5 gives 1.3, while one of 2
    // gives 2 whatever its distance.
    for (const auto& atomic : clump.atomics()) {
        const float r = atomic->boundingSphere().radius;
        if (r > radius) {
            radius = r;
        } else if (r > 0.01f) {
            const float offset = atomic->frame() ? scene::length(atomic->frame()->matrix().pos) : 0.0f;
            radius = std::max(radius, r + offset);
        }
    }
    return radius;
}

// The word 0x3F800000 is the float 1.0 and gives 16777215 steps, the full range of 24 bits.
float RawDepthBias(std::uint32_t raw) { return std::bit_cast<float>(raw) * 16777215.0f; }

const scene::TexturePtr& WhiteTexture() {
    static const scene::TexturePtr white = [] {
        auto image = scene::Image::create(1, 1);
        std::fill(image->pixels.begin(), image->pixels.end(), 255);
        return scene::Texture::create("white", image);
    }();
    return white;
}

}  // namespace mv2::world
