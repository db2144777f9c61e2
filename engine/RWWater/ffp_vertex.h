#pragma once

#include "engine/RWWater/grid.h"
#include "engine/RWWater/normalmap.h"

#include <array>

namespace mv2::water {

// The fixed-function engine's work per vertex, done on the CPU: the second texture
// coordinates (the vertex moved along the normal in proportion to its distance, which
// the projected texture transform turns into a distorted look-up of the reflection and
// refraction pictures) and the vertex colour, whose alpha is the Fresnel term raised
// towards 1 with distance, less the global transparency.
struct FixedFunctionShading {
    const cNormalmap::Normal* normals = nullptr;
    int n = 0;  // the normal map's resolution
    float reflectionStrength = 0;
    float squaredFullReflectionDistance = 1;
    float globalTransparency = 0;
    std::uint32_t colour = 0;  // the diffuse colour word; its alpha is replaced per vertex
    mv2::scene::V3d eye;
    mv2::gpu::D3DMatrix cull;  // view x projection
    // The table of (i / 1000)^5 the engine looks the Fresnel term up in; without one
    // the term is computed directly (the geomipmapped grid's way).
    const std::array<float, 1000>* fresnelTable = nullptr;

    GridExtraVertex shade(const GridVertex& vertex) const;
};

// The Fresnel term 0.02037 + 0.97963 (1 - c)^5 of the clamped cosine c between the
// view and the normal, directly or from the table.
float fresnelTerm(float cosine, const std::array<float, 1000>* table);

}  // namespace mv2::water
