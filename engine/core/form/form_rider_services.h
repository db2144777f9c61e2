#pragma once

class EIBike;

namespace mv2::gpu {
class Camera;
}

// What the render window's input and its distance jump ask of the riders: the
// ragdoll a user drags with the mouse, and the course distance of a bike. The
// engine's riders answer (Get) unless a test registers its own (Set).
class FormRiderServices {
public:
    virtual ~FormRiderServices();

    // The registered services, else the engine's riders'; never null.
    static FormRiderServices* Get();
    // Null takes the registered one away.
    static void Set(FormRiderServices* services);

    // The bike lies crashed with its ragdoll out.
    virtual bool RagdollActive(EIBike& bike) = 0;
    virtual void WakeRagdoll(EIBike& bike) = 0;
    // Casts from the camera through the window point and pulls the body it meets;
    // true while a body is held.
    virtual bool DragBodyWithMouse(EIBike& bike, mv2::gpu::Camera* renderCamera, int x, int y) = 0;
    virtual void ReleaseDraggedBody(EIBike& bike) = 0;
    // The distance in feet the rider's order and display use.
    virtual float GetCourseDistance(EIBike& bike) = 0;
    // Places the bike at the distance (feet) on the spline that fits it.
    virtual void ResetToDistance(EIBike& bike, float distance) = 0;
    // The camera target follows the bike of that index again: its spline position
    // and the camera's target are searched afresh from the bike's position.
    virtual void FollowBike(int index, EIBike& bike) = 0;
    // Puts the camera on the bike's frame, `height` up and `distance` along it.
    virtual void PlaceCameraOnBike(EIBike& bike, float height, float distance) = 0;
};
