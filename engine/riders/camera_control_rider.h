#pragma once

#include "engine/riders/ei_bike.h"
#include "engine/world/camera_control.h"

namespace mv2::riders {

// A rider as the camera control sees it (engine/world/camera_control.h): its vehicle,
// control mode and crash, the frame a view follows and its handlebars. It holds the
// bike, which must outlive it.
class BikeCameraRider : public mv2::world::CameraRider {
public:
    explicit BikeCameraRider(EIBike& bike) : bike_(bike) {}

    int VehicleKind() const override { return static_cast<int>(bike_.vehicleKind); }
    int ControlMode() const override { return static_cast<int>(bike_.controlMode); }
    bool Crashed() const override { return bike_.crashed; }
    const mv2::scene::Frame* GetCameraTarget(int view) override { return bike_.GetCameraTarget(view); }
    void PlaceHandlebarsAtCamera(mv2::scene::Frame& cameraFrame, float frameTime) override {
        bike_.PlaceHandlebarsAtCamera(&cameraFrame, frameTime);
    }

private:
    EIBike& bike_;
};

}  // namespace mv2::riders
