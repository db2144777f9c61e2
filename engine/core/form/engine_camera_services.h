#pragma once

#include "engine/riders/camera_control_peloton.h"
#include "engine/riders/camera_control_rider.h"
#include "engine/world/camera_control.h"

#include <array>
#include <optional>

class EIBike;
class MV2Game;

// What the camera control asks of the riders, the peloton and the course world,
// answered from the engine object: the rider of a slot is its bike, the spline of a
// slot is the one the course world gave that bike, and the ground is the collision
// world the riders ride on (the user's rider's, else the first rider's that has
// one). In peloton mode the camera moves about the peloton formation's camera
// frame by its dynamic camera's offset. The engine's start registers the one object
// of the process.
class MV2CameraControlServices : public mv2::world::CameraControlServices {
public:
    static MV2CameraControlServices& Instance();

    mv2::world::CameraRider* Rider(int slot) override;
    mv2::world::CameraPeloton* Peloton() override;
    const mv2::scene::Spline* SplineForBike(int slot) override;
    bool PlaceFrameOnGround(mv2::scene::Frame& frame) override;

private:
    static constexpr int kSlots = 32;
    // The camera's view of each slot's bike, made again when the slot holds another bike.
    std::array<EIBike*, kSlots> bikes_{};
    std::array<std::optional<mv2::riders::BikeCameraRider>, kSlots> riders_;
    // The camera's view of the ride's peloton, made again for another peloton.
    EIPeloton* peloton_ = nullptr;
    std::optional<mv2::riders::PelotonCameraView> pelotonView_;
};

// The camera control's view of the engine object: the rendering device's camera,
// the registered services, the game and course records, the peloton and spectator
// switches of the global record, the frame timer's clock and interval, and OwnSpeed.
// Nullopt without a device camera or without the game and course records.
std::optional<mv2::world::CameraContext> EngineCameraContext(MV2Game& engine);
