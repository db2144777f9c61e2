#pragma once

#include "engine/world/ei_camera.h"
#include "platform/gpu/raster.h"
#include "platform/scene/frame.h"
#include "platform/scene/spline.h"

#include <array>
#include <cstdint>
#include <span>

struct _CourseDataStruct;
struct _GameStruct;

// The engine object's camera control: the ride camera kept on the right rider (the
// spline point the camera looks ahead to, the course-side cameras of a rider who
// only watches, the chase and rider views the frame tick asks for), and the window's
// touch regions and ride overlays laid out over the camera raster. Distances in
// feet, times in seconds, rectangles in pixels from the top left.
namespace mv2::world {

// ---- touch regions and overlays ----

struct TouchRegion {
    int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const TouchRegion&, const TouchRegion&) = default;
};

// The 3 x 3 grid over a camera view of width x height whose 3D view starts `top`
// pixels down: row r at y = top + r * (height / 3), column c at x = c * (width / 3),
// each (width / 3 - 1) wide and (height / 3 - 1) high; index = row * 3 + column.
std::array<TouchRegion, 9> LayOutTouchRegions(int width, int height, int top);
// The first region whose inside holds the point; -1 when none does. A point on a
// region's edge belongs to none.
int FindTouchRegion(std::span<const TouchRegion, 9> regions, int x, int y);

// Where the countdown pictures, the corner logo and the course-map panel go on a
// camera raster of width x height after a size change.
struct RideOverlayLayout {
    std::array<gpu::Rect, 4> countdown;  // "3", "2", "1", "go": squares of height / 7 down the middle
    gpu::Rect circleLogo;                // 5 pixels from the right and bottom edges
    int courseMapPercent = 100;          // 80 when the camera has a vertical border
};
// Course index 19 has a square logo of half the height.
RideOverlayLayout LayOutRideOverlays(int width, int height, int courseIndex, bool verticalBorder);

// ---- what the camera asks of the riders, the peloton and the course world ----

class CameraRider {
public:
    virtual ~CameraRider();
    virtual int VehicleKind() const = 0;
    virtual int ControlMode() const = 0;  // 0: the user's own rider
    virtual bool Crashed() const = 0;
    // The frame the camera follows for a view (its value modulo 10 picks it); null
    // when the view follows nothing.
    virtual const scene::Frame* GetCameraTarget(int view) = 0;
    // Puts the first-person handlebars on the camera's frame.
    virtual void PlaceHandlebarsAtCamera(scene::Frame& cameraFrame, float frameTime) = 0;
};

class CameraPeloton {
public:
    virtual ~CameraPeloton();
    virtual const scene::Frame* GetCameraFrame() = 0;
    // The dynamic camera's offset: right, up and at, in feet.
    virtual scene::V3d GetCameraOffset() = 0;
    virtual void SetCameraHold(bool hold) = 0;
    virtual int GetFocusRiderIndex() = 0;
};

// The riders, the peloton and the course world answer through one of these, which
// the engine object registers for the process (Set); without one the defaults find
// no rider, no spline and no ground, and the camera is left alone.
class CameraControlServices {
public:
    virtual ~CameraControlServices();
    // The registered services, else the defaults.
    static CameraControlServices& Get();
    // Null takes the registered one away.
    static void Set(CameraControlServices* services);

    // The rider of a slot, null when the slot has none.
    virtual CameraRider* Rider(int slot) = 0;
    // The peloton of the peloton mode, null without one.
    virtual CameraPeloton* Peloton() = 0;
    // The course spline a rider of the slot follows; null without a course world.
    virtual const scene::Spline* SplineForBike(int slot) = 0;
    // Drops the frame onto the ground of the course's current collision world;
    // false, the frame untouched, where there is none.
    virtual bool PlaceFrameOnGround(scene::Frame& frame) = 0;
};

// ---- the camera's operations ----

// What every operation reads: the camera, the answering services, the ride's
// records and the frame's clock and speed.
struct CameraContext {
    EICamera& camera;
    CameraControlServices& services;
    _GameStruct& game;
    const _CourseDataStruct& course;
    bool pelotonMode = false;  // _GlobalDataStruct.PelotonMode
    bool spectator = false;    // _GlobalDataStruct.GSSpectator: the user only watches
    float clock = 0;           // the frame timer's clock
    float frameDelta = 0;      // the frame timer's last interval
    float ownSpeed = 0;        // the engine object's OwnSpeed, mph
};

// Follows the rider of a slot at `position` along its spline: the nearest control
// point becomes current (with `search` all of them are tested, else only the ten
// from the current one on; a point 3162 ft or more away is never taken) and the
// point the look-ahead count beyond it, dropped onto the ground, becomes the
// camera's target. The search state lives in _GameStruct.SplineSearchState.
void UpdateCurrSplinePosAndCameraTarget(const CameraContext& context, int slot, scene::V3d position, bool search);

// Places the render camera as a course-side camera looking at the rider of a slot:
// at the course's camera locations when it uses them, else drifting away from the
// rider in one of the three chase views, which change every 10 s while the orbit is
// not held. Nothing without that rider.
void PositionStaticCamera(const CameraContext& context, int slot);

// What the render window asks of the chase camera this frame.
struct ChaseCameraRequest {
    bool orbitHeld = false;     // the window's orbit-held switch
    bool orbiting = false;      // the window's orbiting switch
    bool grabbedBody = false;   // the mouse took hold of the crashed rider's body this frame
    bool obstacleView = false;  // an obstacle hold has run for more than 200 ms
};

// The frame tick's camera work for the followed rider of a slot: the static camera
// for a spectator (the peloton's focus rider in the peloton mode), the orbit round a
// rider held at an obstacle, else the rider view or the chase view by the course's
// point of view. True when the rider counts as followed by the chase camera.
bool UpdateFollowedRiderCamera(const CameraContext& context, int slot, const ChaseCameraRequest& request);

}  // namespace mv2::world
