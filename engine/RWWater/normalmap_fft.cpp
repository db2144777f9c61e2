/*
 * Builds normals from the spectrum of the FFT heightmap instead of from its heights. Compute
 * weights the spectrum once by row frequency and once by column frequency, runs each result
 * through its own inverse FFT, and joins the two real outputs into unit normals. UpdateTexture
 * then uploads them, so it belongs after Compute.
 */
#include "engine/RWWater/normalmap_fft.h"

#include "engine/RWWater/fft_heightmap.h"
#include "engine/RWWater/water_report.h"

using mv2::water::WaterFailure;

bool cNormalmapFFT::Init(cHeightmap* heightmap) {
    // The type test has to come before the static_cast below, which checks nothing itself.
    if (!heightmap || heightmap->GetType() != mv2::water::kHeightmapFFT)
        return WaterFailure("the FFT normal map needs the FFT heightmap");
    const int n = heightmap->GetResolution();
    if (n == -1) return WaterFailure("the heightmap was not set up");
    heightmap_ = static_cast<cFFTHeightmap*>(heightmap);
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    normals_.assign(count, Normal{});
    rowSpectrum_.assign(count, {});
    columnSpectrum_.assign(count, {});
    if (!rowSlopes_.Init(n) || !columnSlopes_.Init(n)) return WaterFailure("the inverse FFT refuses the resolution");
    // Set once both transforms have accepted n, which for them must be a power of two.
    n_ = n;
    texture_.release();
    return true;
}

bool cNormalmapFFT::Compute() {
    // The outputs are null until Init has allocated them, so this also covers a map that was never
    // set up.
    if (!heightmap_ || rowSpectrum_.empty() || columnSpectrum_.empty() || !rowSlopes_.GetOutput() ||
        !columnSlopes_.GetOutput())
        return WaterFailure("the normal map was not set up");
    // Fetched anew on every call and read as n_ x n_ values, so the heightmap must keep the
    // resolution it had in Init.
    const cInverseFFT::Complex* h = heightmap_->GetSpectrum();
    if (!h) return WaterFailure("the heightmap has no spectrum");
    constexpr float kPi = 3.1415927f;
    const float scale = kPi / static_cast<float>(heightmap_->GetGridSize());
    const auto n = static_cast<std::size_t>(n_);
    for (std::size_t i = 0; i < n; ++i) {
        // The zero frequency sits at index n / 2: with n = 64, i = 32 gives 0, i = 0 gives -32 x
        // scale and i = 63 gives 31 x scale.
        const float kr = scale * (static_cast<float>(i) - static_cast<float>(n / 2));
        for (std::size_t j = 0; j < n; ++j) {
            const float kc = scale * (static_cast<float>(j) - static_cast<float>(n / 2));
            const cInverseFFT::Complex& v = h[i * n + j];
            // Each value is conjugated and multiplied by its frequency; the value at the centre
            // therefore becomes zero and adds no tilt.
            rowSpectrum_[i * n + j] = {v.real() * kr, -v.imag() * kr};
            columnSpectrum_[i * n + j] = {v.real() * kc, -v.imag() * kc};
        }
    }
    // The transforms only borrow the two arrays, which are members and so stay alive through
    // Execute.
    if (!rowSlopes_.SetInput(rowSpectrum_.data()) || !rowSlopes_.Execute() ||
        !columnSlopes_.SetInput(columnSpectrum_.data()) || !columnSlopes_.Execute())
        return WaterFailure("the inverse FFT of the slopes failed");
    const float* rows = rowSlopes_.GetOutput();
    const float* columns = columnSlopes_.GetOutput();
    // Columns go to x and rows to y, as the normal map's axes ask. Slopes of 1 and 0 give about
    // (0.707, 0, 0.707). The stored amplitude plays no part here.
    for (std::size_t i = 0; i < n * n; ++i) normals_[i] = mv2::water::unitNormal(columns[i], rows[i], 1.0f);
    return true;
}

bool cNormalmapFFT::CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    return direct3d && device ? true : WaterFailure("no device for the normal texture");
}

bool cNormalmapFFT::UpdateTexture(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!direct3d || !device) return WaterFailure("no device");
    if (normals_.empty()) return WaterFailure("no normals");
    if (!texture_.texture() && !CheckDeviceCaps(direct3d, device)) return false;
    return texture_.write(normals_, n_);
}

// Fills in the type alone; the other fields of the record stay as the caller left them.
cWaterConfig& cNormalmapFFT::GetDescription(cWaterConfig& record) const {
    record.normalmapType = mv2::water::kNormalmapFFT;
    return record;
}
