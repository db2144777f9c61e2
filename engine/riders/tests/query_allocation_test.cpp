// The queries a rider makes every frame allocate nothing, on either collision world:
// every allocation of this program passes through the counting operator new below.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "engine/riders/bike_grade.h"
#include "engine/riders/collision_queries.h"
#include "engine/riders/course_mesh_world.h"
#include "engine/riders/scene_collision_world.h"
#include "platform/scene/spline.h"
#include "tools/coursegen/terrain.h"

namespace {
// Constant initialisation makes the counter ready before any static constructor runs, so an
// allocation made that early is counted correctly too. It never goes down: a test takes the
// difference of two readings.
std::atomic<long> allocations{0};

// malloc(0) may return null, but operator new has to give a real pointer for size zero, so such a
// request asks for one byte. Null here therefore means failure: the nothrow forms hand it on and
// countedOrThrow turns it into bad_alloc.
void* counted(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* countedOrThrow(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
}  // namespace

// GCC takes free() on what operator new returned for a mismatch; here operator new is malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return countedOrThrow(size); }
void* operator new[](std::size_t size) { return countedOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace mv2::riders {
namespace {

// The generated course, as the scene world and as the physics layer's course mesh.
class QueryAllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        physics::TerrainMesh::Builder builder;
        for (const auto& sector : world->sectors()) {
            // beginPart stands between two sectors, so the first one goes into the builder without
            // it.
            if (sector != world->sectors().front()) builder.beginPart();
            for (const auto& t : sector->triangles)
                builder.addTriangle(sector->vertices[t.vertices[0]], sector->vertices[t.vertices[1]],
                                    sector->vertices[t.vertices[2]]);
        }
        mesh = std::make_unique<CourseMeshWorld>(builder.build());
    }

    // Allocations made by `queries`, after a first run that lets each sector make its
    // collision data.
    template <typename Queries>
    static long allocationsOf(const Queries& queries) {
        queries();
        const long before = allocations.load();
        queries();
        return allocations.load() - before;
    }

    // The order of these members matters: the world is laid along the spline and the scene world
    // refers to the world, so each is built after what it needs and destroyed before it.
    std::unique_ptr<scene::Spline> spline = coursegen::courseSpline();
    std::unique_ptr<scene::World> world = coursegen::courseWorld(*spline);
    SceneCollisionWorld scene{*world};
    std::unique_ptr<CourseMeshWorld> mesh;
};

TEST_F(QueryAllocationTest, LineSphereCapsuleAndGradeQueriesAllocateNothing) {
    for (const CollisionWorld* collision :
         {static_cast<const CollisionWorld*>(&scene), static_cast<const CollisionWorld*>(mesh.get())}) {
        SCOPED_TRACE(collision == &scene ? "scene world" : "course mesh");
        // The lambda adds to this in both of its runs, the warm-up and the counted one.
        int found = 0;
        const long made = allocationsOf([&] {
            for (int i = 0; i < 64; ++i) {
                scene::Matrix bike = *spline->findMatrix(scene::SplinePath::Smooth, i / 64.0f);
                bike.pos.y += 1;
                // Made anew in each round, inside the counted part, so building the hit lists must
                // not touch the heap either.
                CollisionHits hits;
                IntersectLineWithWorld({bike.pos, bike.pos - V3d{0, 5000, 0}}, hits, collision);
                found += hits.count;
                IntersectSphereWithWorld({bike.pos, 1.5f}, hits, collision);
                found += hits.count;
                IntersectCapsuleWithWorld({bike.pos, 4}, {bike.pos - bike.at * 3, bike.pos + bike.at * 3}, hits,
                                          collision);
                found += hits.count;
                found += GetGrade(false, &bike, collision, true) != 0 ? 1 : 0;
            }
        });
        EXPECT_EQ(made, 0) << "allocations in 64 rounds of queries";
        // Two runs of 64 rounds make 128 rounds, so the sum must pass 384, more than three finds a
        // round on average. Without this check, queries that hit nothing would pass as free of
        // allocations.
        EXPECT_GT(found, 2 * 64 * 3) << "the queries found the road and the ground under it";
    }
}

}  // namespace
}  // namespace mv2::riders
