/*
 * Supplies what the grids share: the vertex layouts that tie stream bytes to shader locations, and
 * the box test for culling. Each layout is a static local, built on the first call and returned by
 * reference, so it stays valid for later callers. The box test keeps no state and leans towards
 * drawing when in doubt.
 */
#include "engine/RWWater/grid.h"

#include "platform/gpu/shader_prelude.h"

#include <array>

namespace mv2::water {

const gpu::VertexLayout& oneStreamLayout() {
    // Each entry gives stream, byte offset, type and location. The offset 12 skips three 4-byte
    // floats, so it must follow any change to GridVertex; the stride follows by itself through
    // sizeof.
    static const gpu::VertexLayout layout{{{0, 0, gpu::VertexType::Float3, gpu::kPositionLocation},
                                           {0, 12, gpu::VertexType::Float2, gpu::kTexCoord0Location}},
                                          {sizeof(GridVertex), 0}};
    return layout;
}

const gpu::VertexLayout& twoStreamLayout() {
    static const gpu::VertexLayout layout{{{0, 0, gpu::VertexType::Float3, gpu::kPositionLocation},
                                           {0, 12, gpu::VertexType::Float2, gpu::kTexCoord0Location},
                                           {1, 0, gpu::VertexType::Float3, gpu::kTexCoord1Location},
                                           {1, 12, gpu::VertexType::Colour, gpu::kColourLocation}},
                                          {sizeof(GridVertex), sizeof(GridExtraVertex)}};
    return layout;
}

}  // namespace mv2::water

bool IsBoxVisible(const mv2::scene::V3d& boxMax, const mv2::scene::V3d& boxMin, const mv2::gpu::D3DMatrix* matrix) {
    if (!matrix) return true;
    const mv2::scene::V3d& a = boxMin;
    const mv2::scene::V3d& b = boxMax;
    const std::array<mv2::scene::V3d, 8> corners = {{{a.x, a.y, a.z},
                                                     {b.x, a.y, a.z},
                                                     {a.x, b.y, a.z},
                                                     {a.x, a.y, b.z},
                                                     {b.x, b.y, b.z},
                                                     {b.x, a.y, b.z},
                                                     {a.x, b.y, b.z},
                                                     {b.x, b.y, a.z}}};
    // One bit per clip plane, all set at first. The AND below keeps a bit only while every corner
    // so far lies outside that plane.
    unsigned shared = 0x3f;
    for (const auto& corner : corners) {
        const auto [x, y, z, w] = matrix->transform({corner.x, corner.y, corner.z, 1});
        if (-w <= x && x <= w && -w <= y && y <= w && 0 <= z && z <= w) return true;
        unsigned code = 0;
        if (x < -w)
            code |= 1;
        else if (x > w)
            code |= 2;
        if (y < -w)
            code |= 4;
        else if (y > w)
            code |= 8;
        if (z < 0)
            code |= 16;
        else if (z > w)
            code |= 32;
        shared &= code;
    }
    // Corners left (1) and right (2) of the view give 1 & 2 = 0, so a box spanning it still counts
    // as visible.
    return shared == 0;
}
