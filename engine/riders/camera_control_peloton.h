#pragma once

#include "engine/riders/peloton.h"
#include "engine/world/camera_control.h"

namespace mv2::riders {

// The peloton as the camera control sees it (engine/world/camera_control.h): the frame
// its dynamic camera moves about, the offset of the current move, the hold and the
// rider in focus. It holds the peloton, which must outlive it.
class PelotonCameraView : public mv2::world::CameraPeloton {
public:
    explicit PelotonCameraView(EIPeloton& peloton) : peloton_(peloton) {}

    const mv2::scene::Frame* GetCameraFrame() override { return peloton_.GetCameraFrame(); }
    mv2::scene::V3d GetCameraOffset() override { return peloton_.GetCameraOffset(); }
    void SetCameraHold(bool hold) override { peloton_.SetCameraHold(hold); }
    int GetFocusRiderIndex() override { return peloton_.GetFocusRiderIndex(); }

private:
    EIPeloton& peloton_;
};

}  // namespace mv2::riders
