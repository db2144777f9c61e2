#pragma once

#include "engine/world/engine_services.h"
#include "engine/world/exhibit_screens.h"
#include "engine/world/hud_frame.h"

// What the cameras and the 2D layer ask of the engine object: the frame clock, the
// end of the interface mode, the own speed, the exhibit video it holds, and the
// heads-up display and rider panels drawn from the frame's view of the ride
// (`HudFrame`). The course world and the riders answer through it as they are
// loaded. The engine's start registers the one object of the process.
class MV2EngineWorldServices : public EIEngineServices {
public:
    static MV2EngineWorldServices& Instance();

    bool InterfaceEnded() const override;
    std::optional<EIFrameTiming> FrameTiming() const override;
    void ClearOwnSpeed() override;

    float FindNearestCourseDistance(EITerrain& terrain, int rider, mv2::scene::V3d point) override;
    void PlaceFrameOnCourse(EITerrain& terrain, int slot, mv2::scene::Frame& frame, float distance,
                            float height) override;
    void RenderCourseMap(EITerrain& terrain) override;
    void SuspendTerrainMemFileSystem(bool suspend) override;

    std::optional<float> RiderSessionDistance(int slot) const override;
    void DrawProfileMarkers(EI2D& layer) override;
    void DrawRiderTags(EI2D& layer, mv2::gpu::Camera& renderCamera) override;
    void DrawHud(EI2D& layer, float speed, float distance, float grade, float altitude,
                 const int32_t* trainingEffect) override;

    bool ExhibitVideoRunning() const override;
    void RenderExhibitVideo() override;
    bool HoldsExhibitVideo() const override;
    void SetExhibitVideo(std::unique_ptr<EIOverlay> video) override;

    // The view of the ride the display draws from, as filled for the last frame.
    const EIHudFrame& HudFrame() const { return hudFrame_; }

private:
    MV2EngineWorldServices();
    // Fills the view from the engine object, the render window, the course world, the
    // trigger script, the multiplayer manager and the equipment library.
    void FillHudFrame();
    EIHudFrame hudFrame_;
    // The exhibit mode's screens; a visitor who has gone ends the ride through the
    // render window's end-of-ride request.
    EIExhibitScreens exhibitScreens_;
};
