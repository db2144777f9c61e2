#pragma once

#include "engine/RWWater/height_texture.h"
#include "engine/RWWater/heightmap.h"
#include "engine/RWWater/inverse_fft.h"
#include "engine/RWWater/water_random.h"

#include <cstdint>
#include <optional>
#include <vector>

// The statistical ocean: a Phillips wave spectrum built once with random phases,
// advanced in time and turned into heights by an inverse FFT.
class cFFTHeightmap final : public cHeightmap {
public:
    using Complex = cInverseFFT::Complex;
    static constexpr float kGravity = 9.81f;

    // The direction exponent of the spectrum (0 takes the direction term away).
    void SetSmoothness(float s) { smoothness_ = s; }
    // The factor the heights are mapped to 0..1 by; 0 (the default) follows the peak.
    void SetNormalization(float factor) { normalization_ = factor; }
    // The seed of the spectrum's phases; without one Init takes the calendar time.
    void SetSeed(std::uint32_t seed) { seed_ = seed; }

    // Builds the spectrum for a resolution (raised to a power of two, at least 2, at
    // most the file's bound), a patch size (2 when 0 or less), a wind and an amplitude
    // (0.0001 when negative), then computes the heights for time 0.
    bool Init(int resolution, int gridSize, float windX, float windZ, float amplitude);

    // The Phillips spectrum's value for a wave vector, with this heightmap's wind,
    // amplitude and exponent. A value that is not a finite number (a wind of zero, or a
    // wave against the wind raised to a fractional exponent) carries no energy.
    float Phillips(float kx, float kz) const;

    mv2::gpu::RasterPtr GetTexture() const override { return texture_.texture(); }
    const float* GetHeights() const override { return fft_.GetOutput(); }
    int GetResolution() const override { return n_; }
    bool UpdateTexture(mv2::gpu::Device* device) override;
    bool Update(float time) override;
    int GetType() const override { return mv2::water::kHeightmapFFT; }
    bool CheckIntegerFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    bool CheckFloatFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    mv2::water::D3DFormat GetTextureFormat() const override { return format_; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

    // For the FFT normal map: the patch size and the current spectrum (none before Init).
    int GetGridSize() const { return gridSize_; }
    const Complex* GetSpectrum() const { return h_.empty() ? nullptr : h_.data(); }
    const Complex* GetInitialSpectrum() const { return h0_.empty() ? nullptr : h0_.data(); }

private:
    // A normal deviate by the polar Box-Muller method; the pair's second value is not used.
    static float gaussian(mv2::water::WaterRandom& random);

    int n_ = -1;
    int gridSize_ = 0;
    float windX_ = 0, windZ_ = 0;
    std::vector<Complex> h0_, h_;
    std::vector<float> omega_;
    float smoothness_ = 6.0f;
    cInverseFFT fft_;
    mv2::water::HeightTexture texture_;
    float amplitude_ = 0.0001f;
    float normalization_ = 0;
    mv2::water::D3DFormat format_ = mv2::water::D3DFormat::A8R8G8B8;
    std::optional<std::uint32_t> seed_;
};
