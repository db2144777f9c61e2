#pragma once

#include "engine/world/hud_lines.h"
#include "platform/gpu/camera.h"
#include "platform/scene/frame.h"
#include "platform/window/win32_types.h"

#include <cstdint>
#include <memory>

class EI2D;
class EIOverlay;
class EITerrain;

// One set of cameras: the main camera renders into the whole frame buffer of the
// window or video mode; the second, when there is one, into a band of it (between
// the top and bottom borders) and is then the one the scene renders with.
struct EICameraNode {
    std::unique_ptr<mv2::scene::Frame> mainFrame, secondFrame;  // the cameras' own frames
    std::unique_ptr<mv2::gpu::Camera> mainCamera;
    std::unique_ptr<mv2::gpu::Camera> secondCamera;
    float aspect = 0;      // as given to Add (width / height when 0)
    float viewHeight = 0;  // what the 2D layer sees; 0 after a resize, refilled by the next PrepCamera
    float viewWidth = 0;
    std::unique_ptr<EICameraNode> next;

    // The camera the scene renders with: the second when present, else the main one.
    mv2::gpu::Camera* renderCamera() const { return secondCamera ? secondCamera.get() : mainCamera.get(); }
};

// The engine's camera: it makes the cameras with their rasters, keeps them sized to
// the window or video mode with bands kept free at the top and bottom, frames every
// render (clear and begin; then course map, rider markers, heads-up display, end and
// present), saves screenshots, draws the loading screen and moves the render camera
// (the rider-mounted view with its look-back swing and pitch damping, placement behind
// a frame, look-at, mouse turns and the free flight). Distances in feet, angles in
// degrees, times in seconds. The device makes one when the engine starts.
class EICamera {
public:
    EICamera();
    virtual ~EICamera();
    EICamera(const EICamera&) = delete;
    EICamera& operator=(const EICamera&) = delete;

    // Appends a node of a main camera (width x height) and a second camera, and makes
    // the 2D layer unless told not to. False only when the node cannot be made.
    bool Add(int width, int height, float aspect, HudLines* lines, int unused, bool noLayer2D);
    // Takes a camera out of its world and destroys it with its rasters and frame.
    static void DestroyRwCamera(std::unique_ptr<mv2::gpu::Camera>& camera, std::unique_ptr<mv2::scene::Frame>& frame);
    // Sizes the main camera to the rectangle (null: its raster's size; a full-screen
    // mode's size in full screen), keeps the bands (-1 keeps a border) and places the
    // second camera and the 2D layer.
    void ResizeRwCamera(const mv2::gpu::Rect* rect, int topBorder, int bottomBorder);

    // Clears and begins a frame; false when it did not begin.
    bool PrepCamera(mv2::scene::RGBA colour);
    // Draws what lies over the scene, ends the frame, presents it and saves a requested
    // screenshot. `trainingEffect` is the equipment library's seven values, or null.
    bool FinalizeCamera(mv2::window::HWND window, float speed, EITerrain* terrain, const int32_t* trainingEffect);
    void ShowRaster(mv2::window::HWND window, bool waitVSync);
    // One loading-screen frame: the overlay, the status text and the progress bar.
    void DisplayLoadingScreenStatus(int percent, const char* text, EIOverlay* overlay, mv2::scene::RGBA colour,
                                    mv2::window::HWND window);
    // The translucent band behind the course-map panel; false without the 2D layer or its brush.
    bool DrawBackdropBand(float bandHeight, float bandLength);

    mv2::gpu::Camera* GetRwCamera() const { return current ? current->renderCamera() : nullptr; }
    mv2::gpu::Camera* GetMainRwCamera() const { return current ? current->mainCamera.get() : nullptr; }
    bool SelectNode(int index);
    // The render camera frame's modelling matrix and position (identity and origin without one).
    mv2::scene::Matrix GetCameraMatrix() const;
    mv2::scene::V3d GetCameraPosition() const;

    void LookAt(mv2::scene::V3d point);
    // On the frame, `height` up and `distance` along its heading (negative: behind).
    void PlaceAtFrame(const mv2::scene::Frame& frame, float height, float distance);
    // The view of a camera mounted on the rider: heading at once, the look-back swing,
    // and the pitch following the slope with a lag of at most 10 degrees.
    bool UpdateRiderViewCamera(const mv2::scene::Frame& riderFrame, float height, float offset, float unused0,
                               float unused1, float frameTime);
    void RotateAboutOwnAxis(float angle, int axis);
    void OrientCameraViaMouse(int dx, int dy);
    // The flythrough along the course (with a course world) or the free flight.
    void MoveCameraViaSpeed(float speedMph, const void* collisionWorld, EITerrain* terrain);

    void SetOrbitAngle(float angle) { orbitAngle = angle; }
    void SetOrbiting(bool on) { orbiting = on; }
    void SetOrbitHeld(bool on) { orbitHeld = on; }
    void StartLookBack(bool on);

    EI2D* layer() const { return layer2D.get(); }

    bool lookBack = false;   // the look-back swing is running
    float swingAngle = 0;    // swing of the rider view about its up axis, 0 to 360
    float lookBackTime = 0;  // seconds held at the fully turned position
    EICameraNode* current = nullptr;
    EICameraNode* first = nullptr;
    int arenaUsage = 0;
    std::unique_ptr<EI2D> layer2D;
    bool fullScreen = false;  // the video mode at construction is full-screen
    float pitchOffset = 0;    // how far the rider view's pitch lags behind the rider's
    float orbitAngle = 0;     // where the next look-back swing starts
    bool orbiting = false, orbitHeld = false;
    int topBorder = 0, bottomBorder = 0;  // bands kept free of the 3D view
    float viewWindowScale = 1.0f;
    int arenaSize = 0;
    int currentIndex = 0;
    bool sampleArena = true;
    mv2::scene::Matrix savedFrame;     // the render camera's matrix as the frame began
    bool stackOverflowCaught = false;  // a clear that overflowed the stack; a GL clear cannot

private:
    std::unique_ptr<EICameraNode> nodes_;
    bool makeLayer2D(EICameraNode& node, HudLines* lines);
    void sampleArenaStatistics();
    void drawDebugAxes(mv2::gpu::Camera& camera);
    void saveScreenshot();
    void placeSecondCamera(EICameraNode& node, const mv2::gpu::Rect& rect);
    mv2::scene::Frame* renderFrame() const;
    HudLines* lines_ = nullptr;
};
