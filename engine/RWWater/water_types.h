#pragma once

#include "platform/gpu/d3dx.h"
#include "platform/gpu/device.h"
#include "platform/gpu/raster.h"

// What the water classes draw with. The water was written for a Direct3D 9 device;
// here every "device" is the GPU layer's rendering device, every "direct3d" the record
// of what that device offers (`Device::caps()`, which the course world hands over as
// EngineImplementation::direct3D and which every capability test reads), textures and
// render targets are rasters, and matrices are Direct3D's row-vector matrices
// (platform/gpu/d3d_conventions.h), handed to effects through `toGl`/`toGlClip`.
namespace mv2::water {

// Type identifiers, shared by the file, the components and the course world.
constexpr int kHeightmapFFT = 100;
constexpr int kHeightmapPerlin = 101;
constexpr int kNormalmapFFT = 201;
constexpr int kNormalmapFDRaw = 202;  // finite differences on the CPU
constexpr int kNormalmapFDTex = 203;  // finite differences on the GPU
constexpr int kGridSimple = 301;
constexpr int kGridRadial = 302;
constexpr int kGridGeomipmap = 303;
constexpr int kEngineSM1 = 401;
constexpr int kEngineSM2 = 402;
constexpr int kEngineSM3 = 403;
constexpr int kEngineFFP = 404;  // fixed-function pipeline

// Direct3D's codes of the texture formats the heightmaps use, and the rasters that
// hold them.
enum class D3DFormat : int { A8R8G8B8 = 21, R32F = 114, A32B32G32R32F = 116 };
inline mv2::gpu::RasterFormat rasterFormatOf(D3DFormat format) {
    switch (format) {
        case D3DFormat::R32F: return mv2::gpu::RasterFormat::R32F;
        case D3DFormat::A32B32G32R32F: return mv2::gpu::RasterFormat::RGBA32F;
        case D3DFormat::A8R8G8B8: break;
    }
    return mv2::gpu::RasterFormat::RGBA8;
}

// 16-bit indices reach this many vertices.
constexpr long kMaxIndexedVertices = 65536;

}  // namespace mv2::water
