#pragma once

#include "engine/RWWater/water_types.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace mv2::water {

// The height texture both heightmaps keep: N x N in the selected format, with a full
// mipmap chain (the GPU layer makes the levels from level 0 after every write, as
// Direct3D's automatic generation did). Made on first use; false when the raster
// cannot be made or written.
class HeightTexture {
public:
    bool write(std::span<const float> heights, int n, D3DFormat format);
    const mv2::gpu::RasterPtr& texture() const { return texture_; }
    void release() { texture_.reset(); }

private:
    mv2::gpu::RasterPtr texture_;
    D3DFormat format_ = D3DFormat::A8R8G8B8;
    std::vector<float> floats_;  // kept between writes so that an update allocates nothing
    std::shared_ptr<mv2::scene::Image> image_;
};

// The format checks of both heightmaps: the 8-bit format always serves; a float one
// (R32F, else A32B32G32R32F) needs float textures on the device.
bool integerFormatUsable(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device);
std::optional<D3DFormat> floatFormatUsable(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device);

}  // namespace mv2::water
