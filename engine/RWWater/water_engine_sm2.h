#pragma once

#include "engine/RWWater/water_engine.h"

#include <memory>

// The shader-model-2 engine: the effect "shaders/sm2.fx" shades per pixel from the
// normal-map texture, with one of 24 techniques chosen by the sunlight glint, the foam,
// the shore depth and the pictures at hand.
class cWaterEngineSM2 final : public cWaterEngine {
public:
    static constexpr const char* kEffectFile = "shaders/sm2.fx";

    // Vertex and pixel shaders 2.0 or above.
    bool CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    // Loads the effect and the Fresnel texture; needs no grid or normal map yet.
    bool Init(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device, float reflectionStrength,
              float fullReflectionDistance, float globalTransparency) override;
    bool Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix& view, const mv2::gpu::D3DMatrix& projection,
                const mv2::scene::V3d& eye) override;
    int GetType() const override { return mv2::water::kEngineSM2; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

    // The normal-map texture for the next Render.
    void SetNormalmapTexture(mv2::gpu::RasterPtr texture) { normalmapTexture_ = std::move(texture); }
    // Turns the glint on: the colour word's red, green and blue over 255, its area
    // (the exponent of the highlight), strength and the sun's position.
    void SetSunlight(std::uint32_t argb, float area, float strength, const mv2::scene::V3d& position);
    // The shore from the depth pass; no texture turns it off.
    void SetShoreDepth(mv2::gpu::RasterPtr depthTexture, float transparency, float foamScale);

private:
    std::unique_ptr<mv2::gpu::Effect> effect_;
    mv2::gpu::RasterPtr fresnel_;
    mv2::gpu::RasterPtr normalmapTexture_;
    Foam foam_;
    bool sunlight_ = false;
    std::array<float, 3> sunlightColour_{};
    float sunlightArea_ = 0, sunlightStrength_ = 0;
    mv2::scene::V3d sunlightPosition_;
    bool depth_ = false;
    float shoreTransparency_ = 1.0f, shoreFoamScale_ = 1.0f;
    mv2::gpu::RasterPtr depthTexture_;
};
