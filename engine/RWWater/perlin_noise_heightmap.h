#pragma once

#include "engine/RWWater/height_texture.h"
#include "engine/RWWater/heightmap.h"

#include <array>
#include <vector>

// The cheaper heightmap: octaves of smoothed lattice noise, interpolated in space and
// animated by a cubic blend between four noise frames one time unit apart.
class cPerlinNoiseHeightmap final : public cHeightmap {
public:
    // A resolution raised to a power of two (at least 2, at most the file's bound), a
    // persistence (0 when negative), an octave count (1 when 0 or less), a grid size (2
    // when 0 or less) and the squared-height flag; ends with the heights of time 0.
    bool Init(int resolution, float persistence, int octaveCount, int gridSize, bool squared);

    mv2::gpu::RasterPtr GetTexture() const override { return texture_.texture(); }
    const float* GetHeights() const override { return heights_.empty() ? nullptr : heights_.data(); }
    int GetResolution() const override { return n_; }
    bool UpdateTexture(mv2::gpu::Device* device) override;
    bool Update(float time) override;
    int GetType() const override { return mv2::water::kHeightmapPerlin; }
    bool CheckIntegerFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    bool CheckFloatFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) override;
    mv2::water::D3DFormat GetTextureFormat() const override { return format_; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

    // What Init chose: the octaves in use, their lattice sizes and the base frequency.
    int GetOctaveCount() const { return static_cast<int>(octaves_.size()); }
    int GetLatticeSize(int octave) const { return octaves_[static_cast<std::size_t>(octave)].size; }
    float GetBaseFrequency() const { return baseFrequency_; }
    float GetTotalAmplitude() const { return totalAmplitude_; }

private:
    static constexpr int kTableSize = 1000;
    // One octave: its lattice and four noise frames, raw and smoothed, each
    // (size + 4) x (size + 4), the lattice's border wrapped so that it tiles.
    struct Octave {
        int size = 0;
        float frequency = 1;  // 2^o
        float amplitude = 1;  // p^o
        std::array<std::vector<float>, 4> raw, smooth;
        // Per height row (and column alike): the smoothed cell and the weight within it.
        std::vector<int> cell;
        std::vector<float> weight;
    };
    void buildFrame(Octave& octave, int frame, int time) const;
    float valueAt(const Octave& octave, int row, int column, float x, float x2, float x3) const;

    mv2::water::HeightTexture texture_;
    std::vector<float> heights_;
    int n_ = -1;
    float persistence_ = 0;
    int gridSize_ = 0;
    float baseFrequency_ = 0;
    float totalAmplitude_ = 0;
    std::vector<Octave> octaves_;
    std::array<float, kTableSize> squares_{}, cubes_{};
    bool squared_ = false;
    mv2::water::D3DFormat format_ = mv2::water::D3DFormat::A8R8G8B8;
    int time_ = 0;
    bool firstUpdate_ = true;
};
