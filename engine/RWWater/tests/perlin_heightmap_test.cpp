#include "engine/RWWater/perlin_noise_heightmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The lattice noise in (0, 1] of lattice point (j, k), 1-based, at whole time t.
double noise(int j, int k, int t) {
    const std::uint32_t n = static_cast<std::uint32_t>(j - 1) + 57u * static_cast<std::uint32_t>(k - 1) +
                            131u * static_cast<std::uint32_t>(t);
    const std::uint32_t m = (n << 13) ^ n;
    const std::uint32_t v = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
    return (2.0 - v / 1073741824.0) / 2.0;
}

// The noise heights written from their definition: each octave's lattice tiles with its
// size, is smoothed by a 1-2-1 filter in both directions, read bilinearly at
// (row, column) x size / N in four frames of whole times and blended by a cubic in the
// fraction of the time.
struct ReferencePerlin {
    int n;
    std::vector<int> sizes;
    std::vector<double> amplitudes;
    bool squared = false;

    static double tiled(int size, int j, int k, int t) {
        const auto wrap = [size](int d) { return ((d - 1) % size + size) % size + 1; };
        return noise(wrap(j), wrap(k), t);
    }
    static double smooth(int size, int j, int k, int t) {
        double sum = 0;
        for (int dj = 0; dj <= 2; ++dj)
            for (int dk = 0; dk <= 2; ++dk) {
                const double weight = (dj == 1 ? 2 : 1) * (dk == 1 ? 2 : 1) / 16.0;
                sum += weight * tiled(size, j + dj, k + dk, t);
            }
        return sum;
    }
    // The height with the four frames at those whole times, at the time's fraction.
    double height(int r, int c, double time, std::array<int, 4> frames) const {
        const double x = time - std::floor(time);
        double sum = 0, total = 0;
        for (std::size_t o = 0; o < sizes.size(); ++o) {
            const int size = sizes[o];
            const double pr = static_cast<double>(r) * size / n, pc = static_cast<double>(c) * size / n;
            const int ir = static_cast<int>(pr), ic = static_cast<int>(pc);
            const double gr = pr - ir, gc = pc - ic;
            double p[4];
            for (int f = 0; f < 4; ++f) {
                const int t = frames[static_cast<std::size_t>(f)];
                p[f] = smooth(size, ir, ic, t) * (1 - gr) * (1 - gc) + smooth(size, ir + 1, ic, t) * gr * (1 - gc) +
                       smooth(size, ir, ic + 1, t) * (1 - gr) * gc + smooth(size, ir + 1, ic + 1, t) * gr * gc;
            }
            const double a = (p[3] - p[2]) - (p[0] - p[1]), b = (p[0] - p[1]) - a, cc = p[2] - p[0];
            // The blend weights' powers come from tables of 1000 steps.
            const double step = std::trunc(x * 999) / 1000;
            sum += amplitudes[o] * (a * step * step * step + b * step * step + cc * x + p[1]);
            total += amplitudes[o];
        }
        if (squared) sum *= sum;
        return std::min(sum / total, 1.0);
    }
};

std::vector<float> heightsOf(const cPerlinNoiseHeightmap& heightmap) {
    const int n = heightmap.GetResolution();
    return {heightmap.GetHeights(), heightmap.GetHeights() + n * n};
}

TEST(PerlinHeightmap, OctavesQualifyWhileTheirFrequencyFitsTheResolution) {
    const struct Case {
        const char* name;
        int resolution, octaves, gridSize;
        float persistence;
        std::vector<int> sizes;
        float total;
    } cases[] = {
        {"grid size 2 at 64", 64, 10, 2, 0.5f, {1, 2, 5, 10, 20, 40}, 1.96875f},
        {"limited by the count", 64, 3, 2, 0.5f, {1, 2, 5}, 1.75f},
        {"grid size 100 or more", 64, 4, 250, 0.5f, {64}, 1.0f},
        {"no octave count", 64, 0, 100, 0.5f, {64}, 1.0f},
        {"persistence 0", 64, 3, 2, 0.0f, {1, 2, 5}, 1.0f},
        {"negative persistence", 64, 2, 2, -2.0f, {1, 2}, 1.0f},
        {"grid size 0 is 2", 64, 1, 0, 0.5f, {1}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cPerlinNoiseHeightmap heightmap;
        ASSERT_TRUE(heightmap.Init(c.resolution, c.persistence, c.octaves, c.gridSize, false));
        std::vector<int> sizes;
        for (int o = 0; o < heightmap.GetOctaveCount(); ++o) sizes.push_back(heightmap.GetLatticeSize(o));
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_FLOAT_EQ(heightmap.GetTotalAmplitude(), c.total);
    }
}

TEST(PerlinHeightmap, HeightsFollowTheLatticeNoiseAsTheReferenceGivesThem) {
    for (const bool squared : {false, true}) {
        SCOPED_TRACE(squared ? "squared" : "plain");
        // Grid size 50 at 8: b = 0.5, octaves of lattice 4 and 8.
        cPerlinNoiseHeightmap heightmap;
        ASSERT_TRUE(heightmap.Init(8, 0.5f, 4, 50, squared));
        const ReferencePerlin reference{8, {4, 8}, {1.0, 0.5}, squared};
        for (const float time : {0.0f, 0.5f, 0.75f}) {
            ASSERT_TRUE(heightmap.Update(time));
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c)
                    EXPECT_NEAR(heightmap.GetHeights()[r * 8 + c], reference.height(r, c, time, {0, 1, 2, 3}), 1e-5)
                        << "t " << time << " at " << r << "," << c;
        }
    }
}

TEST(PerlinHeightmap, FramesMoveOnOnceAWholeTimeUnitChanges) {
    const ReferencePerlin reference{8, {4, 8}, {1.0, 0.6}};
    const auto expectFrames = [&](const cPerlinNoiseHeightmap& heightmap, float time, std::array<int, 4> frames) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                ASSERT_NEAR(heightmap.GetHeights()[r * 8 + c], reference.height(r, c, time, frames), 1e-5)
                    << "t " << time << " at " << r << "," << c;
    };
    // Init starts at time 0 with frames 0 to 3. Each later update whose whole time differs
    // moves the frames on by one, and frame 3 is built anew for 3 + t every time.
    cPerlinNoiseHeightmap heightmap;
    ASSERT_TRUE(heightmap.Init(8, 0.6f, 2, 50, false));
    ASSERT_TRUE(heightmap.Update(2.5f));
    expectFrames(heightmap, 2.5f, {1, 2, 3, 5});
    ASSERT_TRUE(heightmap.Update(2.75f));
    expectFrames(heightmap, 2.75f, {1, 2, 3, 5});
    ASSERT_TRUE(heightmap.Update(3.2f));
    expectFrames(heightmap, 3.2f, {2, 3, 5, 6});

    cPerlinNoiseHeightmap jumping;
    ASSERT_TRUE(jumping.Init(8, 0.6f, 2, 50, false));
    ASSERT_TRUE(jumping.Update(2.5f));
    ASSERT_TRUE(jumping.Update(5.0f));
    expectFrames(jumping, 5.0f, {2, 3, 5, 8});  // from 2.5 to 5.0 they still move on only once

    // At whole times the heights are the smoothed noise itself: within (0, 1].
    for (const float h : heightsOf(jumping)) {
        EXPECT_GT(h, 0.0f);
        EXPECT_LE(h, 1.0f);
    }
    // Times before 0 blend within the unit below them instead of reading before the tables.
    ASSERT_TRUE(jumping.Update(-0.25f));
    for (const float h : heightsOf(jumping)) EXPECT_TRUE(std::isfinite(h));
}

TEST(PerlinHeightmap, AnOctaveWithoutLatticePointsStandsAtTheMiddle) {
    cPerlinNoiseHeightmap heightmap;
    ASSERT_TRUE(heightmap.Init(2, 0.5f, 1, 2, false));
    ASSERT_EQ(heightmap.GetLatticeSize(0), 0) << "2 x 0.02 is below one lattice point";
    for (const float h : heightsOf(heightmap)) EXPECT_EQ(h, 0.5f);
    EXPECT_EQ(heightmap.GetResolution(), 2) << "resolutions below 2 are 2";
}

}  // namespace
