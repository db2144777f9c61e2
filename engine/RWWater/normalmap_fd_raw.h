#pragma once

#include "engine/RWWater/normalmap.h"

class cHeightmap;

// Normals by finite differences of the CPU heights (the map wraps at its edges):
// forward differences (method 0) or centred ones weighted 1-2-1 (method 1).
class cNormalmapFDRaw final : public cNormalmap {
public:
    // The heightmap is borrowed; it must be set up. The normals are undefined until Compute.
    bool Init(cHeightmap* heightmap);
    // 0 forward or 1 centred; any other value is 0.
    void SetMethod(int method) { method_ = method == 1 ? 1 : 0; }
    int GetMethod() const { return method_; }

    mv2::gpu::RasterPtr GetTexture() const override { return texture_.texture(); }
    bool OnLostDevice(mv2::gpu::Device*) override { return true; }
    bool OnResetDevice(mv2::gpu::Device*) override { return true; }
    bool Compute() override;
    bool UpdateTexture(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    const Normal* GetNormals() const override { return normals_.empty() ? nullptr : normals_.data(); }
    int GetResolution() const override { return n_; }
    void SetAmplitude(float amplitude) override { amplitude_ = amplitude; }
    bool CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    int GetType() const override { return mv2::water::kNormalmapFDRaw; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

private:
    cHeightmap* heightmap_ = nullptr;
    std::vector<Normal> normals_;
    int n_ = -1;
    int method_ = 0;
    mv2::water::NormalTexture texture_;
    float amplitude_ = 1.0f;
};
