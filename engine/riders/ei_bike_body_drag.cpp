// The mouse tool of a crashed rider: grab one of its bodies and pull it on a spring.
#include "engine/riders/body_drag.h"
#include "engine/riders/crash_physics.h"
#include "engine/riders/ei_bike.h"
#include "platform/physics/ragdoll.h"
#include "platform/physics/world.h"

#include <functional>

using mv2::riders::BodyDrag;

namespace {

constexpr float kDragRayLength = 200;  // ft
constexpr int kFirstLimbBone = 2;      // bones below this number are the trunk's root

}  // namespace

// Returns whether a body is held after the call. The first call that hits one of the rider's
// bodies grabs it, and later calls only move the spring's target. Without a crash, world, camera
// or pixel ray, a held drag stays as it was.
bool EIBike::DragBodyWithMouse(mv2::gpu::Camera* camera, int x, int y) {
    if (!crashed || !physicsWorld || !camera) return static_cast<bool>(bodyDrag);
    mv2::scene::V3d from, to;
    if (!mv2::riders::CameraPixelRay(*camera, x, y, kDragRayLength, from, to)) return static_cast<bool>(bodyDrag);

    if (bodyDrag) {
        BodyDrag& drag = *bodyDrag;
        // The grab's fraction of the ray is kept: a body caught at 0.25 is pulled to a quarter of
        // the way along the new pixel's ray.
        const mv2::scene::V3d target = from + (to - from) * drag.fraction;
        drag.springOffset = target - drag.body->matrix().transformPoint(drag.grabPoint);
        dragPixel = {x, y};
        return true;
    }

    mv2::riders::RayCastNearestBodyCB nearest(1.1f);
    physicsWorld->rayCast(from, to, std::ref(nearest));
    mv2::physics::Body* body = nearest.body;
    // Only this rider's own bodies: the others (another rider's, a car's) may go
    // while held.
    const mv2::physics::RagdollBone* bone = body ? body->ragdollBone() : nullptr;
    const bool own = body && (body == vehicleBody || (bone && ragdoll && &bone->ragdoll() == ragdoll));
    if (!own) return false;

    auto drag = std::make_shared<BodyDrag>();
    drag->body = body;
    drag->fraction = nearest.fraction;
    drag->ragdollBone = bone && bone->id() >= kFirstLimbBone;
    drag->springFactor = drag->ragdollBone ? BodyDrag::kRagdollSpringFactor : 0;
    const mv2::scene::V3d grab = from + (to - from) * nearest.fraction;
    // Kept in the body's own space, so the grabbed spot follows the body as it moves and turns.
    drag->grabPoint = mv2::physics::inverseRigid(body->matrix()).transformPoint(grab);
    // The callback holds a bare pointer; bodyDrag owns the object and must outlive the callback.
    body->setForceCallback([held = drag.get()](mv2::physics::Body& b) { ApplyDragSpringForceCB(b, *held); });
    body->setAutoFreeze(false);
    physicsWorld->unfreezeBody(*body);
    bodyDrag = std::move(drag);
    draggedBody = body;
    dragPixel = {x, y};
    return true;
}

void EIBike::ReleaseDraggedBody() {
    if (!bodyDrag) return;
    mv2::physics::Body& body = *bodyDrag->body;
    if (physicsWorld) physicsWorld->unfreezeBody(body);
    // Replaces the spring callback before the reset below frees the drag it points to.
    body.setForceCallback(mv2::riders::ApplyGravityCB);
    bodyDrag.reset();
    draggedBody = nullptr;
}
