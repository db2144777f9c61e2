#pragma once

#include "engine/world/render_engine.h"
#include "platform/gpu/immediate.h"

#include <optional>

namespace mv2::world {

// The immediate-mode drawing of the started device; null while no device runs.
inline gpu::Immediate* CurrentImmediate() {
    RenderEngine* engine = RenderEngine::current();
    gpu::Device* device = engine ? engine->device() : nullptr;
    return device ? &device->immediate() : nullptr;
}

// Puts back the 2D render states and the sampler it found when it goes, so that an
// overlay or a panel can draw under states of its own and the text and paths drawn
// after it keep theirs.
class Saved2DStates {
public:
    explicit Saved2DStates(gpu::Immediate& immediate)
        : immediate_(immediate), states_(immediate.states2D), sampler_(immediate.sampler) {}
    ~Saved2DStates() {
        immediate_.states2D = states_;
        immediate_.sampler = sampler_;
    }
    Saved2DStates(const Saved2DStates&) = delete;
    Saved2DStates& operator=(const Saved2DStates&) = delete;

private:
    gpu::Immediate& immediate_;
    gpu::RenderStates states_;
    std::optional<gpu::SamplerState> sampler_;
};

}  // namespace mv2::world
