#pragma once

#include "platform/scene/clump.h"

#include <memory>
#include <vector>

namespace mv2::gpu {
class Camera;
class Renderer;
}  // namespace mv2::gpu

namespace mv2::world {

// What instancing takes from the device: the render camera, inside whose update an
// atomic's geometry is prepared for drawing, the renderer that prepares it, and
// whether the settings ask for it at all (_GlobalDataStruct.InstanceAtomics).
// Without a camera or renderer nothing is instanced and copies are plain.
struct AtomicInstancer {
    gpu::Camera* camera = nullptr;
    gpu::Renderer* renderer = nullptr;
    bool instanceAtomics = false;

    // Prepares the atomic's geometry and textures on the GPU ahead of its first draw.
    // True when it did; a failure that was asked for is logged as `failureLine`.
    bool instance(scene::Atomic& atomic, const char* failureLine) const;
};

// An instanced copy of a clump, made while the copy is built: the source, the copy,
// and the frames of both hierarchies in the same depth-first order (a frame, then its
// children's subtrees), so a frame of the source finds its twin by position.
struct ClumpCopyContext {
    ClumpCopyContext(const AtomicInstancer& instancer, scene::Clump& source, scene::Clump& copy);
    // The skeleton twins keep references to the frame lists.
    ClumpCopyContext(const ClumpCopyContext&) = delete;
    ClumpCopyContext& operator=(const ClumpCopyContext&) = delete;

    const AtomicInstancer& instancer;
    scene::Clump& source;
    scene::Clump& copy;
    std::vector<scene::Frame*> sourceFrames, copyFrames;
    scene::SkeletonTwins skeletons;
};

// The copy of a clump that the device draws from: the frame hierarchy copied, every
// atomic instanced (when the instancer can) and copied onto the copy's frame in the
// same place, a skinned atomic posed by its own twin of the skeleton on the copy's
// bone frames. Each atomic is added as the walk meets it, and an added atomic goes
// first, so the copy's walk meets its atomics in the reverse order. The source is
// destroyed. Null for a null clump.
std::unique_ptr<scene::Clump> InstanceClump(std::unique_ptr<scene::Clump> clump, const AtomicInstancer& instancer);

// One atomic of InstanceClump's walk: instanced, copied (the copy shares the
// geometry, and with it what the GPU was given), put on the copy's frame that stands
// where the atomic's stands in the source (the copy's root for a frame outside the
// hierarchy) and added to the copy. An atomic whose instancing fails is still copied.
scene::Atomic& ClumpInstanceAtomicCB(scene::Atomic& atomic, ClumpCopyContext& context);

}  // namespace mv2::world
