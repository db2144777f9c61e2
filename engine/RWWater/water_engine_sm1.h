#pragma once

#include "engine/RWWater/water_engine.h"

#include <memory>

// The shader-model-1 engine: the effect "shaders/sm1.fx" shades per vertex from the
// normals the CPU writes into the grid's second stream.
class cWaterEngineSM1 final : public cWaterEngine {
public:
    static constexpr const char* kEffectFile = "shaders/sm1.fx";

    // Vertex shaders above 1.0, pixel shaders 1.4 or above, more than one vertex stream.
    bool CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    // Needs a grid and a normal map with normals on the CPU; loads the effect and the
    // Fresnel texture.
    bool Init(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device, float reflectionStrength,
              float fullReflectionDistance, float globalTransparency) override;
    bool Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix& view, const mv2::gpu::D3DMatrix& projection,
                const mv2::scene::V3d& eye) override;
    int GetType() const override { return mv2::water::kEngineSM1; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

private:
    std::unique_ptr<mv2::gpu::Effect> effect_;
    mv2::gpu::RasterPtr fresnel_;
    // The foam keeps its built-in values; its maximum distance is held squared here.
    Foam foam_;
};
