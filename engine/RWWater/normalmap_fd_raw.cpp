/*
 * Derives a normal for each cell of a CPU heightmap from the height differences to its neighbours.
 * Init borrows the heightmap and fixes the resolution, Compute refreshes the normals from the
 * current heights, and UpdateTexture uploads whatever normals are there. Until the first Compute
 * those are all straight up.
 */
#include "engine/RWWater/normalmap_fd_raw.h"

#include "engine/RWWater/heightmap.h"
#include "engine/RWWater/water_report.h"

using mv2::water::WaterFailure;

bool cNormalmapFDRaw::Init(cHeightmap* heightmap) {
    if (!heightmap) return WaterFailure("no heightmap");
    const int n = heightmap->GetResolution();
    if (n == -1) return WaterFailure("the heightmap was not set up");
    heightmap_ = heightmap;
    n_ = n;
    normals_.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), Normal{});
    // The next UpdateTexture then makes a texture for the new resolution, after testing the device
    // again.
    texture_.release();
    return true;
}

bool cNormalmapFDRaw::Compute() {
    if (!heightmap_) return WaterFailure("no heightmap");
    const float* heights = heightmap_->GetHeights();
    // normals_ was sized in Init, so a heightmap whose resolution has changed since then needs
    // Init again.
    if (!heights || heightmap_->GetResolution() != n_) return WaterFailure("no heights");
    const int n = n_;
    const auto h = [&](int row, int column) {
        // Adding n first keeps the remainder from going negative: with n = 64, row -1 becomes 63
        // and row 64 becomes 0. This holds for steps of one cell, the largest used below.
        row = (row + n) % n;
        column = (column + n) % n;
        return heights[static_cast<std::size_t>(row) * static_cast<std::size_t>(n) + static_cast<std::size_t>(column)] *
               amplitude_;
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float dr, dc;
            if (method_ == 1) {
                // The 1-2-1 weights average three neighbours on each side. The difference spans
                // two cells and is not halved: a ramp rising 1 per row gives 1 - (-1) = 2, where
                // the forward difference gives 1.
                dr = (2 * h(i + 1, j) + h(i + 1, j + 1) + h(i + 1, j - 1)) / 4 -
                     (2 * h(i - 1, j) + h(i - 1, j + 1) + h(i - 1, j - 1)) / 4;
                dc = (2 * h(i, j + 1) + h(i - 1, j + 1) + h(i + 1, j + 1)) / 4 -
                     (2 * h(i, j - 1) + h(i - 1, j - 1) + h(i + 1, j - 1)) / 4;
            } else {
                dc = h(i, j + 1) - h(i, j);
                dr = h(i + 1, j) - h(i, j);
            }
            // The minus signs lean the normal away from the rising side: dc = 1 and dr = 0 give
            // about (-0.707, 0, 0.707).
            normals_[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)] =
                mv2::water::unitNormal(-dc, -dr, 1.0f);
        }
    return true;
}

bool cNormalmapFDRaw::CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    return direct3d && device ? true : WaterFailure("no device for the normal texture");
}

bool cNormalmapFDRaw::UpdateTexture(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!direct3d || !device) return WaterFailure("no device");
    if (normals_.empty()) return WaterFailure("no normals");
    // The capability test runs only while there is no texture, so later updates go straight to the
    // upload.
    if (!texture_.texture() && !CheckDeviceCaps(direct3d, device)) return false;
    return texture_.write(normals_, n_);
}

cWaterConfig& cNormalmapFDRaw::GetDescription(cWaterConfig& record) const {
    record.normalmapType = mv2::water::kNormalmapFDRaw;
    record.fdAmplitude = amplitude_;
    record.fdGenerationMethod = method_;
    return record;
}
