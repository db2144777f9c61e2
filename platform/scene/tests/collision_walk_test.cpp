#include "platform/scene/collision.h"

#include "tools/coursegen/terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

namespace mv2::scene {
namespace {

struct Hit {
    int sector = 0;
    int triangle = 0;
    float distance = 0;
    friend auto operator<=>(const Hit&, const Hit&) = default;
};

// The queries of a ride over the generated course: vertical ground lines over the
// whole ground and beyond it, slanted wall lines, and wheel-sized to camera-sized
// spheres, at positions from a fixed seed so a failure repeats.
struct Queries {
    std::vector<Line> lines;
    std::vector<Sphere> spheres;
};

Queries rideQueries(const Spline& road) {
    Queries q;
    // Along the road: straight down through the road and the grass under it, and
    // low along the surface where a line grazes a row of faces.
    for (int i = 0; i < 40; ++i) {
        const auto m = *road.findMatrix(SplinePath::Smooth, i / 40.0f);
        q.lines.push_back({m.pos + V3d{0, 2, 0}, m.pos - V3d{0, 5000, 0}});
        q.lines.push_back({m.pos - m.at * 30 + V3d{0, 0.05f, 0}, m.pos + m.at * 30 - V3d{0, 0.05f, 0}});
        q.spheres.push_back({m.pos + V3d{0, 1, 0}, 1.2f});
    }
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> across(-530, 530), height(-20, 40), reach(-60, 60);
    for (int i = 0; i < 150; ++i) {
        const V3d p{across(random), height(random), across(random)};
        q.lines.push_back({p + V3d{0, 100, 0}, p - V3d{0, 5000, 0}});
        q.lines.push_back({p, p + V3d{reach(random), reach(random) / 4, reach(random)}});
    }
    for (const float radius : {0.5f, 1.2f, 8.0f, 40.0f})
        for (int i = 0; i < 40; ++i) {
            const float x = across(random), z = across(random);
            q.spheres.push_back({{x, coursegen::groundHeight(x, z) + height(random) / 10, z}, radius});
        }
    return q;
}

template <typename Query>
std::vector<Hit> walked(World& world, const Query& query) {
    std::vector<Hit> hits;
    forAllIntersections(world, query, [&](const CollisionTriangle& t, WorldSector& s, float d) {
        hits.push_back({s.index, t.index, d});
        return true;
    });
    return hits;
}

// Every triangle of every sector with collision data, tested on its own.
std::vector<Hit> everyTriangle(const World& world, const Line& line) {
    std::vector<Hit> hits;
    for (const auto& s : world.sectors()) {
        if (!s->collision) continue;
        for (std::size_t i = 0; i < s->triangles.size(); ++i) {
            const auto& v = s->triangles[i].vertices;
            const auto t = intersectLineTriangle(line.start, line.end - line.start, s->vertices[v[0]],
                                                 s->vertices[v[1]], s->vertices[v[2]]);
            if (t) hits.push_back({s->index, static_cast<int>(i), *t});
        }
    }
    return hits;
}

std::vector<Hit> everyTriangle(const World& world, const Sphere& sphere) {
    std::vector<Hit> hits;
    for (const auto& s : world.sectors()) {
        if (!s->collision) continue;
        for (std::size_t i = 0; i < s->triangles.size(); ++i) {
            const auto& v = s->triangles[i].vertices;
            const V3d a = s->vertices[v[0]], b = s->vertices[v[1]], c = s->vertices[v[2]];
            const V3d n = faceNormal(a, b, c);
            if (dot(n, n) == 0) continue;
            if (const auto d = intersectSphereTriangle(sphere, a, b, c, n)) hits.push_back({s->index, int(i), *d});
        }
    }
    return hits;
}

class CollisionWalkTest : public ::testing::Test {
protected:
    std::unique_ptr<Spline> spline = coursegen::courseSpline();
    std::unique_ptr<World> world = coursegen::courseWorld(*spline);
    Queries queries = rideQueries(*spline);
};

TEST_F(CollisionWalkTest, WalksFindExactlyWhatTestingEveryTriangleFinds) {
    std::size_t lineHits = 0, sphereHits = 0;
    for (const Line& line : queries.lines) {
        auto hits = walked(*world, line);
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(hits, everyTriangle(*world, line));
        lineHits += hits.size();
    }
    for (const Sphere& sphere : queries.spheres) {
        auto hits = walked(*world, sphere);
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(hits, everyTriangle(*world, sphere));
        sphereHits += hits.size();
    }
    // The queries reach the ground, the road and past the ground's edge.
    EXPECT_GT(lineHits, 250u) << lineHits;
    EXPECT_GT(sphereHits, 1600u) << sphereHits;
}

// A ground test keeps the first eight hits in walk order, so the order is part of
// every answer: this fingerprint of the walks over the course (each hit's sector,
// triangle and distance, in order) must not move when the walk is reworked.
TEST_F(CollisionWalkTest, WalkOrderAndDistancesStayAsTheyAre) {
    std::uint64_t fingerprint = 14695981039346656037ull;
    auto fold = [&](std::uint32_t value) {
        for (int byte = 0; byte < 4; ++byte)
            fingerprint = (fingerprint ^ ((value >> (8 * byte)) & 0xFF)) * 1099511628211ull;
    };
    auto foldAll = [&](const std::vector<Hit>& hits) {
        fold(static_cast<std::uint32_t>(hits.size()));
        for (const Hit& h : hits) {
            fold(static_cast<std::uint32_t>(h.sector));
            fold(static_cast<std::uint32_t>(h.triangle));
            fold(std::bit_cast<std::uint32_t>(h.distance));
        }
    };
    for (const Line& line : queries.lines) foldAll(walked(*world, line));
    for (const Sphere& sphere : queries.spheres) foldAll(walked(*world, sphere));
    EXPECT_EQ(fingerprint, 3045570403256161949u);
}

}  // namespace
}  // namespace mv2::scene
