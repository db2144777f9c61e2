/*
 * Computes a water vertex's shifted texture coordinates and its colour on the CPU, with the
 * Fresnel term taken either from a formula or from a table.
 */
#include "engine/RWWater/ffp_vertex.h"

#include "engine/RWWater/water_math.h"

#include <algorithm>
#include <cmath>

namespace mv2::water {

float fresnelTerm(float cosine, const std::array<float, 1000>* table) {
    const float c = clamp01(cosine);
    if (!table) return 0.02037f + 0.97963f * std::pow(1.0f - c, 5.0f);
    // Truncates to a table slot: c = 0.5 gives 499.5 and so slot 499, c = 1 gives slot 0 and c = 0
    // slot 999.
    const int index = std::clamp(truncToInt((1.0 - c) * 999.0), 0, 999);
    return 0.02037f + 0.97963f * (*table)[static_cast<std::size_t>(index)];
}

GridExtraVertex FixedFunctionShading::shade(const GridVertex& v) const {
    const cNormalmap::Normal& normal =
        normals[static_cast<std::size_t>(n) * static_cast<std::size_t>(wrapIndex(static_cast<double>(v.v) * n, n)) +
                static_cast<std::size_t>(wrapIndex(static_cast<double>(v.u) * n, n))];
    // The fourth component of the transformed point is its clip-space w, which grows with depth
    // under a perspective projection and so scales the shift.
    const float w = cull.transform({v.x, v.y, v.z, 1})[3];
    GridExtraVertex out{v.x + reflectionStrength * w * normal.x, v.y, v.z + reflectionStrength * w * normal.y, 0};
    // The map's normal has z up; the world has y up.
    const mv2::scene::V3d e = -mv2::scene::normalized(mv2::scene::V3d{v.x, v.y, v.z} - eye);
    const float cosine = e.x * normal.x + e.y * normal.z + e.z * normal.y;
    const float fresnel = fresnelTerm(cosine, fresnelTable);
    const float dx = v.x - eye.x, dz = v.z - eye.z;
    // Within the full-reflection distance the reflection grows with distance; with no
    // such distance every vertex lies beyond it.
    const float distance = squaredFullReflectionDistance > 0 ? (dx * dx + dz * dz) / squaredFullReflectionDistance : 1;
    // The sum is capped at 1 before the transparency is taken off: 0.7 + 0.5 becomes 1, and a
    // transparency of 0.2 leaves 0.8 * 255 = 204.
    const double alpha = (std::min(distance + fresnel, 1.0f) - globalTransparency) * 255.0;
    out.colour = (static_cast<std::uint32_t>(toByte(alpha)) << 24) | (colour & 0x00ffffffu);
    return out;
}

}  // namespace mv2::water
