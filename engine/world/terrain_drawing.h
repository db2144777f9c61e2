#pragma once

// What the course world's drawing passes share: their log lines, the device's
// renderer, drawing one atomic and the view test.

#include "engine/core/debug_log.h"
#include "engine/world/ei_terrain.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/device.h"
#include "platform/scene/atomic.h"

namespace mv2::world::terrain_drawing {

inline constexpr const char* kSourcePath = ".\\ClassBuilder\\EITerrain";

// A drawing log line, written only while the course's render log is switched on.
inline void logRender(const char* text, int line) {
    if (TerrainGlobals().renderDebugLog) WriteDebugLog(text, kSourcePath, line, false, 0, true);
}

inline mv2::gpu::Renderer* renderer() {
    mv2::gpu::Device* device = CurrentGpuDevice();
    return device ? &device->renderer() : nullptr;
}

// Draws an atomic through its own pipeline's callback, or the device's drawing.
inline void drawAtomic(mv2::scene::Atomic& atomic) {
    if (atomic.renderCallback) {
        atomic.renderCallback(atomic);
    } else if (mv2::gpu::Renderer* r = renderer()) {
        r->renderAtomic(atomic);
    }
}

inline bool inView(const mv2::scene::Atomic& atomic, const mv2::gpu::Camera* camera) {
    return !camera || camera->frustumTestSphere(atomic.worldBoundingSphere()) != mv2::gpu::FrustumTest::Outside;
}

}  // namespace mv2::world::terrain_drawing
