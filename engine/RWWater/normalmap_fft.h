#pragma once

#include "engine/RWWater/inverse_fft.h"
#include "engine/RWWater/normalmap.h"

class cFFTHeightmap;
class cHeightmap;

// The normals of the FFT heightmap, from its spectrum: the slopes along rows and
// columns transformed back exactly, so they follow the waves without finite differences.
class cNormalmapFFT final : public cNormalmap {
public:
    // The heightmap must be the FFT one (type 100) and set up; it is borrowed.
    bool Init(cHeightmap* heightmap);

    mv2::gpu::RasterPtr GetTexture() const override { return texture_.texture(); }
    bool OnLostDevice(mv2::gpu::Device*) override { return true; }
    bool OnResetDevice(mv2::gpu::Device*) override { return true; }
    bool Compute() override;
    bool UpdateTexture(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    const Normal* GetNormals() const override { return normals_.empty() ? nullptr : normals_.data(); }
    int GetResolution() const override { return n_; }
    void SetAmplitude(float amplitude) override { amplitude_ = amplitude; }  // stored only
    bool CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    int GetType() const override { return mv2::water::kNormalmapFFT; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

private:
    int n_ = -1;
    mv2::water::NormalTexture texture_;
    float amplitude_ = 1.0f;
    std::vector<Normal> normals_;
    cFFTHeightmap* heightmap_ = nullptr;
    cInverseFFT rowSlopes_, columnSlopes_;
    std::vector<cInverseFFT::Complex> rowSpectrum_, columnSpectrum_;
};
