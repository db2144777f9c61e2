#pragma once

#include "engine/world/hud_frame.h"

#include <functional>

// The exhibit mode's screens: a visitor's short heart-rate-guided ride shown as
// full-screen instructions, alternating pedalling prompts, the riding screen with the
// heart-rate zone images and the companion video fading in, and the time-out and
// conclusion screens; a visitor who stands still long enough ends the ride. The state
// lives in the 2D layer's exhibit fields (screen, zone and their times, all in the
// frame timer's race seconds, -1 for not set), so a re-laid-out layer starts the visit
// again; this object only steps it.
//
// Screens: 0 none, 2 and 3 the two prompts, 4 riding, 6 time-out, 7 conclusion, 8 the
// instructions. Zones: 0 and 1 the no-heart-rate blink, 3 below the target, 4 and 5 in
// it, 6 and 7 above it.
class EIExhibitScreens : public EIExhibitSteps {
public:
    // `endRide` raises the render window's end-of-ride request.
    explicit EIExhibitScreens(std::function<void()> endRide);

    void AdvanceAndDrawScreens(EI2D& layer, const EIHudFrame& frame, float speed, float distance) override;
    void DrawTextLines(EI2D& layer, const EIHudFrame& frame, float speed) override;
    void DrawVideo(EI2D& layer, const EIHudFrame& frame) override;

private:
    std::function<void()> endRide_;
};
