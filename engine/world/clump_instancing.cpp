/*
 * Rebuilds a clump as a copy for drawing and consumes the original. InstanceClump clones the frame
 * hierarchy first, then builds a ClumpCopyContext that lists both hierarchies, and walks the
 * source's atomics through ClumpInstanceAtomicCB. Each atomic is offered to the instancer before
 * it is cloned, and the clone is tied to the matching frame and skeleton.
 */
#include "engine/world/clump_instancing.h"

#include "engine/world/device_log.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/renderer.h"
#include "platform/scene/hanim.h"

namespace mv2::world {

namespace {

std::vector<scene::Frame*> framesOf(scene::Clump& clump) {
    return clump.frame() ? scene::listFrames(*clump.frame()) : std::vector<scene::Frame*>{};
}

}  // namespace

bool AtomicInstancer::instance(scene::Atomic& atomic, const char* failureLine) const {
    if (!instanceAtomics || !camera || !renderer) return false;
    // A camera that cannot begin leaves the atomic as it is: it is still copied and
    // drawn, only without being prepared ahead.
    if (!camera->beginUpdate()) return false;
    const bool prepared = renderer->instanceAtomic(atomic);
    if (!prepared) LogDeviceMessage(failureLine);
    // Reached whether or not the renderer succeeded, so an update that began is also ended.
    camera->endUpdate();
    return prepared;
}

// Both frame lists must be declared before the skeletons, which are constructed from them.
ClumpCopyContext::ClumpCopyContext(const AtomicInstancer& instancer_, scene::Clump& source_, scene::Clump& copy_)
    : instancer(instancer_),
      source(source_),
      copy(copy_),
      sourceFrames(framesOf(source_)),
      copyFrames(framesOf(copy_)),
      skeletons(sourceFrames, copyFrames) {}

std::unique_ptr<scene::Clump> InstanceClump(std::unique_ptr<scene::Clump> clump, const AtomicInstancer& instancer) {
    if (!clump) return nullptr;
    auto copy = scene::Clump::create();
    if (clump->frame()) {
        copy->setFrame(clump->frame()->cloneHierarchy());
        copy->frame()->updateObjects();
    }
    {
        ClumpCopyContext context(instancer, *clump, *copy);
        clump->forAllAtomics([&](scene::Atomic& atomic) {
            ClumpInstanceAtomicCB(atomic, context);
            return true;
        });
    }
    // The context's scope has closed by now; it held references to the source and raw pointers to
    // its frames.
    clump.reset();
    return copy;
}

scene::Atomic& ClumpInstanceAtomicCB(scene::Atomic& atomic, ClumpCopyContext& context) {
    context.instancer.instance(atomic, "RpAtomicInstance() in EI::ClumpInstanceAtomicCB failed!");
    // The copy shares the geometry, so what the GPU was given for it serves the copy.
    auto twin = atomic.clone();
    // An atomic on the source's third frame gets index 2 and lands on the copy's third frame.
    const int at = scene::indexOfFrame(context.sourceFrames, atomic.frame());
    twin->setFrame(at >= 0 ? context.copyFrames[static_cast<std::size_t>(at)] : context.copy.frame());
    twin->hierarchy = context.skeletons.twinOf(atomic.hierarchy);
    context.copy.addAtomic(std::move(twin));
    return atomic;
}

}  // namespace mv2::world
