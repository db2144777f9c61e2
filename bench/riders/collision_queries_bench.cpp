// The riders' ground line query (and the grade built on it) beside a bare Bullet ray
// test over the same triangles: the generated course as it is, and with ten times
// its triangles (the same ground in cells of a tenth of the area, the same road).
// Each batch probes 5000 ft straight down from 512 points along the riding line and
// beside it, as GetGrade does every frame.
#include "bench/side_by_side.h"
#include "engine/riders/bike_grade.h"
#include "engine/riders/collision_queries.h"
#include "engine/riders/scene_collision_world.h"
#include "platform/scene/spline.h"
#include "tools/coursegen/terrain.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {
using namespace mv2;
using scene::V3d;

// The course ground of 2 x cells x cells triangles in each of four sectors, and the
// road sector of the generated course.
std::unique_ptr<scene::World> courseWorld(const scene::Spline& spline, int cells) {
    auto generated = coursegen::courseWorld(spline);
    auto world = scene::World::create();
    world->materials = generated->materials;
    const float half = 500, size = 2 * half / (2 * cells);
    for (int sz = 0; sz < 2; ++sz)
        for (int sx = 0; sx < 2; ++sx) {
            auto sector = std::make_unique<scene::WorldSector>();
            const float x0 = -half + sx * half, z0 = -half + sz * half;
            const int n = cells + 1;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const float x = x0 + i * size, z = z0 + j * size;
                    sector->vertices.push_back({x, coursegen::groundHeight(x, z), z});
                }
            for (int j = 0; j < cells; ++j)
                for (int i = 0; i < cells; ++i) {
                    const auto a = static_cast<std::uint32_t>(j * n + i), b = a + 1, c = a + n, d = c + 1;
                    sector->triangles.push_back({{a, c, b}, 0});
                    sector->triangles.push_back({{b, c, d}, 0});
                }
            world->addSector(std::move(sector));
        }
    const scene::WorldSector& road = *generated->sectors().back();
    auto copy = std::make_unique<scene::WorldSector>();
    copy->vertices = road.vertices;
    copy->triangles = road.triangles;
    world->addSector(std::move(copy));
    return world;
}

// The same triangles as one Bullet mesh shape with its quantised tree, one part per sector.
struct BulletCourse {
    std::vector<std::vector<btVector3>> vertices;
    std::vector<std::vector<int>> indices;
    btTriangleIndexVertexArray mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btCollisionObject object;

    explicit BulletCourse(const scene::World& world) {
        for (const auto& sector : world.sectors()) {
            auto& v = vertices.emplace_back();
            for (const V3d& p : sector->vertices) v.emplace_back(p.x, p.y, p.z);
            auto& i = indices.emplace_back();
            for (const auto& t : sector->triangles)
                for (const auto index : t.vertices) i.push_back(static_cast<int>(index));
        }
        for (std::size_t s = 0; s < vertices.size(); ++s) {
            btIndexedMesh part;
            part.m_numTriangles = static_cast<int>(indices[s].size() / 3);
            part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices[s].data());
            part.m_triangleIndexStride = 3 * sizeof(int);
            part.m_numVertices = static_cast<int>(vertices[s].size());
            part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices[s].data());
            part.m_vertexStride = sizeof(btVector3);
            mesh.addIndexedMesh(part, PHY_INTEGER);
        }
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true, true);
        object.setCollisionShape(shape.get());
    }

    float nearestFraction(V3d from, V3d to) {
        btTransform a, b;
        a.setIdentity();
        b.setIdentity();
        a.setOrigin({from.x, from.y, from.z});
        b.setOrigin({to.x, to.y, to.z});
        btCollisionWorld::ClosestRayResultCallback result(a.getOrigin(), b.getOrigin());
        btCollisionWorld::rayTestSingle(a, b, &object, shape.get(), object.getWorldTransform(), result);
        return result.hasHit() ? result.m_closestHitFraction : 100;
    }
};

struct Course {
    int cells;
    std::unique_ptr<scene::Spline> spline = coursegen::courseSpline();
    std::unique_ptr<scene::World> world = courseWorld(*spline, cells);
    riders::SceneCollisionWorld collision{*world};
    BulletCourse bullet{*world};
    std::vector<scene::Matrix> bikes;

    explicit Course(int cellsPerSide) : cells(cellsPerSide) {
        for (int i = 0; i < 512; ++i) {
            scene::Matrix m = *spline->findMatrix(scene::SplinePath::Smooth, i / 512.0f);
            m.pos += m.right * static_cast<float>(i % 7 - 3) * 4 + V3d{0, 2, 0};  // across the road and off it
            bikes.push_back(m);
        }
    }
    int triangles() const {
        int n = 0;
        for (const auto& s : world->sectors()) n += static_cast<int>(s->triangles.size());
        return n;
    }
};

// 25 cells a side per sector is the generated course; 83 gives it ten times the triangles.
Course& course(int cells) {
    static Course today(25), tenfold(83);
    return cells == 25 ? today : tenfold;
}

void BM_GroundLine(benchmark::State& state) {
    Course& c = course(static_cast<int>(state.range(0)));
    std::size_t next = 0, reference = 0;
    float sum = 0;
    mv2::bench::runSideBySide(
        state, static_cast<int>(c.bikes.size()),
        [&] {
            const V3d p = c.bikes[next++ % c.bikes.size()].pos;
            riders::CollisionHits hits;
            riders::IntersectLineWithWorld({p, p - V3d{0, 5000, 0}}, hits, &c.collision);
            sum += hits.nearestDistance;
        },
        [&] {
            const V3d p = c.bikes[reference++ % c.bikes.size()].pos;
            sum += c.bullet.nearestFraction(p, p - V3d{0, 5000, 0});
        });
    benchmark::DoNotOptimize(sum);
    state.counters["triangles"] = c.triangles();
}
BENCHMARK(BM_GroundLine)->Arg(25)->Arg(83)->UseManualTime();

void BM_Grade(benchmark::State& state) {
    Course& c = course(static_cast<int>(state.range(0)));
    std::size_t next = 0, reference = 0;
    float sum = 0;
    mv2::bench::runSideBySide(
        state, static_cast<int>(c.bikes.size()),
        [&] { sum += riders::GetGrade(false, &c.bikes[next++ % c.bikes.size()], &c.collision, true); },
        [&] {
            const V3d p = c.bikes[reference++ % c.bikes.size()].pos;
            sum += c.bullet.nearestFraction(p, p - V3d{0, 5000, 0});
        });
    benchmark::DoNotOptimize(sum);
    state.counters["triangles"] = c.triangles();
}
BENCHMARK(BM_Grade)->Arg(25)->Arg(83)->UseManualTime();

}  // namespace
