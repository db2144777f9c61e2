/*
 * Checks that terrain collision survives being written to a cache and read back, and that stale or
 * damaged caches lead to a rebuild. A generated course is built into a mesh, and grids of downward
 * rays compare the original with the reloaded one bit for bit. The load tests count calls of the
 * build function to tell a cache read from a build. The last tests feed altered serialized bytes
 * to the reader and cover courses that are wholly or partly empty.
 */
#include "platform/physics/terrain_cache.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/world.h"
#include "testing/temp_data_root.h"

namespace mv2::physics {
namespace {

namespace fs = std::filesystem;

// A bumpy course of two sectors, 20 by 20 cells each, side by side in x.
void addBumpyCourse(TerrainMesh::Builder& builder) {
    // Heights stay within -5 to 5, so a ray from y = 20 down to -20 crosses the surface wherever
    // there is ground.
    auto height = [](float x, float z) { return 3 * std::sin(x * 0.3f) + 2 * std::cos(z * 0.2f); };
    for (int sector = 0; sector < 2; ++sector) {
        // Each sector becomes a part of its own, which is why the reloaded mesh is expected to
        // have two.
        builder.beginPart();
        for (int i = 0; i < 20; ++i) {
            for (int j = 0; j < 20; ++j) {
                // Cells are 2 by 2, so sector 0 covers x from 0 to 40 and sector 1 from 40 to 80.
                // Cell i = 3 of sector 1, for example, starts at x0 = 46.
                const float x0 = sector * 40.0f + i * 2, z0 = j * 2.0f, x1 = x0 + 2, z1 = z0 + 2;
                const Vec3 a{x0, height(x0, z0), z0}, b{x0, height(x0, z1), z1}, c{x1, height(x1, z1), z1},
                    d{x1, height(x1, z0), z0};
                builder.addTriangle(a, b, c);
                builder.addTriangle(a, c, d);
            }
        }
    }
}

// A fraction of 2 lies beyond any ray's end and so stands for a miss.
struct Hit {
    float fraction = 2;
    Vec3 normal;
};

// Straight-down rays over the whole course, against the mesh as the only body.
std::vector<Hit> castGrid(std::shared_ptr<TerrainMesh> mesh) {
    World world;
    world.createBody(mesh);
    std::vector<Hit> hits;
    // The grid starts at -1.5 and runs past the course's far edges at x = 80 and z = 40, so the
    // outer rays miss. The uneven spacing keeps most rays off the cell borders, which lie at
    // multiples of 2.
    for (float x = -1.5f; x < 82; x += 1.7f) {
        for (float z = -1.5f; z < 42; z += 1.9f) {
            Hit hit;
            world.rayCast({x, 20, z}, {x, -20, z}, [&](Body&, Vec3 n, float f) {
                // Hits may arrive in any order, so only a nearer one replaces what is stored.
                if (f < hit.fraction) hit.fraction = f, hit.normal = n;
                return f;
            });
            hits.push_back(hit);
        }
    }
    return hits;
}

class TerrainCacheTest : public testing::DataRootTest {
protected:
    fs::path cache() const { return tempRoot.path() / "course.ntc"; }
    std::shared_ptr<TerrainMesh> built() const {
        TerrainMesh::Builder builder;
        addBumpyCourse(builder);
        return builder.build();
    }
};

TEST_F(TerrainCacheTest, ReloadedCacheGivesTheSameRayResults) {
    auto original = built();
    ASSERT_TRUE(original);
    std::string problem;
    ASSERT_TRUE(writeTerrainCache(*original, cache(), &problem)) << problem;
    auto loaded = readTerrainCache(cache(), &problem);
    ASSERT_TRUE(loaded) << problem;
    EXPECT_EQ(loaded->partCount(), 2u);
    EXPECT_EQ(loaded->triangleCount(), original->triangleCount());

    const auto a = castGrid(original), b = castGrid(loaded);
    ASSERT_EQ(a.size(), b.size());
    int hits = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Compared exactly rather than with a tolerance: the cache has to bring back the same
        // geometry and give the same arithmetic.
        EXPECT_EQ(a[i].fraction, b[i].fraction) << i;
        EXPECT_EQ(a[i].normal, b[i].normal) << i;
        if (a[i].fraction <= 1) ++hits;
    }
    // Without this the comparison above would also pass if both meshes were missed by every ray.
    EXPECT_GT(hits, int(a.size()) / 2);
    EXPECT_LT(hits, int(a.size()));  // some rays start beside the course
}

TEST_F(TerrainCacheTest, LoadBuildsOnceThenReadsTheCache) {
    int builds = 0;
    auto add = [&](TerrainMesh::Builder& b) { ++builds, addBumpyCourse(b); };
    auto first = loadCourseCollision(cache(), std::nullopt, add);
    ASSERT_TRUE(first.mesh);
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(first.cacheWritten);
    for (const auto& entry : fs::directory_iterator(tempRoot.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // The cache's own time is passed as the course's time, so this also fixes the edge case: equal
    // times count as fresh.
    auto second = loadCourseCollision(cache(), fs::last_write_time(cache()), add);
    ASSERT_TRUE(second.mesh);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.problem, "");
    // Still 1 after two loads, so the second one never called the build function.
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(castGrid(first.mesh).size(), castGrid(second.mesh).size());
}

TEST_F(TerrainCacheTest, CacheOlderThanTheCourseIsRebuilt) {
    ASSERT_TRUE(writeTerrainCache(*built(), cache(), nullptr));
    // Dating the course five seconds after the cache makes the cache stale without touching or
    // waiting for a real file.
    const auto courseTime = fs::last_write_time(cache()) + std::chrono::seconds(5);
    int builds = 0;
    auto result =
        loadCourseCollision(cache(), courseTime, [&](TerrainMesh::Builder& b) { ++builds, addBumpyCourse(b); });
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(result.fromCache);
    EXPECT_TRUE(result.cacheWritten);
    EXPECT_EQ(result.problem, "cache is older than the course");
}

TEST_F(TerrainCacheTest, UnreadableCachesAreRebuiltAndReplaced) {
    std::vector<unsigned char> good;
    {
        ASSERT_TRUE(writeTerrainCache(*built(), cache(), nullptr));
        // The inner block closes the stream before the loop below overwrites the same file.
        std::ifstream in(cache(), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto flipped = good;
    // One bit changes and the length stays the same, so a check of the size alone would not
    // notice.
    flipped[flipped.size() / 2] ^= 0x40;
    auto noTrailer = good;
    noTrailer.resize(good.size() - 16);
    const std::vector<std::vector<unsigned char>> bad = {
        {},                                              // empty
        {good.begin(), good.begin() + good.size() / 2},  // cut short
        flipped,                                         // damaged
        noTrailer,                                       // Bullet's bytes alone
        std::vector<unsigned char>(100, 'x'),            // not ours
    };
    for (std::size_t k = 0; k < bad.size(); ++k) {
        SCOPED_TRACE(k);
        {
            std::ofstream out(cache(), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bad[k].data()), std::streamsize(bad[k].size()));
        }
        std::string problem;
        EXPECT_FALSE(readTerrainCache(cache(), &problem));
        EXPECT_FALSE(problem.empty());
        // No course time is given, so the rebuild can only come from the cache's contents, not
        // from its age.
        auto result = loadCourseCollision(cache(), std::nullopt, addBumpyCourse);
        ASSERT_TRUE(result.mesh);
        EXPECT_FALSE(result.fromCache);
        EXPECT_TRUE(result.cacheWritten);
        // Reading again shows that the bad file was replaced on disk, not merely bypassed in
        // memory.
        EXPECT_TRUE(readTerrainCache(cache(), nullptr));
    }
}

// Bullet's reader trusts its file: Bullet data with the right checksum but not of
// the shape our writer gives is refused before it gets there.
TEST(TerrainMeshData, BulletDataOfAnotherShapeIsRefused) {
    TerrainMesh::Builder builder;
    // A single triangle with corners 0, 1 and 2 keeps the data small and gives an index pattern
    // that can be searched for.
    builder.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    const std::vector<unsigned char> good = builder.build()->serialize();
    ASSERT_TRUE(TerrainMesh::deserialize(good, nullptr));
    // Gives good.size() when the word is not found, hence the assertions below before the offsets
    // are used.
    const auto at = [&](std::string_view word) {
        return std::size_t(std::search(good.begin(), good.end(), word.begin(), word.end()) - good.begin());
    };
    const std::size_t dna = at("SDNANAME"), shape = at("SHAP");
    // The explicit length of 12 is needed because the literal holds zero bytes, at which it would
    // otherwise end. The pattern is the indices 0, 1, 2 as 32-bit little-endian numbers.
    const std::size_t indices = at(std::string_view("\0\0\0\0\1\0\0\0\2\0\0\0", 12));  // the triangle's
    ASSERT_LT(dna, good.size());
    ASSERT_LT(shape, good.size());
    ASSERT_LT(indices, good.size());
    // Works on a fresh copy each time, so every case differs from the good data in one place only.
    const auto changed = [&](std::size_t offset, std::vector<unsigned char> bytes) {
        auto bad = good;
        std::copy(bytes.begin(), bytes.end(), bad.begin() + std::ptrdiff_t(offset));
        return bad;
    };
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"another type description", changed(dna + 16, {'Z'})},
        {"a chunk longer than the data", changed(16, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"a shape of another kind", changed(shape + 24 + 8, {8, 0, 0, 0})},
        {"an index past the part's vertices", changed(indices + 8, {7})},
        {"Bullet's chunk word in the data", changed(indices, {'R', 'E', 'N', 'D'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        EXPECT_FALSE(TerrainMesh::deserialize(c.bytes, &problem));
        EXPECT_FALSE(problem.empty());
    }
}

TEST_F(TerrainCacheTest, CourseWithoutTrianglesHasNoMeshAndNoCache) {
    auto result = loadCourseCollision(cache(), std::nullopt, [](TerrainMesh::Builder&) {});
    EXPECT_FALSE(result.mesh);
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(TerrainCacheTest, EmptySectorKeepsTheNumberingOfTheOthers) {
    TerrainMesh::Builder builder;
    // The first part is closed without a triangle. It has to survive the cache as an empty part 0,
    // or the triangle's part would move from number 1 to 0.
    builder.beginPart();
    builder.beginPart();
    builder.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    auto mesh = builder.build();
    ASSERT_TRUE(writeTerrainCache(*mesh, cache(), nullptr));
    std::string problem;
    auto loaded = readTerrainCache(cache(), &problem);
    ASSERT_TRUE(loaded) << problem;
    ASSERT_EQ(loaded->partCount(), 2u);
    EXPECT_EQ(loaded->part(0).indices.size(), 0u);
    EXPECT_EQ(loaded->part(1).indices.size(), 3u);
}

}  // namespace
}  // namespace mv2::physics
