/*
 * Checks the inverse transform, the ocean heights made with it and the texture that carries them.
 * The first two are compared with slow direct sums, the last with its input. A transform goes
 * through Init, SetInput, Execute and then Normalize, in that order. The ocean reference draws its
 * random numbers from the same seed, so it must use them in the same order as the water does.
 */
#include "engine/RWWater/fft_heightmap.h"
#include "engine/RWWater/height_texture.h"
#include "engine/RWWater/tests/reference_dft.h"
#include "engine/RWWater/tests/water_test_support.h"
#include "platform/gpu/tests/gpu_fixture.h"

#include <complex>
#include <random>

namespace {
using mv2::water::testing::Complex;
using mv2::water::testing::directInverse;
using mv2::water::testing::ReportCapture;

// Compares both the real and the imaginary output with the direct sum, from the trivial size 1 up
// to 16. Each size gets a transform of its own, so nothing carries over between sizes.
TEST(InverseFFT, MatchesTheDirectSumOnSmallSizes) {
    std::mt19937 random(20261221);  // a fixed seed, so a failure repeats
    std::uniform_real_distribution<float> value(-1, 1);
    for (const int n : {1, 2, 4, 8, 16}) {
        SCOPED_TRACE(n);
        std::vector<cInverseFFT::Complex> input(static_cast<std::size_t>(n * n));
        std::vector<Complex> reference(input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            input[i] = {value(random), value(random)};
            // The reference starts from the very values the transform got, already rounded to
            // single precision, so only the transform's own error is measured.
            reference[i] = {input[i].real(), input[i].imag()};
        }
        cInverseFFT fft;
        ASSERT_TRUE(fft.Init(n));
        ASSERT_TRUE(fft.SetInput(input.data()));
        ASSERT_TRUE(fft.Execute());
        const auto expected = directInverse(reference, n);
        for (std::size_t i = 0; i < input.size(); ++i) {
            EXPECT_NEAR(fft.GetOutput()[i], expected[i].real(), 1e-4) << "at " << i;
            EXPECT_NEAR(fft.GetImaginaryOutput()[i], expected[i].imag(), 1e-4) << "at " << i;
        }
    }
}

// Walks through the calls in the wrong order and with unusable sizes: 0, negative, or not a power
// of two. Each must return false, and the object must still accept a valid Init afterwards.
TEST(InverseFFT, RefusesWhatItCannotTransform) {
    ReportCapture reports;
    cInverseFFT fft;
    EXPECT_FALSE(fft.Execute()) << "before Init";
    EXPECT_FALSE(fft.Normalize(1)) << "no output yet";
    for (const int n : {0, 3, 12, -4}) EXPECT_FALSE(fft.Init(n)) << n;
    ASSERT_TRUE(fft.Init(4));
    EXPECT_FALSE(fft.SetInput(nullptr));
    // The null input was refused, so the transform still has nothing to work on although Init
    // succeeded.
    EXPECT_FALSE(fft.Execute()) << "no input";
    EXPECT_TRUE(reports.contains("inverse FFT")) << reports.all();
}

// A factor of 0 asks for the automatic one, the highest peak this object has seen. The steps share
// one object because the peak of the first has to carry into the second.
TEST(InverseFFT, AutomaticNormalizationFollowsThePeakWhichNeverFalls) {
    cInverseFFT fft;
    ASSERT_TRUE(fft.Init(2));
    // Input only at the first bin: every output is that value, negated where row plus column is even.
    std::vector<cInverseFFT::Complex> big(4, {0, 0}), small(4, {0, 0});
    big[0] = {10, 0};
    small[0] = {1, 0};
    ASSERT_TRUE(fft.SetInput(big.data()) && fft.Execute() && fft.Normalize(0));
    EXPECT_NEAR(fft.GetOutput()[0], 0.0f, 1e-5) << "-10 over a peak of 10";
    EXPECT_NEAR(fft.GetOutput()[1], 1.0f, 1e-5);
    // The peak stays at 10, so -1 becomes (-1 + 10) / 20 = 0.45 and 1 becomes 0.55. Had the peak
    // dropped to 1, the results would be 0 and 1 again.
    ASSERT_TRUE(fft.SetInput(small.data()) && fft.Execute() && fft.Normalize(0));
    EXPECT_NEAR(fft.GetOutput()[0], 0.45f, 1e-5) << "smaller waves sit in a narrower band around 0.5";
    EXPECT_NEAR(fft.GetOutput()[1], 0.55f, 1e-5);
    // A fixed factor maps v to (v + f) / 2f, held to 0..1.
    ASSERT_TRUE(fft.SetInput(big.data()) && fft.Execute() && fft.Normalize(5));
    EXPECT_EQ(fft.GetOutput()[0], 0.0f);
    EXPECT_EQ(fft.GetOutput()[1], 1.0f);
}

// The ocean spectrum written from its definition, in double precision.
struct ReferenceOcean {
    // The test fills these by position, so their order must not change without changing the
    // initializer there.
    int n, gridSize;
    double windX, windZ, amplitude, smoothness;
    std::uint32_t seed;

    // Energy of one wave vector. The cut at 0.1 also keeps k = 0 from dividing by zero. For the
    // wind (6, 2.5) used below, the speed is 6.5 and lw is 42.25 / 9.81, about 4.31. The cosine
    // can be negative, which is harmless with the whole exponent 6.
    double phillips(double kx, double kz) const {
        const double k = std::hypot(kx, kz);
        if (k < 0.1) return 0;
        const double wind = std::hypot(windX, windZ);
        const double lw = wind * wind / 9.81;
        const double cosine = -(kx * windX + kz * windZ) / (k * wind);
        return amplitude * std::exp(-1 / ((k * lw) * (k * lw))) / std::pow(k, 4) * std::pow(cosine, smoothness);
    }
    // Normal numbers by the polar method. Pairs outside the unit circle are drawn again, and so is
    // an exact 0, whose logarithm does not exist. The number of draws therefore varies, and the
    // reference must reject just as the water does or the two sequences part.
    static double gaussian(mv2::water::WaterRandom& random) {
        double x1, q;
        do {
            x1 = random.next() / 16384.0 - 1;
            const double x2 = random.next() / 16384.0 - 1;
            q = x1 * x1 + x2 * x2;
        } while (q >= 1 || q == 0);
        return x1 * std::sqrt(-2 * std::log(q) / q);
    }
    // The raw field (before normalization) at time t.
    std::vector<Complex> field(double t) const {
        mv2::water::WaterRandom random(seed);
        std::vector<Complex> h0(static_cast<std::size_t>(n * n));
        std::vector<double> omega(h0.size());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // The wave vectors and frequencies in single precision, as the water keeps
                // them: at t + 10000 the phase would drift by the rounding of a double.
                const float kx = static_cast<float>(i - n / 2) * 6.2831855f / static_cast<float>(gridSize);
                const float kz = static_cast<float>(j - n / 2) * 6.2831855f / static_cast<float>(gridSize);
                const double s = std::sqrt(phillips(kx, kz) * 0.5);
                // Both numbers are drawn for each element, even where s is 0, to keep the sequence
                // in step. The first becomes the imaginary part and the second the real one.
                const double g1 = gaussian(random), g2 = gaussian(random);
                h0[static_cast<std::size_t>(i * n + j)] = {g2 * s, g1 * s};
                // The frequency of a deep-water wave, the square root of gravity times the wave
                // number.
                omega[static_cast<std::size_t>(i * n + j)] = std::sqrt(9.81f * std::sqrt(kx * kx + kz * kz));
            }
        std::vector<Complex> h(h0.size());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const auto at = static_cast<std::size_t>(i * n + j);
                // Turns the element's phase by its frequency times the time; the mirrored element
                // turns the opposite way through the conjugate. For n = 16 the element (3, 5) is
                // paired with (12, 10).
                const Complex turn = std::polar(1.0, omega[at] * (t + 10000.0));
                h[at] = h0[at] * turn +
                        std::conj(h0[static_cast<std::size_t>((n - 1 - i) * n + (n - 1 - j))]) * std::conj(turn);
            }
        return directInverse(h, n);
    }
};

// Only the real parts count, since they are the heights.
double peakOf(const std::vector<Complex>& field) {
    double peak = 0;
    for (const auto& v : field) peak = std::max(peak, std::abs(v.real()));
    return peak;
}

// Seed and smoothness are set before Init, because Init already draws the spectrum and computes
// the heights for time 0.
TEST(FFTHeightmap, HeightsFollowTheSpectrumAsTheDirectSumGivesThem) {
    const ReferenceOcean ocean{16, 40, 6.0, 2.5, 0.0005, 6.0, 4242};
    cFFTHeightmap heightmap;
    heightmap.SetSeed(ocean.seed);
    heightmap.SetSmoothness(6.0f);
    ASSERT_TRUE(heightmap.Init(16, 40, 6.0f, 2.5f, 0.0005f));
    ASSERT_TRUE(heightmap.Update(3.25f));

    const auto atZero = ocean.field(0), atT = ocean.field(3.25);
    // The automatic factor is the highest peak seen (time 0 in Init, then 3.25).
    const double factor = std::max(peakOf(atZero), peakOf(atT)) + 0.000001;
    // Without waves the comparison below would be between rounding errors and prove nothing.
    ASSERT_GT(factor, 1e-4) << "the spectrum carries waves";
    // The water sums 256 waves in single precision, with much cancelling out.
    for (std::size_t i = 0; i < atT.size(); ++i)
        EXPECT_NEAR(heightmap.GetHeights()[i], (atT[i].real() + factor) / (2 * factor), 1e-3) << "at " << i;

    // The centre of the spectrum, |k| < 0.1, carries no energy.
    EXPECT_EQ(std::abs(heightmap.GetInitialSpectrum()[8 * 16 + 8]), 0.0f);
    // The same time twice gives the same heights.
    const std::vector<float> first(heightmap.GetHeights(), heightmap.GetHeights() + 256);
    ASSERT_TRUE(heightmap.Update(3.25f));
    // The comparison is exact: heights depend on the time given and not on the number of updates,
    // and the peak has not risen in between.
    EXPECT_EQ(std::vector<float>(heightmap.GetHeights(), heightmap.GetHeights() + 256), first);
}

TEST(FFTHeightmap, ResolutionsAreRaisedToAPowerOfTwoAndOddValuesTamed) {
    // Requested resolution and the one expected: 100 goes up to 128, 64 stays, and 0 and 1 become
    // 2, the smallest allowed.
    const struct { int resolution, n; } sizes[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {64, 64}, {100, 128}};
    for (const auto& size : sizes) {
        cFFTHeightmap heightmap;
        heightmap.SetSeed(7);
        ASSERT_TRUE(heightmap.Init(size.resolution, 0, 1, 0, -1));
        EXPECT_EQ(heightmap.GetResolution(), size.n) << size.resolution;
        EXPECT_EQ(heightmap.GetGridSize(), 2) << "a grid size of 0 or less is 2";
    }
    cWaterConfig description;
    cFFTHeightmap heightmap;
    heightmap.SetSeed(7);
    ASSERT_TRUE(heightmap.Init(8, 16, 1, 0, -1));
    heightmap.GetDescription(description);
    EXPECT_EQ(description.fftAmplitude, 0.0001f) << "a negative amplitude is 0.0001";
    EXPECT_EQ(description.heightmapResolution, 8);

    // A zero wind (0 / 0 in the direction term) and a fractional exponent of a wave
    // against the wind give no energy rather than not-a-number heights.
    for (const float smoothness : {6.0f, 2.5f}) {
        cFFTHeightmap calm;
        calm.SetSeed(7);
        calm.SetSmoothness(smoothness);
        // The exponent 6 goes with no wind, and 2.5 with a wind of 4 along x. In the second case
        // the wave (1, 0) has a cosine of -1, and -1 to the power 2.5 is not a number, so Phillips
        // has to return 0 itself.
        ASSERT_TRUE(calm.Init(16, 20, smoothness == 6.0f ? 0.0f : 4.0f, 0, 1));
        for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(calm.GetHeights()[i])) << smoothness << " at " << i;
        EXPECT_EQ(calm.Phillips(1, 0), 0.0f) << "against the wind at a fractional power, or no wind";
    }
}

using HeightTextureTest = mv2::gpu::testing::GpuTest;

TEST_F(HeightTextureTest, TexelsHoldTheHeightsInEachFormat) {
    const std::vector<float> heights = {1.0f, 0.0f, 0.5f, 0.25f};
    mv2::water::HeightTexture bytes;
    ASSERT_TRUE(bytes.write(heights, 2, mv2::water::D3DFormat::A8R8G8B8));
    const auto image = bytes.texture()->readPixels();
    EXPECT_EQ(image->pixel(0, 0)[0], 255) << "a height of 1.0 is 255";
    EXPECT_EQ(image->pixel(1, 0)[1], 0);
    EXPECT_EQ(image->pixel(0, 1)[2], 127) << "truncated";
    EXPECT_EQ(image->pixel(1, 1)[3], 255) << "alpha full";

    for (const auto format : {mv2::water::D3DFormat::R32F, mv2::water::D3DFormat::A32B32G32R32F}) {
        mv2::water::HeightTexture floats;
        ASSERT_TRUE(floats.write(heights, 2, format));
        const auto values = floats.texture()->readFloatPixels();
        // Four texels with four channels each are read back, even for the single-channel format.
        // The last texel starts at 4 * 3 = 12, and its fourth channel is checked only where the
        // format has one.
        ASSERT_EQ(values.size(), 16u);
        EXPECT_EQ(values[4 * 3], 0.25f) << "beyond eight bits";
        if (format == mv2::water::D3DFormat::A32B32G32R32F) {
            EXPECT_EQ(values[4 * 3 + 3], 1.0f);
        }
    }

    cFFTHeightmap heightmap;
    heightmap.SetSeed(1);
    ASSERT_TRUE(heightmap.Init(4, 8, 3, 1, 0.001f));
    // Only a copy loses its float textures, so the second check can pass with the device's real
    // capabilities and settle the format.
    mv2::gpu::DeviceCaps caps = device->caps();
    caps.floatTextures = false;
    ReportCapture reports;
    EXPECT_FALSE(heightmap.CheckFloatFormat(&caps, device.get()));
    EXPECT_TRUE(heightmap.CheckFloatFormat(&device->caps(), device.get()));
    EXPECT_EQ(heightmap.GetTextureFormat(), mv2::water::D3DFormat::R32F);
    EXPECT_FALSE(heightmap.UpdateTexture(nullptr));
    ASSERT_TRUE(heightmap.UpdateTexture(device.get()));
    const auto values = heightmap.GetTexture()->readFloatPixels();
    // Texel 5 of the 4 x 4 texture is row 1, column 1. A float texture keeps the height without
    // rounding, so the values must be equal.
    EXPECT_EQ(values[4 * 5], heightmap.GetHeights()[5]);
}

}  // namespace
