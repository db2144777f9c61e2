#pragma once

#include "platform/scene/vector.h"

namespace mv2::gpu {
class Camera;
}
namespace mv2::physics {
class Body;
}

namespace mv2::riders {

// A body held by the mouse tool: where it was grabbed (in its own space) and how far
// along the mouse ray, the spring's offset from the grab point to the ray (world
// space, 0 until the mouse moves on), and whether it is a ragdoll limb, which pulls
// twice as hard.
struct BodyDrag {
    static constexpr float kRagdollSpringFactor = 160;

    physics::Body* body = nullptr;
    scene::V3d grabPoint;
    float fraction = 0;
    scene::V3d springOffset;
    bool ragdollBone = false;
    float springFactor = 0;
};

// Force callback of a held body: gravity, and while the spring is stretched on all
// three axes, m x 100 x offset - m x 10 x velocity, m the body's mass (doubled for a
// ragdoll bone).
void ApplyDragSpringForceCB(physics::Body& body, const BodyDrag& drag);

// The ray through the centre of pixel (x, y) of the camera's raster, `length` feet
// long from the camera (from the view plane for a parallel camera). False without a
// frame or a raster.
bool CameraPixelRay(const gpu::Camera& camera, int x, int y, float length, scene::V3d& from, scene::V3d& to);

}  // namespace mv2::riders
