/*
 * Provides the mouse tool's geometry and force: a ray through a picture point, and a damped spring
 * that pulls a held body by the offset stored in its BodyDrag.
 */
#include "engine/riders/body_drag.h"

#include "engine/riders/crash_physics.h"
#include "platform/gpu/camera.h"
#include "platform/physics/body.h"

namespace mv2::riders {

void ApplyDragSpringForceCB(physics::Body& body, const BodyDrag& drag) {
    ApplyGravityCB(body);
    const scene::V3d offset = drag.springOffset;
    if (offset.x == 0 || offset.y == 0 || offset.z == 0) return;
    const float mass = body.mass() * (drag.ragdollBone ? 2.0f : 1.0f);
    // The velocity term damps the pull. The two balance at a speed of ten times the offset: mass 2
    // and offset 0.5 give 100, cancelled at speed 5.
    body.addForce(offset * (mass * 100) - body.velocity() * (mass * 10));
}

bool CameraPixelRay(const gpu::Camera& camera, int x, int y, float length, scene::V3d& from, scene::V3d& to) {
    if (!camera.frame() || !camera.raster || camera.raster->width() <= 0 || camera.raster->height() <= 0) return false;
    // The view matrix runs 0..1 across the picture, and the camera's right axis
    // points to the picture's left.
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(camera.raster->width());
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(camera.raster->height());
    const float cx = (1 - 2 * u) * camera.viewWindowX, cy = (1 - 2 * v) * camera.viewWindowY;
    const scene::Matrix& eye = camera.frame()->ltm();
    if (camera.projection == gpu::Projection::Parallel) {
        from = eye.pos + eye.right * cx + eye.up * cy;
        to = from + scene::normalized(eye.at) * length;
    } else {
        from = eye.pos;
        // The pixel's offset is added to the forward axis before normalizing, so the length is
        // measured along the slanted ray and not as depth.
        to = from + scene::normalized(eye.right * cx + eye.up * cy + eye.at) * length;
    }
    return true;
}

}  // namespace mv2::riders
