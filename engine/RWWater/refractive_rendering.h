#pragma once

#include "engine/RWWater/pass_target.h"
#include "engine/RWWater/water_config.h"
#include "platform/gpu/effect.h"

#include <memory>

// The refraction pass (the scene under the water drawn into a texture) and, as a second
// object, the depth pass of the shore effects, whose depth effect
// "shaders/depthRendering.fx" is loaded on first use. The course world draws between
// BeginPass and EndPass, under the clip plane SetClipPlane puts at the water.
class cRefractiveRendering {
public:
    static constexpr const char* kDepthEffectFile = "shaders/depthRendering.fx";

    bool CheckDevice(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device);
    bool Create(int resolution, const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device);
    // Makes the target current (and clears the record's depth-effects flag).
    bool BeginPass(mv2::gpu::Device* device);
    // Gives the target back; false without an open pass.
    bool EndPass(mv2::gpu::Device* device);
    // User clip plane 0 at `height`, keeping what lies at or below it: the plane
    // (0, -1, 0, height) carried into the clip space of the view-projection.
    bool SetClipPlane(float height, const mv2::gpu::D3DMatrix& viewProjection, mv2::gpu::Device* device);
    bool DisableClipPlane(mv2::gpu::Device* device);
    // Sets the depth effect's matrices, "planeYPos" and "depthLimit" (1 / limit), its
    // technique "renderDepth", and begins its first pass.
    bool BeginDepthPass(const mv2::gpu::D3DMatrix& world, const mv2::gpu::D3DMatrix& projection,
                        const mv2::gpu::D3DMatrix& view, float planeHeight, float depthLimit, mv2::gpu::Device* device);
    bool EndDepthPass();
    bool OnResetDevice(mv2::gpu::Device* device);
    void Release();
    mv2::gpu::RasterPtr GetTexture() const { return target_.texture(); }

    int GetResolution() const { return resolution_; }
    const cWaterConfig& GetDescription() const { return description_; }
    mv2::gpu::Effect* GetDepthEffect() const { return depthEffect_.get(); }

private:
    mv2::water::PassTarget target_;
    int resolution_ = -1;
    std::unique_ptr<mv2::gpu::Effect> depthEffect_;
    bool depthPassOpen_ = false;
    cWaterConfig description_;
};
