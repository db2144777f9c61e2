/*
 * Routes the render window's rider requests to one replaceable object, the default of which
 * forwards them to the bike, the game singleton or the device's camera. The form calls go through
 * Get, which reads a single global pointer that Set writes and the base destructor clears. That
 * pointer owns nothing, so whoever registers an object keeps it alive.
 */
#include "engine/core/form/form_rider_services.h"

#include "engine/core/mv2_game.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"

namespace {

// The engine's own riders answer unless a test registers others.
class EngineRiderServices final : public FormRiderServices {
public:
    bool RagdollActive(EIBike& bike) override { return bike.crashed && bike.ragdoll; }
    void WakeRagdoll(EIBike& bike) override { bike.WakeRagdoll(); }
    bool DragBodyWithMouse(EIBike& bike, mv2::gpu::Camera* camera, int x, int y) override {
        return bike.DragBodyWithMouse(camera, x, y);
    }
    void ReleaseDraggedBody(EIBike& bike) override { bike.ReleaseDraggedBody(); }
    float GetCourseDistance(EIBike& bike) override { return bike.GetCourseDistance(); }
    void ResetToDistance(EIBike& bike, float distance) override { bike.ResetToDistance(distance); }
    void FollowBike(int index, EIBike& bike) override {
        const mv2::scene::V3d at = bike.GetViewPosition();
        if (MV2Game* engine = MV2Game::GetInstance())
            engine->UpdateCurrSplinePosAndCameraTarget(index, at.x, at.y, at.z, true);
    }
    // Does nothing while the bike has no clump or the device has no camera yet.
    void PlaceCameraOnBike(EIBike& bike, float height, float distance) override {
        EngineImplementation* device = EngineImplementation::GetInstance();
        const mv2::scene::Frame* frame = bike.vehicleClump ? bike.vehicleClump->frame() : nullptr;
        if (frame && device && device->camera) device->camera->PlaceAtFrame(*frame, height, distance);
    }
};

EngineRiderServices g_engineRiders;
FormRiderServices* g_services = nullptr;

}  // namespace

FormRiderServices::~FormRiderServices() {
    // A registered object that dies hands Get back to the engine's riders instead of leaving a
    // dangling pointer; another object's registration stays untouched.
    if (g_services == this) g_services = nullptr;
}

FormRiderServices* FormRiderServices::Get() { return g_services ? g_services : &g_engineRiders; }

void FormRiderServices::Set(FormRiderServices* services) { g_services = services; }
