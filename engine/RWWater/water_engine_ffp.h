#pragma once

#include "engine/RWWater/water_engine.h"

#include <array>
#include <memory>

// The engine for the oldest hardware: the Fresnel term and the distortion are worked out
// per vertex on the CPU (into the grid's second stream) and two texture stages combine
// the pictures. The GPU layer has no texture stages, so the stages are the effect
// "shaders/fixedFunction.fx", which gives the same result (docs/water.md).
class cWaterEngineFFP final : public cWaterEngine {
public:
    static constexpr const char* kEffectFile = "shaders/fixedFunction.fx";

    cWaterEngineFFP();
    // More than one texture and blend stage, blending by the vertex alpha, and more than
    // one vertex stream; the stages' effect needs nothing beyond what every GL 3.3
    // device has.
    bool CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    // Needs a grid and a normal map with normals on the CPU (not the GPU normal map).
    bool Init(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device, float reflectionStrength,
              float fullReflectionDistance, float globalTransparency) override;
    bool Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix& view, const mv2::gpu::D3DMatrix& projection,
                const mv2::scene::V3d& eye) override;
    int GetType() const override { return mv2::water::kEngineFFP; }

    // Entry i is (i / 1000)^5.
    const std::array<float, 1000>& GetFresnelTable() const { return fresnelTable_; }

private:
    std::array<float, 1000> fresnelTable_{};
    std::unique_ptr<mv2::gpu::Effect> effect_;
};
