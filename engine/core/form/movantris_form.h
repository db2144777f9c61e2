#pragma once

#include "platform/window/win32_types.h"

#include <cstdint>

// The render window's object: the request fields its input handling sets and the
// frame tick consumes, the camera's preparation and finish around every frame, the
// frame timers it arms, and the ride state the tick and the ride flow keep in it.
// The engine start makes one (the engine's own window, or the host's, carries its
// messages) and the teardown destroys it. While it exists it is the current form.
//
// The input handlers below are the command tables of the window procedure; both
// engine builds route their window's messages to them. User-interface thread only.
class CMovantrisForm {
public:
    CMovantrisForm();
    virtual ~CMovantrisForm();
    CMovantrisForm(const CMovantrisForm&) = delete;
    CMovantrisForm& operator=(const CMovantrisForm&) = delete;

    // The form of the running engine, or null.
    static CMovantrisForm* Current();

    // Ready for a ride: keyboard speeds, tick times and the ride flags cleared,
    // steering and the heads-up layout from the game record.
    void ResetForRide();
    // Prepares the camera for a frame (and opens a requested distance jump); false
    // when the camera did not begin its frame.
    bool PrepRender();
    // Draws what lies over the scene, ends and presents the frame. `statistics` is
    // the heart-beat analysis block (seven values) or null.
    bool FinalizeRender(float speed, const int32_t* statistics);
    // Arms timer 101 for a ride's first frame: 500 ms in course preview, 5 ms for a
    // ride, nothing in UI mode (no sport).
    void StartFrameTimer();

    // One frame: 201 a menu frame, 101 a ride frame; any other id does nothing.
    void DoFrame(int frameId);
    // The message loop may leave: the end was asked for and the first frame is
    // done, or a frame has run since the request without finishing one (a course
    // preview, a camera that cannot begin), which no later frame would change.
    bool RideMayEnd() const { return endRequested && (!firstFrame || framesAfterEndRequest > 0); }
    // Timers 101 and 201 run one frame of that id and are not repeated.
    void OnTimer(uintptr_t timerId);

    // ---- the window's input (render window, ride mode) ----
    void OnKeyDown(int vk, mv2::window::LPARAM lParam);
    void OnKeyUp(int vk, mv2::window::LPARAM lParam);
    void OnTouchRegion(int region);
    void OnMouseMove(int x, int y);
    void OnLeftButtonDown(int x, int y);
    void OnLeftButtonUp();
    void OnRightButtonUp();
    // Activation of the render window (true: it became active).
    void OnActivate(bool becameActive);
    void OnSize(int width, int height);
    void OnSizing(mv2::window::Rect* rect);

    // The steps the keys and touch regions share.
    void StepHudLayout();
    void StepPointOfView();
    void StepFollowedRider();
    void ToggleOrbitHeld();

    // The frame tick's camera work for the followed rider of a slot, after its rider
    // update: the course-side camera of a spectator, the orbit round a rider held
    // at an obstacle for more than 200 ms, else the rider or chase view of the
    // course's point of view, with this window's orbit switches. `grabbedBody`: the
    // mouse took hold of the crashed rider's body this frame; `now`: the frame's
    // clock reading (engine ms). True when the rider counts as followed by the
    // chase camera (a spectator's never does).
    bool UpdateFollowedRiderCamera(int slot, bool grabbedBody, uint64_t now);

    // ---- requests and state set by the input ----
    bool endRequested = false;
    bool firstFrame = true;         // until the first finished frame: steps are logged, the end waits
    int framesAfterEndRequest = 0;  // frames begun with endRequested already set
    bool active = false;
    bool mouseDrag = false;
    int mouseX = -1, mouseY = -1;  // where the drag started
    int dragDX = 0, dragDY = 0;    // drag start minus the current point
    float speedInput = 0;          // mph, the keyboard's speed without a machine
    float coastTarget = 0;         // mph, the skating style's coasting target
    bool turnLeftKey = false, turnRightKey = false;
    bool speedUpKey = false, speedDownKey = false;
    bool lookBackRequest = false;
    bool lookBackLeftRequest = false, lookBackRightRequest = false, drinkRequest = false;
    bool stepAnimationRequest = false;
    bool orbitHeld = false, orbiting = false;
    int hudLayout = 0;  // 0..2 from the keys, 3 only from the stored setting
    bool steeringOff = true;
    bool restartRequest = false;
    bool courseWorldSwitch = false, debugDisplay = false, alphaTestSwitch = true;
    bool jumpRequest = false;
    int courseRequest = -1;  // 99: show the course choice
    int joystickNumber = 0;  // 999: not searched yet
    bool rideTimerArmed = false;
    uintptr_t frameTimerId = 0;
    bool noRenderResize = false, noRenderSizing = false;
    int clientWidth = 0, clientHeight = 0;
    mv2::window::Rect sizingRect;

    // ---- the frame tick's and the ride flow's state (times: engine ms, 0 unset) ----
    uint64_t lastStatsRead = 0, lastSpeedRead = 0, lastTurnUpdate = 0, lastButtonRead = 0, lastFrameTime = 0;
    uint64_t turnInterval = 0;   // 0 until the user's bike is first updated
    uint64_t frameInterval = 0;  // 0: frames are not paced
    bool restartPending = false;
    uint64_t restartTime = 0;
    uint64_t obstacleHoldStart = 0;
    bool startDone = false;
    bool countdownAllowed = false;
    bool countdownStarted = false;
    uint64_t rideResetTime = 0;
    uint64_t zeroSpeedTime = 0;

private:
    void MenuFrame();
    // The ride frame: reading the machine, moving the riders, drawing and pacing.
    void RideFrame();
    void RunJumpDialog();
    void LayOutHud(int viewHeight);
    bool LogStepsOfFirstFrame(const char* text, int line) const;
    void KeyUpExitCode(int vk);
};

namespace mv2::core {

// The keypad's keys are told from the keys that share their codes by the exact
// lParam of a first press (repeat 1, previous state up) or of a release
// (previous-state and transition bits set) with their scan code; the key
// message's word is its low 32 bits.
constexpr uint32_t keypadPress(int scanCode) { return (static_cast<uint32_t>(scanCode) << 16) | 1u; }
constexpr uint32_t keypadRelease(int scanCode) { return 0xC0000001u | (static_cast<uint32_t>(scanCode) << 16); }
constexpr bool isKeyWord(mv2::window::LPARAM lParam, uint32_t word) { return static_cast<uint32_t>(lParam) == word; }

// The steps of the course's point of view: 0, 1, 2, 10, 11, 12 and round again.
int NextPointOfView(int pov);

// The frame timers of the render window: 1 runs frames while it is inactive.
inline constexpr uint32_t kInactiveFrameTimerMs = 10;
inline constexpr uintptr_t kInactiveFrameTimerId = 1;
inline constexpr uintptr_t kRideFrameTimerId = 101;
inline constexpr uintptr_t kMenuFrameTimerId = 201;

}  // namespace mv2::core
