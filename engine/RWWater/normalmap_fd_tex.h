#pragma once

#include "engine/RWWater/normalmap.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/dynamic_buffers.h"
#include "platform/gpu/effect.h"

#include <memory>

// Normals by finite differences on the GPU: the height texture drawn through the effect
// "shaders/cNormalmapFDTex.fx" into a render target of its size, which is the normal
// texture. The normals never reach the CPU, so the fixed-function and shader-model-1
// engines cannot use this map.
class cNormalmapFDTex final : public cNormalmap {
public:
    static constexpr const char* kEffectFile = "shaders/cNormalmapFDTex.fx";

    // The height texture is borrowed (the heightmap keeps it up to date).
    bool Init(mv2::gpu::RasterPtr heightTexture, const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device);
    // 0 forward or 1 centred; any other value is 0.
    void SetMethod(int method) { method_ = method == 1 ? 1 : 0; }

    mv2::gpu::RasterPtr GetTexture() const override { return target_; }
    bool OnLostDevice(mv2::gpu::Device* device) override;
    bool OnResetDevice(mv2::gpu::Device* device) override;
    bool Compute() override { return true; }  // all of the work is the GPU's
    bool UpdateTexture(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    const Normal* GetNormals() const override { return nullptr; }
    int GetResolution() const override { return n_; }
    void SetAmplitude(float amplitude) override { amplitude_ = amplitude; }
    bool CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    int GetType() const override { return mv2::water::kNormalmapFDTex; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

private:
    bool createTarget(int side);

    int n_ = -1;
    int method_ = 0;
    mv2::gpu::RasterPtr target_;
    float amplitude_ = 1.0f;
    mv2::gpu::RasterPtr heightTexture_;
    std::unique_ptr<mv2::gpu::Effect> effect_;
    std::unique_ptr<mv2::gpu::DynamicBuffer> quad_;
    std::unique_ptr<mv2::gpu::VertexBinding> binding_;
    std::unique_ptr<mv2::gpu::Camera> camera_;  // draws into the target
};
