#pragma once

#include "platform/scene/clump.h"
#include "platform/scene/world.h"

#include <memory>

namespace mv2::scene::testing {

// A sector of two triangles spanning a quad, wound so the face looks up.
inline std::unique_ptr<WorldSector> quadSector(V3d a, V3d b, V3d c, V3d d, std::uint16_t material = 0) {
    auto sector = std::make_unique<WorldSector>();
    sector->vertices = {a, b, c, d};
    sector->triangles = {{{0, 2, 1}, material}, {{1, 2, 3}, material}};
    sector->texCoords[0] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    return sector;
}

// A ramp 10 ft wide rising 5 ft over 10 ft toward +z, and a flat floor beyond it.
inline std::unique_ptr<World> rampWorld() {
    auto world = World::create();
    world->materials = {Material::create(), Material::create()};
    world->materials[1]->color = {200, 10, 10, 255};
    world->addSector(quadSector({0, 0, 0}, {10, 0, 0}, {0, 5, 10}, {10, 5, 10}));
    world->addSector(quadSector({0, 5, 10}, {10, 5, 10}, {0, 5, 20}, {10, 5, 20}, 1));
    return world;
}

// A box-like geometry of one quad, with a material.
inline GeometryPtr quadGeometry(float size) {
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Normals |
                              geometry_flag::Light);
    g->morphTarget.vertices = {{0, 0, 0}, {size, 0, 0}, {0, 0, size}, {size, 0, size}};
    g->triangles = {{{0, 2, 1}, 0}, {{1, 2, 3}, 0}};
    g->texCoords[0] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    g->materials = {Material::create()};
    g->computeVertexNormals();
    g->computeBoundingSphere();
    return g;
}

// A clump of a root frame with two child frames, an atomic on each: atomics()[i]
// hangs on children()[i] (the atomics are added last first, as walks visit the
// atomic added last first).
inline std::unique_ptr<Clump> twoAtomicClump() {
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    for (int i = 0; i < 2; ++i) {
        Frame& part = clump->frame()->addChild(Frame::create());
        part.translate({i * 5.0f, 1, 0}, CombineOp::Replace);
        part.userData().set("name", {std::string(i == 0 ? "Wheel Front Left" : "Wheel Rear Left")});
    }
    for (int i = 1; i >= 0; --i) {
        auto atomic = Atomic::create(quadGeometry(1.0f + i));
        atomic->setFrame(clump->frame()->children()[i].get());
        clump->addAtomic(std::move(atomic));
    }
    return clump;
}

}  // namespace mv2::scene::testing
