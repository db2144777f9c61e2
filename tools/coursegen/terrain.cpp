/*
 * Builds the demo course's geometry from one height function: rolling ground, a circular loop
 * spline over it and a road strip along that loop. courseWorld takes the spline and makes the
 * grass and road sectors, which sample groundHeight as courseSpline does, so road and grass stay
 * in step. storedCourseSpline and loadedCourseLength are a pair: the first adds the two points
 * that the second strips before measuring.
 */
#include "tools/coursegen/terrain.h"

#include "platform/scene/texture.h"

#include <cmath>

namespace mv2::coursegen {
using namespace mv2::scene;
namespace {

constexpr float kHalfExtent = 500;   // the ground runs from -500 to +500 ft on x and z
constexpr int kCellsPerSector = 25;  // 25 x 25 cells of 20 ft per sector
constexpr float kCellSize = 20;
constexpr float kLoopRadius = 380;
constexpr int kLoopPoints = 32;
constexpr float kRoadHalfWidth = 10;
constexpr float kRoadLift = 0.2f;  // the road stands this far above the grass
constexpr float kRoadStep = 10;    // feet between road cross-sections

std::unique_ptr<WorldSector> terrainSector(float x0, float z0) {
    GroundGrid grid = groundGrid(x0, z0, kCellsPerSector, kCellSize);
    auto sector = std::make_unique<WorldSector>();
    sector->prelit.assign(grid.vertices.size(), {255, 255, 255, 255});
    sector->vertices = std::move(grid.vertices);
    sector->texCoords = std::move(grid.texCoords);
    sector->triangles = std::move(grid.triangles);
    return sector;
}

// Sweeps a pair of vertices, left then right, along the spline. Their height comes from the
// ground, not from the spline, whose curve may drift from the ground between control points. The
// spline must be at least kRoadStep long, so that there is a section to divide by.
std::unique_ptr<WorldSector> roadSector(const Spline& spline) {
    auto sector = std::make_unique<WorldSector>();
    const int sections = static_cast<int>(spline.length() / kRoadStep);
    for (int s = 0; s <= sections; ++s) {
        // The section count is rounded down, so steps stretch a little to end at fraction 1: 2385
        // ft gives 238 sections of about 10.02 ft.
        const float fraction = static_cast<float>(s) / sections;
        const auto m = spline.findMatrix(SplinePath::Smooth, fraction, {0, 1, 0});
        for (const float side : {-kRoadHalfWidth, kRoadHalfWidth}) {
            const V3d p = m->pos + m->right * side;
            sector->vertices.push_back({p.x, groundHeight(p.x, p.z) + kRoadLift, p.z});
            sector->texCoords[0].push_back({side < 0 ? 0.0f : 1.0f, s * kRoadStep / 20});
            sector->prelit.push_back({255, 255, 255, 255});
        }
    }
    for (int s = 0; s < sections; ++s) {
        const auto l0 = static_cast<std::uint32_t>(2 * s), r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
        // Right is up x at, so the left edge is at -right: this winding faces up.
        sector->triangles.push_back({{l0, l1, r0}, 1});
        sector->triangles.push_back({{r0, l1, r1}, 1});
    }
    return sector;
}

}  // namespace

GroundGrid groundGrid(float x0, float z0, int cells, float cellSize) {
    GroundGrid grid;
    const int n = cells + 1;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const float x = x0 + i * cellSize, z = z0 + j * cellSize;
            grid.vertices.push_back({x, groundHeight(x, z), z});
            grid.texCoords[0].push_back({x / 40, z / 40});
            // The lightmap spans the whole 1000 ft, so the four sectors share one image: x = -500
            // gives 0, x = 0 gives 0.5 and x = 500 gives 1.
            grid.texCoords[1].push_back({(x + kHalfExtent) / (2 * kHalfExtent), (z + kHalfExtent) / (2 * kHalfExtent)});
        }
    }
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            // Vertices lie in rows along x: with 25 cells n is 26, so cell i = 1, j = 0 has
            // corners 1, 2, 27 and 28.
            const auto a = static_cast<std::uint32_t>(j * n + i), b = a + 1, c = a + n, d = c + 1;
            // Wound so the faces look up (+y).
            grid.triangles.push_back({{a, c, b}, 0});
            grid.triangles.push_back({{b, c, d}, 0});
        }
    }
    return grid;
}

float groundHeight(float x, float z) { return 8.0f * std::sin(x / 150.0f) * std::cos(z / 180.0f); }

std::unique_ptr<Spline> courseSpline() {
    std::vector<V3d> points;
    // The last point stops one step short of the start, since the closed type joins them.
    for (int i = 0; i < kLoopPoints; ++i) {
        const float a = 2 * kPi * i / kLoopPoints;
        const float x = kLoopRadius * std::cos(a), z = kLoopRadius * std::sin(a);
        points.push_back({x, groundHeight(x, z) + kRoadLift, z});
    }
    return Spline::create(SplineType::Closed, points);
}

// Needs at least two control points; the loop's 32 become 34.
std::unique_ptr<Spline> storedCourseSpline(const Spline& loop) {
    std::vector<V3d> points = loop.controlPoints();
    points.push_back(points[0]);
    points.push_back(points[1]);
    return Spline::create(loop.type(), points);
}

// Needs more than two stored points; gives 0 when no spline can be built from the rest.
float loadedCourseLength(const Spline& stored) {
    std::vector<V3d> points(stored.controlPoints().begin(), stored.controlPoints().end() - 2);
    for (V3d& p : points) p.y = points.front().y;
    const auto rebuilt = Spline::create(SplineType::Closed, points);
    return rebuilt ? rebuilt->length() : 0;
}

std::unique_ptr<World> courseWorld(const Spline& spline) {
    auto world = World::create();
    world->flags = world_flag::Render;
    // This order fixes the material indices that groundGrid (0) and roadSector (1) write into
    // their triangles.
    for (const char* name : {"Grass", "Road"}) {
        auto material = Material::create();
        material->texture = Texture::create(name);
        world->materials.push_back(material);
    }
    const float span = kCellsPerSector * kCellSize;
    for (int sz = 0; sz < 2; ++sz)
        for (int sx = 0; sx < 2; ++sx) {
            auto sector = terrainSector(-kHalfExtent + sx * span, -kHalfExtent + sz * span);
            sector->lightmap = Texture::create("LM_0");
            world->addSector(std::move(sector));
        }
    world->addSector(roadSector(spline));
    return world;
}

}  // namespace mv2::coursegen
