/*
 * Lets tests choose the heights that code reading a heightmap will see. The values live in a plain
 * vector, time does nothing to them, and UpdateTexture copies them into a float texture.
 */
#pragma once

#include "engine/RWWater/height_texture.h"
#include "engine/RWWater/heightmap.h"

#include <vector>

namespace mv2::water::testing {

// A heightmap of given heights, for the parts that read one: it stands still in time.
class FakeHeightmap final : public cHeightmap {
public:
    // Expects n * n heights, row after row; the size is not checked here.
    FakeHeightmap(int n, std::vector<float> heights) : n_(n), heights_(std::move(heights)) {}
    mv2::gpu::RasterPtr GetTexture() const override { return texture_.texture(); }
    // An empty vector reads as null, which lets a test reach the paths for a heightmap without
    // heights.
    const float* GetHeights() const override { return heights_.empty() ? nullptr : heights_.data(); }
    int GetResolution() const override { return n_; }
    bool UpdateTexture(mv2::gpu::Device*) override { return texture_.write(heights_, n_, D3DFormat::R32F); }
    bool Update(float) override { return true; }
    int GetType() const override { return kHeightmapPerlin; }
    bool CheckIntegerFormat(const mv2::gpu::DeviceCaps*, mv2::gpu::Device*) override { return true; }
    bool CheckFloatFormat(const mv2::gpu::DeviceCaps*, mv2::gpu::Device*) override { return true; }
    D3DFormat GetTextureFormat() const override { return D3DFormat::R32F; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override { return record; }

    // Changes show in GetHeights at once but in the texture only after the next UpdateTexture.
    std::vector<float>& heights() { return heights_; }

private:
    int n_;
    std::vector<float> heights_;
    HeightTexture texture_;
};

// Heights of a function of the row and column.
template <typename F>
std::vector<float> heightsBy(int n, F f) {
    // Row by row, so the value for row r and column c lands at r * n + c.
    std::vector<float> heights;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) heights.push_back(static_cast<float>(f(r, c)));
    return heights;
}

}  // namespace mv2::water::testing
