#pragma once

// Small courses for the helper tests: a straight and a circular spline, and a world
// of a flat floor, a ramp rising ahead and a bank rising sideways.

#include "platform/scene/clump.h"
#include "platform/scene/spline.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace mv2::world::testing {

using scene::V3d;

inline void expectNear(V3d actual, V3d expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// An open spline along +x from (0, height, z) to (length, height + rise, z): evenly
// spaced control points, so its curve is the straight line and its length `length`
// when level.
inline std::unique_ptr<scene::Spline> straightSpline(float length, float z = 0, float height = 0, float rise = 0) {
    std::vector<V3d> points;
    for (int i = 0; i <= 4; ++i) points.push_back({length * i / 4, height + rise * i / 4, z});
    return scene::Spline::create(scene::SplineType::Open, points);
}

// A closed spline of 32 points on a circle of `radius` around the origin, level at y = 0,
// running counter-clockwise seen from above (from +x toward +z).
inline std::unique_ptr<scene::Spline> circleSpline(float radius) {
    std::vector<V3d> points;
    for (int i = 0; i < 32; ++i) {
        const float a = 2 * scene::kPi * i / 32;
        points.push_back({radius * std::cos(a), 0, radius * std::sin(a)});
    }
    return scene::Spline::create(scene::SplineType::Closed, points);
}

// Ground heights of the floor-and-ramp world: a floor at 0 for z < 0 (x -100..100),
// a ramp rising 0.2 ft a foot along +z from z 0 to 100 (same x), and a bank rising
// 0.2 ft a foot along +x from x 200 to 300 (z -100..100). Nothing elsewhere.
constexpr float kSlope = 0.2f;

inline void addQuad(scene::WorldSector& sector, V3d a, V3d b, V3d c, V3d d) {
    // a, b along +x; c, d one step along +z: wound so the faces look up.
    const auto base = static_cast<std::uint32_t>(sector.vertices.size());
    sector.vertices.insert(sector.vertices.end(), {a, b, c, d});
    sector.triangles.push_back({{base, base + 2, base + 1}, 0});
    sector.triangles.push_back({{base + 1, base + 2, base + 3}, 0});
}

inline std::unique_ptr<scene::World> floorAndRampWorld() {
    auto world = scene::World::create();
    world->materials.push_back(scene::Material::create());
    auto sector = std::make_unique<scene::WorldSector>();
    addQuad(*sector, {-100, 0, -100}, {100, 0, -100}, {-100, 0, 0}, {100, 0, 0});
    addQuad(*sector, {-100, 0, 0}, {100, 0, 0}, {-100, 100 * kSlope, 100}, {100, 100 * kSlope, 100});
    addQuad(*sector, {200, 0, -100}, {300, 100 * kSlope, -100}, {200, 0, 100}, {300, 100 * kSlope, 100});
    world->addSector(std::move(sector));
    return world;
}

// A frame standing at `position` facing +z (or along `at`, level), its right axis up x at.
inline std::unique_ptr<scene::Frame> frameAt(V3d position, V3d at = {0, 0, 1}) {
    auto frame = scene::Frame::create();
    scene::Matrix& m = frame->matrix();
    m.at = scene::normalized(at);
    m.up = {0, 1, 0};
    m.right = scene::normalized(cross(m.up, m.at));
    m.pos = position;
    return frame;
}

// A clump of one atomic whose geometry holds `vertices`, their triangles taken three by three.
inline std::unique_ptr<scene::Clump> clumpOf(std::vector<V3d> vertices) {
    auto g = scene::Geometry::create();
    for (std::uint32_t i = 0; i + 2 < vertices.size(); i += 3) g->triangles.push_back({{i, i + 1, i + 2}, 0});
    g->morphTarget.vertices = std::move(vertices);
    g->materials = {scene::Material::create()};
    g->computeBoundingSphere();
    auto clump = scene::Clump::create();
    clump->setFrame(scene::Frame::create());
    auto atomic = scene::Atomic::create(g);
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

}  // namespace mv2::world::testing
