#pragma once

#include "engine/RWWater/water_config.h"
#include "engine/RWWater/water_types.h"
#include "platform/gpu/dynamic_buffers.h"

#include <cstdint>
#include <utility>

class cHeightmap;

namespace mv2::water {

// The vertex layout of every grid. Stream 0: position and first texture coordinates.
struct GridVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(GridVertex) == 20);
// Stream 1, written by the engines that use it: a three-component second set of
// texture coordinates (the fixed-function engine's projected coordinates, the
// shader-model-1 engine's normal) and Direct3D's colour word 0xAARRGGBB.
struct GridExtraVertex {
    float s, t, r;
    std::uint32_t colour;
};
static_assert(sizeof(GridExtraVertex) == 16);

const mv2::gpu::VertexLayout& oneStreamLayout();
const mv2::gpu::VertexLayout& twoStreamLayout();

}  // namespace mv2::water

// The water's geometry: a horizontal mesh at the water level that a heightmap can lift
// ("extrude") and that an engine draws inside its effect pass. Indices are 16 bits, so
// a grid holds at most 65536 vertices; a larger one is refused when it is made.
class cGrid {
public:
    virtual ~cGrid() = default;
    // The device hooks: a GL device is never lost, and the buffers stay valid.
    virtual bool OnLostDevice(mv2::gpu::Device*) { return true; }
    virtual bool OnResetDevice(mv2::gpu::Device*) { return true; }
    virtual bool OnDestroyDevice(mv2::gpu::Device*) { return true; }
    virtual bool Extrude(cHeightmap* heightmap, float strength, float uvScaleX, float uvScaleY) = 0;
    // Extrude with the grid's present texture scale.
    virtual bool ExtrudeDefault(cHeightmap* heightmap, float strength) = 0;
    // Draws with the program in use; with a cull matrix (a view-projection, Direct3D's
    // clip space) a grid that lies outside it draws nothing and succeeds.
    virtual bool Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix* cullMatrix) = 0;
    virtual int GetVertexCount() const = 0;
    virtual int GetTriangleCount() const = 0;
    virtual int GetDrawCallCount() const { return 1; }
    // Moves the grid's centre (nothing in the system calls it).
    virtual void SetPosition(const mv2::scene::V3d& point) = 0;
    // The height at (x, z) (nothing in the system calls it).
    virtual float GetHeightAt(float x, float z) const = 0;
    // Adds the second vertex stream; false without a device, with fewer than two
    // streams on the device, or without vertices.
    virtual bool CreateBuffers(mv2::gpu::Device* device) = 0;
    virtual mv2::gpu::DynamicBuffer* GetVertexBuffer() const = 0;
    virtual mv2::gpu::DynamicBuffer* GetExtraVertexBuffer() const = 0;
    virtual int GetType() const = 0;
    virtual std::pair<float, float> GetUVScale() const = 0;
    virtual cWaterConfig& GetDescription(cWaterConfig& record) const = 0;
};

// Whether a box may show under a view-projection (Direct3D's clip space, 0 <= z <= w):
// visible at once when a corner lies inside; otherwise hidden only when all eight
// corners lie outside one and the same side plane. No matrix: visible.
bool IsBoxVisible(const mv2::scene::V3d& boxMax, const mv2::scene::V3d& boxMin, const mv2::gpu::D3DMatrix* matrix);
