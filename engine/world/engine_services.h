#pragma once

#include "platform/gpu/camera.h"
#include "platform/scene/frame.h"

#include <cstdint>
#include <memory>
#include <optional>

class EI2D;
class EIOverlay;
class EITerrain;

// The frame clock as the camera reads it (seconds, frames a second).
struct EIFrameTiming {
    float frameDelta = 0;
    float framesPerSecond = 0;
};

// What the cameras and the 2D layer ask of the engine around them: the frame clock,
// the interface mode, the course world, the riders, the heads-up display and the
// exhibit video. The engine object registers one for the process (Set); without one
// a frame ends with the 3D view and the camera's own drawing alone, and the camera
// moves only where it needs nothing of the engine.
class EIEngineServices {
public:
    virtual ~EIEngineServices();

    static EIEngineServices* Get();
    // Null takes the registered one away.
    static void Set(EIEngineServices* services);

    // The host has ended the engine's interface mode: frames are neither cleared nor shown.
    virtual bool InterfaceEnded() const = 0;
    // The frame timer's values; nullopt while there is no frame timer.
    virtual std::optional<EIFrameTiming> FrameTiming() const = 0;
    // The own rider's effective speed drops to 0 (the free camera was placed).
    virtual void ClearOwnSpeed() = 0;

    // The course world.
    virtual float FindNearestCourseDistance(EITerrain& terrain, int rider, mv2::scene::V3d point) = 0;
    // On the rider's spline at that distance, then `height` above the ground with tilt.
    virtual void PlaceFrameOnCourse(EITerrain& terrain, int slot, mv2::scene::Frame& frame, float distance,
                                    float height) = 0;
    virtual void RenderCourseMap(EITerrain& terrain) = 0;
    virtual void SuspendTerrainMemFileSystem(bool suspend) = 0;

    // The riders: the ride distance of a rider slot (from 0), nullopt without that rider.
    virtual std::optional<float> RiderSessionDistance(int slot) const = 0;
    // The distance of a rider slot (from 0) on its present lap; nullopt without that rider.
    virtual std::optional<float> RiderLapDistance(int /*slot*/) const { return std::nullopt; }
    // The elevation-profile markers of the riders, the own one first.
    virtual void DrawProfileMarkers(EI2D& layer) = 0;
    // The floating tags of the riders over the render camera's view.
    virtual void DrawRiderTags(EI2D& layer, mv2::gpu::Camera& renderCamera) = 0;
    // The heads-up display; `trainingEffect` is the equipment library's seven values, or null.
    virtual void DrawHud(EI2D& layer, float speed, float distance, float grade, float altitude,
                         const int32_t* trainingEffect) = 0;

    // The exhibit mode's companion video, when the engine object holds it.
    virtual bool ExhibitVideoRunning() const = 0;
    virtual void RenderExhibitVideo() = 0;
    virtual bool HoldsExhibitVideo() const = 0;
    // The 2D layer hands over the full-screen companion video, replacing the one held
    // (null when it did not open).
    virtual void SetExhibitVideo(std::unique_ptr<EIOverlay> video) = 0;
};
