/*
 * Checks water normals made in three ways: by finite differences on the CPU, from the FFT
 * heightmap's spectrum, and by a shader from a height texture. The CPU maps run Init, the
 * settings, Compute and then either GetNormals or UpdateTexture. The shader map does its work in
 * UpdateTexture, and its Compute succeeds without producing normals. Finite differences are
 * compared with hand-worked slopes, the FFT with a slow direct sum, and the shader's texels with
 * those of the CPU map.
 */
#include "engine/RWWater/fft_heightmap.h"
#include "engine/RWWater/normalmap_fd_raw.h"
#include "engine/RWWater/normalmap_fd_tex.h"
#include "engine/RWWater/normalmap_fft.h"
#include "engine/RWWater/tests/fake_heightmap.h"
#include "engine/RWWater/tests/reference_dft.h"
#include "engine/RWWater/tests/water_test_support.h"
#include "platform/gpu/tests/gpu_fixture.h"

#include <cmath>

namespace {
using mv2::water::testing::FakeHeightmap;
using mv2::water::testing::heightsBy;
using mv2::water::testing::ReportCapture;

// Scales the expected vector to unit length before comparing, so callers can pass plain slopes
// such as (3, 0, 1). The vector must not be zero; callers here give z as 1.
void expectNormal(const cNormalmap::Normal& n, float x, float y, float z, const char* where) {
    const float length = std::sqrt(x * x + y * y + z * z);
    EXPECT_NEAR(n.x, x / length, 1e-5) << where;
    EXPECT_NEAR(n.y, y / length, 1e-5) << where;
    EXPECT_NEAR(n.z, z / length, 1e-5) << where;
}

TEST(FiniteDifferenceNormals, ForwardDifferencesWrapAtTheEdges) {
    // Heights rising by 1 a column: the last column's step leads back to the first.
    FakeHeightmap heightmap(4, heightsBy(4, [](int, int c) { return c; }));
    for (const int method : {0, 5}) {  // any method but 1 is forward
        SCOPED_TRACE(method);
        cNormalmapFDRaw normals;
        ASSERT_TRUE(normals.Init(&heightmap));
        normals.SetMethod(method);
        // An unknown method is stored as 0 and not kept as given, so 5 reads back as 0.
        EXPECT_EQ(normals.GetMethod(), 0);
        ASSERT_TRUE(normals.Compute());
        // The x part is this height minus the next one: 0 - 1 = -1 in the first column. In the
        // last column the next one is column 0 again, giving 3 - 0 = 3.
        expectNormal(normals.GetNormals()[0], -1, 0, 1, "first column");
        expectNormal(normals.GetNormals()[3], 3, 0, 1, "last column, towards the first");
        expectNormal(normals.GetNormals()[4 * 2 + 3], 3, 0, 1, "any row");
    }
}

TEST(FiniteDifferenceNormals, CentredDifferencesWeighOneTwoOneAndTakeTheAmplitude) {
    // Heights rising by 1 a row: the centred step spans two rows.
    FakeHeightmap heightmap(4, heightsBy(4, [](int r, int) { return r; }));
    cNormalmapFDRaw normals;
    ASSERT_TRUE(normals.Init(&heightmap));
    normals.SetMethod(1);
    normals.SetAmplitude(0.5f);
    // The weights 1, 2, 1 form an average: all three neighbours have the same step of 2 here, and
    // the slope is still 2 x 0.5 = 1. The step over two rows is not halved.
    ASSERT_TRUE(normals.Compute());
    expectNormal(normals.GetNormals()[4 * 1 + 2], 0, -1, 1, "(2 - 0) x 0.5 between rows 0 and 2");
    expectNormal(normals.GetNormals()[4 * 0 + 1], 0, 1, 1, "row 0 reaches back to row 3: (1 - 3) x 0.5");
    cWaterConfig description;
    normals.GetDescription(description);
    EXPECT_EQ(description.normalmapType, 202);
    EXPECT_EQ(description.fdGenerationMethod, 1);
    EXPECT_EQ(description.fdAmplitude, 0.5f);
}

TEST(FiniteDifferenceNormals, RefusesWithoutHeights) {
    ReportCapture reports;
    cNormalmapFDRaw normals;
    EXPECT_FALSE(normals.Init(nullptr));
    // A heightmap with resolution -1 is already turned away by Init, which leaves Compute with
    // nothing to work on.
    FakeHeightmap unready(-1, {});
    EXPECT_FALSE(normals.Init(&unready));
    EXPECT_FALSE(normals.Compute());
    FakeHeightmap empty(4, {});
    // Init accepts a map that has a resolution but no heights yet; the heights are looked for in
    // Compute, which then fails.
    ASSERT_TRUE(normals.Init(&empty));
    EXPECT_FALSE(normals.Compute()) << "no heights";
    cNormalmapFFT fft;
    EXPECT_FALSE(fft.Init(&empty)) << "the FFT normal map needs the FFT heightmap";
}

TEST(FFTNormals, SlopesComeFromTheSpectrumAsTheDirectSumGivesThem) {
    constexpr int n = 8;
    cFFTHeightmap heightmap;
    // A fixed seed, set before Init, keeps the waves the same from run to run.
    heightmap.SetSeed(99);
    ASSERT_TRUE(heightmap.Init(n, 20, 4, 3, 0.01f));
    ASSERT_TRUE(heightmap.Update(1.5f));
    cNormalmapFFT normals;
    ASSERT_TRUE(normals.Init(&heightmap));
    ASSERT_TRUE(normals.Compute());

    // Slopes along rows and columns: the spectrum times pi / L times the centred index,
    // its imaginary part negated, transformed back without normalization.
    std::vector<mv2::water::testing::Complex> rows(n * n), columns(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const auto h = heightmap.GetSpectrum()[i * n + j];
            // The indices are centred, so i - n / 2 runs from -4 to 3 and the entry at index 4 has
            // factor 0: a constant height adds no slope. The 20 is the length given to Init.
            const double kr = M_PI / 20 * (i - n / 2), kc = M_PI / 20 * (j - n / 2);
            rows[static_cast<std::size_t>(i * n + j)] = {h.real() * kr, -h.imag() * kr};
            columns[static_cast<std::size_t>(i * n + j)] = {h.real() * kc, -h.imag() * kc};
        }
    const auto rowSlopes = mv2::water::testing::directInverse(rows, n);
    const auto columnSlopes = mv2::water::testing::directInverse(columns, n);
    double steepest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Slopes along the columns go to x and those along the rows to y. Only the real part of
        // the transform is a slope.
        const double x = columnSlopes[i].real(), y = rowSlopes[i].real();
        const double length = std::sqrt(x * x + y * y + 1);
        steepest = std::max(steepest, std::hypot(x, y));
        EXPECT_NEAR(normals.GetNormals()[i].x, x / length, 1e-4) << i;
        EXPECT_NEAR(normals.GetNormals()[i].y, y / length, 1e-4) << i;
        EXPECT_NEAR(normals.GetNormals()[i].z, 1 / length, 1e-4) << i;
    }
    // Without this a flat spectrum would pass: both sides would be (0, 0, 1) everywhere and agree
    // without testing anything.
    EXPECT_GT(steepest, 1e-3) << "the waves have slopes";
}

class NormalTextures : public mv2::gpu::testing::GpuTest {
protected:
    // Reads the texture row by row, so texel i is at row i / width and column i % width. Channels
    // are widened to int so that differences can go below zero and failures print as numbers
    // instead of characters.
    std::vector<std::array<int, 4>> texels(const mv2::gpu::Raster& raster) {
        const auto image = raster.readPixels();
        std::vector<std::array<int, 4>> out;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const std::uint8_t* p = image->pixel(x, y);
                out.push_back({p[0], p[1], p[2], p[3]});
            }
        return out;
    }
};

TEST_F(NormalTextures, AFlatMapIsStraightUp) {
    FakeHeightmap flat(4, std::vector<float>(16, 0.5f));
    cNormalmapFDRaw normals;
    ASSERT_TRUE(normals.Init(&flat));
    ReportCapture reports;
    ASSERT_TRUE(normals.Compute());
    // Refused without device caps even though the normals are computed; the same map then succeeds
    // with them.
    EXPECT_FALSE(normals.UpdateTexture(nullptr, device.get()));
    ASSERT_TRUE(normals.UpdateTexture(&device->caps(), device.get()));
    // A normal component of 0 is stored as 128 and one of 1 as 255, so straight up, (0, 0, 1), is
    // 128, 128, 255 with full alpha.
    for (const auto& texel : texels(*normals.GetTexture())) EXPECT_EQ(texel, (std::array<int, 4>{128, 128, 255, 255}));
}

TEST_F(NormalTextures, TheGpuMapDrawsWhatTheCpuMapComputes) {
    // Waves of a few texels, in a float height texture.
    FakeHeightmap heightmap(
        16, heightsBy(16, [](int r, int c) { return 0.5 + 0.3 * std::sin(r * 0.7) * std::cos(c * 1.1) + 0.02 * c; }));
    // The shader map reads heights from this texture and the CPU map from the heightmap itself, so
    // it has to be filled before either is compared. The waves do not repeat after 16 texels,
    // which makes wrapping at the edges part of the comparison.
    ASSERT_TRUE(heightmap.UpdateTexture(device.get()));
    mv2::water::testing::InDataFolder data;
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method);
        cNormalmapFDRaw cpu;
        ASSERT_TRUE(cpu.Init(&heightmap));
        cpu.SetMethod(method);
        cpu.SetAmplitude(4);
        ASSERT_TRUE(cpu.Compute() && cpu.UpdateTexture(&device->caps(), device.get()));
        cNormalmapFDTex gpu;
        ASSERT_TRUE(gpu.Init(heightmap.GetTexture(), &device->caps(), device.get()));
        gpu.SetMethod(method);
        gpu.SetAmplitude(4);
        EXPECT_TRUE(gpu.Compute()) << "nothing for the CPU to do";
        EXPECT_EQ(gpu.GetNormals(), nullptr);
        ASSERT_TRUE(gpu.UpdateTexture(&device->caps(), device.get()));
        const auto expected = texels(*cpu.GetTexture()), drawn = texels(*gpu.GetTexture());
        // A size mismatch must stop the test here, because the loop indexes both lists by the
        // length of one.
        ASSERT_EQ(drawn.size(), expected.size());
        // One step of difference is allowed for rounding to 8 bits on two different paths.
        for (std::size_t i = 0; i < drawn.size(); ++i)
            for (std::size_t channel = 0; channel < 4; ++channel)
                ASSERT_NEAR(drawn[i][channel], expected[i][channel], 1) << "texel " << i << " channel " << channel;
    }
}

TEST_F(NormalTextures, TheGpuMapNeedsItsShadersAndKeepsItsTargetOverAReset) {
    FakeHeightmap heightmap(8, std::vector<float>(64, 0.5f));
    ASSERT_TRUE(heightmap.UpdateTexture(device.get()));
    mv2::water::testing::InDataFolder data;
    ReportCapture reports;
    cNormalmapFDTex gpu;
    // A changed copy of the caps is enough to provoke the refusal: the map judges the caps it is
    // handed, not the device's own.
    mv2::gpu::DeviceCaps old = device->caps();
    old.pixelShaderVersion = 1.4f;
    EXPECT_FALSE(gpu.CheckDeviceCaps(&old, device.get()));
    EXPECT_FALSE(gpu.Init(heightmap.GetTexture(), &old, device.get()));
    EXPECT_FALSE(gpu.Init(nullptr, &device->caps(), device.get()));
    // The refused calls before this leave the map usable, and its resolution is taken from the
    // height texture's size.
    ASSERT_TRUE(gpu.Init(heightmap.GetTexture(), &device->caps(), device.get()));
    EXPECT_EQ(gpu.GetResolution(), 8);
    // Losing the device drops the target, so GetTexture gives null and drawing fails until
    // OnResetDevice makes it again.
    ASSERT_TRUE(gpu.OnLostDevice(device.get()));
    EXPECT_EQ(gpu.GetTexture(), nullptr);
    EXPECT_FALSE(gpu.UpdateTexture(&device->caps(), device.get())) << "no target until the reset";
    ASSERT_TRUE(gpu.OnResetDevice(device.get()));
    // The target made by the reset has to be drawn into again before its texels mean anything; the
    // settings and the height source survive.
    ASSERT_TRUE(gpu.UpdateTexture(&device->caps(), device.get()));
    for (const auto& texel : texels(*gpu.GetTexture())) EXPECT_EQ(texel, (std::array<int, 4>{128, 128, 255, 255}));
}

}  // namespace
