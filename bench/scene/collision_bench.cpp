// The ground and wall tests every rider makes every frame, against the generated
// course: vertical lines through the world (ground placement makes up to five),
// sphere walks (wheel contacts) and spline lookups.
#include "platform/scene/collision.h"
#include "platform/scene/spline.h"
#include "tools/coursegen/terrain.h"

#include <benchmark/benchmark.h>

namespace {
using namespace mv2::scene;

struct Course {
    std::unique_ptr<Spline> spline = mv2::coursegen::courseSpline();
    std::unique_ptr<World> world = mv2::coursegen::courseWorld(*spline);
};

Course& course() {
    static Course c;
    return c;
}

void BM_GroundLine(benchmark::State& state) {
    Course& c = course();
    float fraction = 0;
    for (auto _ : state) {
        const V3d p = *c.spline->findPosition(SplinePath::Smooth, fraction);
        benchmark::DoNotOptimize(collectLineHits(*c.world, {p + V3d{0, 1, 0}, p - V3d{0, 10000, 0}}));
        fraction = fraction >= 0.999f ? 0 : fraction + 0.001f;
    }
}
BENCHMARK(BM_GroundLine);

void BM_WheelSphere(benchmark::State& state) {
    Course& c = course();
    float fraction = 0;
    for (auto _ : state) {
        const V3d p = *c.spline->findPosition(SplinePath::Smooth, fraction);
        int hits = 0;
        forAllIntersections(*c.world, Sphere{p + V3d{0, 1, 0}, 1.2f}, [&](auto&, auto&, float) { return ++hits < 8; });
        benchmark::DoNotOptimize(hits);
        fraction = fraction >= 0.999f ? 0 : fraction + 0.001f;
    }
}
BENCHMARK(BM_WheelSphere);

void BM_SplineMatrix(benchmark::State& state) {
    Course& c = course();
    float fraction = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.spline->findMatrix(SplinePath::Smooth, fraction));
        fraction = fraction >= 0.999f ? 0 : fraction + 0.001f;
    }
}
BENCHMARK(BM_SplineMatrix);

}  // namespace
