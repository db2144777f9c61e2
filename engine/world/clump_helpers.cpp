#include "engine/world/clump_helpers.h"

#include <algorithm>

namespace mv2::world {

bool GetClumpBoundingBox(const scene::Clump* clump, scene::V3d& cornerA, scene::V3d& cornerB) {
    if (!clump) return false;
    // Grown from the first vertex, not from fixed starting corners, so a model lying
    // wholly away from the origin reports its own extents.
    scene::BBox box = scene::BBox::empty();
    for (const auto& atomic : clump->atomics()) {
        const scene::Geometry* geometry = atomic->geometry().get();
        if (!geometry) continue;
        const auto& vertices = geometry->morphTarget.vertices;
        for (const scene::Triangle& triangle : geometry->triangles)
            for (const std::uint32_t index : triangle.vertices)
                if (index < vertices.size()) box.add(vertices[index]);
    }
    if (box.isEmpty()) box = {};
    cornerA = {box.inf.x, box.sup.y, box.sup.z};
    cornerB = {box.sup.x, box.inf.y, box.inf.z};
    return true;
}

float GetFrameObjectsRadius(const scene::Frame* frame) {
    if (!frame) return 0;
    const auto& objects = frame->objects();
    const auto first = std::find_if(objects.begin(), objects.end(), [](const scene::FrameObject* object) {
        return object->kind() == scene::FrameObjectKind::Atomic;
    });
    return first == objects.end() ? 0 : GetAtomicBoundingRadius(static_cast<const scene::Atomic*>(*first));
}

float GetAtomicBoundingRadius(const scene::Atomic* atomic) { return atomic ? atomic->boundingSphere().radius : 0; }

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
