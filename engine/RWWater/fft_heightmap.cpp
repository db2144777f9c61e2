/*
 * Simulates an ocean surface as a sum of waves and delivers it as a grid of heights and as a
 * texture. Init draws a random starting spectrum and a turning speed for each wave, then calls
 * Update for time 0. Update computes the spectrum for a given time from that fixed start, so times
 * may be asked for in any order, and the inverse FFT turns it into heights. UpdateTexture copies
 * the latest heights out, so it belongs after Update. The two format checks choose the texel
 * format and release the texture, which the next UpdateTexture writes in the new format.
 */
#include "engine/RWWater/fft_heightmap.h"

#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

#include <cmath>
#include <ctime>

using mv2::water::WaterFailure;

namespace {
constexpr float kTwoPi = 6.2831855f;
}

// Draws points in a square until one falls inside the unit circle, then scales its first
// coordinate. For x1 = 0.5 and x2 = 0, q is 0.25 and the result 0.5 * sqrt(-2 ln(0.25) / 0.25),
// about 1.67.
float cFFTHeightmap::gaussian(mv2::water::WaterRandom& random) {
    float x1, q;
    do {
        x1 = random.next() / 16384.0f - 1.0f;
        const float x2 = random.next() / 16384.0f - 1.0f;
        q = x1 * x1 + x2 * x2;
        // q of 0 would divide by zero below; it is drawn again like a q of 1 or more.
    } while (q >= 1.0f || q == 0.0f);
    return x1 * std::sqrt(-2.0f * std::log(q) / q);
}

float cFFTHeightmap::Phillips(float kx, float kz) const {
    const float k = std::sqrt(kx * kx + kz * kz);
    // Drops the longest waves, and with them k = 0, for which the division by k to the fourth
    // below would fail.
    if (k < 0.1f) return 0;
    const float wind = std::sqrt(windX_ * windX_ + windZ_ * windZ_);
    // The length scale the wind sets: a wind of 5 gives 25 / 9.81, about 2.55. Waves much longer
    // than this are damped by the exponential in the value below.
    const float lw = wind * wind / kGravity;
    // The minus sign has no effect with an even exponent such as the default 6, where waves along
    // and against the wind get equal energy.
    const float cosine = -(kx * windX_ + kz * windZ_) / (k * wind);
    const float value = amplitude_ * std::exp(-1.0f / ((k * lw) * (k * lw))) / (k * k * k * k) *
                        static_cast<float>(std::pow(cosine, smoothness_));
    return std::isfinite(value) ? value : 0.0f;
}

bool cFFTHeightmap::Init(int resolution, int gridSize, float windX, float windZ, float amplitude) {
    const int n = mv2::water::powerOfTwoAtLeast(resolution, 2, mv2::water::kMaxHeightmapResolution);
    amplitude_ = amplitude < 0 ? 0.0001f : amplitude;
    // A set seed makes the spectrum repeatable; without one it depends on when Init runs.
    mv2::water::WaterRandom random(seed_ ? *seed_ : mv2::water::seedFromCalendarTime(std::time(nullptr)));
    gridSize_ = gridSize <= 0 ? 2 : gridSize;
    windX_ = windX, windZ_ = windZ;

    texture_.release();
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    h0_.assign(count, Complex{});
    h_.assign(count, Complex{});
    omega_.assign(count, 0.0f);
    if (!fft_.Init(n)) return WaterFailure("the inverse FFT refuses the resolution");
    n_ = n;

    // The spacing of wave numbers that fit a whole number of times into the patch, which is what
    // lets the surface tile. A patch of 64 gives about 0.098.
    const float step = kTwoPi / static_cast<float>(gridSize_);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Centres the indices on zero: with n = 64, i runs over -32 to 31.
            const float kx = static_cast<float>(i - n / 2) * step;
            const float kz = static_cast<float>(j - n / 2) * step;
            const float s = std::sqrt(Phillips(kx, kz) * 0.5f);
            // Both deviates are drawn even where s is 0, so a seed gives a cell the same pair
            // whatever the wind or amplitude.
            const float g1 = gaussian(random);
            const float g2 = gaussian(random);
            const std::size_t at =
                static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j);
            h0_[at] = Complex(g2 * s, g1 * s);
            // Deep-water waves turn at sqrt(g k), so short waves are faster: k = 1 gives about
            // 3.13 radians per unit of time.
            omega_[at] = std::sqrt(kGravity * std::sqrt(kx * kx + kz * kz));
        }
    if (!Update(0)) return WaterFailure("the first update failed");
    return true;
}

bool cFFTHeightmap::Update(float time) {
    if (h_.empty() || h0_.empty() || omega_.empty()) return WaterFailure("the spectrum is missing");
    const double shifted = static_cast<double>(time) + 10000.0;
    const auto n = static_cast<std::size_t>(n_);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t at = i * n + j;
            // Kept in double because the offset makes the angle large: 3.13 * 10000 is over 31000
            // radians, where a float resolves only about 0.002.
            const double angle = static_cast<double>(omega_[at]) * shifted;
            const Complex turn(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
            // The partner cell is counted from the opposite corner: with n = 4, cell (0, 1) is
            // paired with (3, 2). Its term turns the other way in the sum below.
            const Complex mirrored = std::conj(h0_[(n - 1 - i) * n + (n - 1 - j)]);
            h_[at] = h0_[at] * turn + mirrored * std::conj(turn);
        }
    // The order matters: the transform works on the input just set, and the normalization on the
    // heights just computed.
    if (!fft_.SetInput(h_.data()) || !fft_.Execute() || !fft_.Normalize(normalization_))
        return WaterFailure("the inverse FFT failed");
    return true;
}

bool cFFTHeightmap::UpdateTexture(mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    if (!fft_.GetOutput()) return WaterFailure("no heights");
    return texture_.write({fft_.GetOutput(), static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_)}, n_, format_);
}

bool cFFTHeightmap::CheckIntegerFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!mv2::water::integerFormatUsable(direct3d, device)) return WaterFailure("no 8-bit texture format");
    format_ = mv2::water::D3DFormat::A8R8G8B8;
    texture_.release();
    return true;
}

bool cFFTHeightmap::CheckFloatFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    const auto format = mv2::water::floatFormatUsable(direct3d, device);
    if (!format) return WaterFailure("the device has no float texture format");
    format_ = *format;
    texture_.release();
    return true;
}

// Reports the values in use after Init's corrections, not those asked for; before Init the
// resolution is -1.
cWaterConfig& cFFTHeightmap::GetDescription(cWaterConfig& record) const {
    record.heightmapType = mv2::water::kHeightmapFFT;
    record.integerHeightmapTextureFormat = format_ == mv2::water::D3DFormat::A8R8G8B8;
    record.heightmapResolution = n_;
    record.heightmapGridSize = gridSize_;
    record.windX = windX_;
    record.windZ = windZ_;
    record.fftAmplitude = amplitude_;
    record.fftNormalizationFactor = normalization_;
    record.fftSmoothness = smoothness_;
    return record;
}
