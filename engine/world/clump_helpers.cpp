/*
 * Measures models and moves them into and out of worlds, accepting null arguments in every
 * function. The box is computed by walking the vertices that the triangles index, while the radii
 * are read from bounding spheres the atomics already have. No state is kept between calls.
 */
#include "engine/world/clump_helpers.h"

#include <algorithm>

namespace mv2::world {

bool GetClumpBoundingBox(const scene::Clump* clump, scene::V3d& cornerA, scene::V3d& cornerB) {
    if (!clump) return false;
    // The corners grow from fixed starting corners whose z is 0: a vehicle's length is
    // measured from its model's origin, which lies at one end of the model.
    scene::V3d a{999, -999, 0}, b{-999, 999, 0};
    // A lone vertex (2, 1, 5) leaves a = (2, 1, 5) and b = (2, 1, 0), so the length read from z is
    // 5.
    for (const auto& atomic : clump->atomics()) {
        const scene::Geometry* geometry = atomic->geometry().get();
        if (!geometry) continue;
        const auto& vertices = geometry->morphTarget.vertices;
        for (const scene::Triangle& triangle : geometry->triangles)
            for (const std::uint32_t index : triangle.vertices) {
                if (index >= vertices.size()) continue;
                const scene::V3d& v = vertices[index];
                a = {std::min(a.x, v.x), std::max(a.y, v.y), std::max(a.z, v.z)};
                b = {std::max(b.x, v.x), std::min(b.y, v.y), std::min(b.z, v.z)};
            }
    }
    // The caller's corners are written only here, so a null clump leaves them untouched.
    cornerA = a;
    cornerB = b;
    return true;
}

float GetFrameObjectsRadius(const scene::Frame* frame) {
    if (!frame) return 0;
    const auto& objects = frame->objects();
    const auto first = std::find_if(objects.begin(), objects.end(), [](const scene::FrameObject* object) {
        return object->kind() == scene::FrameObjectKind::Atomic;
    });
    // The search has tested the kind, which is what makes this downcast valid.
    return first == objects.end() ? 0 : GetAtomicBoundingRadius(static_cast<const scene::Atomic*>(*first));
}

float GetAtomicBoundingRadius(const scene::Atomic* atomic) { return atomic ? atomic->boundingSphere().radius : 0; }

// Lends a pointer; ownership stays with the clump's list.
scene::Atomic* GetFirstAtomic(const scene::Clump* clump) {
    return clump && !clump->atomics().empty() ? clump->atomics().front().get() : nullptr;
}

void AddClumpToWorld(scene::Clump* clump, scene::World* world) {
    if (clump && world) world->addClump(*clump);
}

void RemoveClumpFromWorld(scene::Clump* clump) {
    if (clump && clump->world()) clump->world()->removeClump(*clump);
}

}  // namespace mv2::world
