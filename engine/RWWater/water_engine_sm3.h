#pragma once

#include "engine/RWWater/water_engine.h"

#include <memory>

class cHeightmap;

// The shader-model-3 engine: the effect "shaders/sm3.fx" draws a radial grid that
// travels with the camera and can fetch the heightmap in its vertex stage. It takes its
// normal-map texture from the engine's normal map and its height texture from the
// heightmap the water object gives it (SetHeightmap), unless textures were set.
class cWaterEngineSM3 final : public cWaterEngine {
public:
    static constexpr const char* kEffectFile = "shaders/sm3.fx";

    // Vertex and pixel shaders 3.0 or above, and float textures the vertex stage can read.
    bool CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    bool Init(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device, float reflectionStrength,
              float fullReflectionDistance, float globalTransparency) override;
    bool Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix& view, const mv2::gpu::D3DMatrix& projection,
                const mv2::scene::V3d& eye) override;
    int GetType() const override { return mv2::water::kEngineSM3; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

    // The heightmap whose texture the engine reads (borrowed). Its texture is made when
    // missing, and written every frame while the vertex stage fetches it.
    void SetHeightmap(cHeightmap* heightmap) { heightmap_ = heightmap; }
    // Textures that take the place of the normal map's and the heightmap's.
    void SetNormalmapTexture(mv2::gpu::RasterPtr texture) { normalmapTexture_ = std::move(texture); }
    void SetHeightmapTexture(mv2::gpu::RasterPtr texture) { heightmapTexture_ = std::move(texture); }

    // Whether the last Render found the moved grid in view and drew it.
    bool DrewSurfaceLastFrame() const { return drawnLastFrame_; }

private:
    std::unique_ptr<mv2::gpu::Effect> effect_;
    mv2::gpu::RasterPtr fresnel_;
    mv2::gpu::RasterPtr normalmapTexture_, heightmapTexture_;
    cHeightmap* heightmap_ = nullptr;
    Foam foam_;
    bool sunlight_ = false;
    std::array<float, 3> sunlightColour_{};
    float sunlightArea_ = 0, sunlightStrength_ = 0;
    mv2::scene::V3d sunlightPosition_;
    bool depth_ = false;
    float shoreTransparency_ = 1.0f, shoreFoamScale_ = 1.0f;
    mv2::gpu::RasterPtr depthTexture_;
    std::pair<float, float> newUVScale_{1.0f, 1.0f};
    float extrudeFactor_ = 1.0f;
    float heightFalloff_ = 1.0f;
    bool vertexFetch_ = false;
    float fudge_ = 1.5f;
    bool drawnLastFrame_ = false;
};
