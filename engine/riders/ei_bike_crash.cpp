// The start of a crash: the rider stops where it stood before this frame's step.
// Handing the crash to the physics world (the ragdoll) happens in the physics
// step of the frame.
#include "engine/core/sound_slots.h"
#include "engine/riders/ei_bike.h"

namespace {
constexpr int kCrashSoundSlot = 7;
}

void EIBike::StartCrash() {
    if (vehicleClump && vehicleClump->frame()) {
        mv2::scene::Frame& vehicle = *vehicleClump->frame();
        vehicle.matrix().pos = startPosition;
        vehicle.updateObjects();
        SyncRiderToVehicle();
    }
    lapDistance -= lastStep;
    courseDistance -= lastStep;
    rideDistance -= lastStep;
    lastStep = 0;
    crashSpeed = speed > 0 ? speed : autoRideSpeed;
    crashed = true;
    speed = 0;
    if (controlMode == BikeControlMode::OwnRider) SoundPlaySlot(kCrashSoundSlot, 0);
}
