#pragma once

#include "engine/RWWater/water_config.h"
#include "engine/RWWater/water_types.h"

// A heightmap gives the water its waves: N x N heights in 0..1 (row-major, row index
// first) that change with time, kept on the CPU for the grids and normal maps and, on
// demand, in a texture for the GPU paths. Every failing step reports its place
// (water_report.h) and returns false.
class cHeightmap {
public:
    virtual ~cHeightmap() = default;
    // The device hooks. A GL device is never lost, so there is nothing to give back or
    // make again; the texture stays valid.
    virtual bool OnLostDevice() { return true; }
    virtual bool OnResetDevice() { return true; }
    virtual bool OnDestroyDevice() { return true; }  // nothing calls it
    // The height texture, or none until UpdateTexture made it.
    virtual mv2::gpu::RasterPtr GetTexture() const = 0;
    // The N x N heights, or none before Init.
    virtual const float* GetHeights() const = 0;
    // N, or -1 before Init.
    virtual int GetResolution() const = 0;
    // Writes the current heights into the height texture, creating it first.
    virtual bool UpdateTexture(mv2::gpu::Device* device) = 0;
    // Recomputes the heights for an absolute time.
    virtual bool Update(float time) = 0;
    virtual int GetType() const = 0;
    // Select the 8-bit format, or a float one (R32F, else A32B32G32R32F), when the device
    // offers it; a selection drops the texture so that the next UpdateTexture makes it anew.
    virtual bool CheckIntegerFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) = 0;
    virtual bool CheckFloatFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) = 0;
    virtual mv2::water::D3DFormat GetTextureFormat() const = 0;
    // Fills the record's heightmap fields with this heightmap's values.
    virtual cWaterConfig& GetDescription(cWaterConfig& record) const = 0;
};
