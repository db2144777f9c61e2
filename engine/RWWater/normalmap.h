#pragma once

#include "engine/RWWater/water_config.h"
#include "engine/RWWater/water_types.h"

#include <vector>

// A normal map turns the heightmap into surface normals, for lighting and for the
// distortion of the reflected and refracted pictures. A normal is (x, y, z) with z the
// map's up component, x along the heightmap's columns and y along its rows. In the
// 8-bit texture a normal is stored as red = trunc(x x 127 + 128), green = trunc(y x 127
// + 128), blue = trunc(z x 127 + 128), alpha 255.
class cNormalmap {
public:
    struct Normal {
        float x = 0, y = 0, z = 1;
    };
    virtual ~cNormalmap() = default;
    virtual mv2::gpu::RasterPtr GetTexture() const = 0;
    virtual bool OnLostDevice(mv2::gpu::Device* device) = 0;
    virtual bool OnResetDevice(mv2::gpu::Device* device) = 0;
    virtual bool OnDestroyDevice(mv2::gpu::Device*) { return true; }  // nothing calls it
    // The CPU part of the work; true when the texture should be brought up to date.
    virtual bool Compute() = 0;
    virtual bool UpdateTexture(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) = 0;
    // N x N normals (row-major), or none: the GPU map keeps its normals in its texture only.
    virtual const Normal* GetNormals() const = 0;
    virtual int GetResolution() const = 0;
    virtual void SetAmplitude(float amplitude) = 0;
    virtual bool CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) = 0;
    virtual int GetType() const = 0;
    virtual cWaterConfig& GetDescription(cWaterConfig& record) const = 0;
};

namespace mv2::water {

// The 8-bit texture of the CPU normal maps: N x N with a full mipmap chain, made on
// first use (after the map's capability test) and written from the normals.
class NormalTexture {
public:
    bool write(const std::vector<cNormalmap::Normal>& normals, int n);
    const mv2::gpu::RasterPtr& texture() const { return texture_; }
    void release() { texture_.reset(); }

private:
    mv2::gpu::RasterPtr texture_;
    std::shared_ptr<mv2::scene::Image> image_;
};

// A normal stored in the 8-bit convention: red, green, blue, alpha.
void encodeNormal(const cNormalmap::Normal& normal, std::uint8_t* rgba);
// (x, y, z) scaled to unit length; (0, 0, 1) for a vector of no length.
cNormalmap::Normal unitNormal(float x, float y, float z);

}  // namespace mv2::water
