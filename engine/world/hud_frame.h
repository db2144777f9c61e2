#pragma once

#include "platform/scene/vector.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class EI2D;
class EIOverlay;

// One rider as the heads-up display and the rider panels see it in a frame. The
// engine copies these from its rider (and, for network riders, from the player
// table) once a frame; distances are feet, speeds mph.
struct EIHudRider {
    int32_t controlMode = 0;   // 0 the own local rider, 5 a network rider
    std::string name;          // drawn as text, whatever it holds
    mv2::scene::V3d position;  // the vehicle's position (rider tags)
    float speed = 0;
    float courseDistance = 0;   // along the spline, start offset included
    float sessionDistance = 0;  // ridden since the start
    float lapDistance = 0, totalDistance = 0;
    float finishTime = 0;  // seconds of race time; 0 while riding
    float finishDistance = 0;
    float gap = 0;  // to the own rider, positive ahead
    int32_t lap = 1;
    bool onWarmup = false, onRepeat = false;
    bool drafting = false;
    float draftFactor = 0;
    float nearestBikeDistance = 2149;
    std::string animStateName;
    // A network rider's copy: its latency and the age of its newest state (ms), how
    // far the copy was corrected, and the flag its debug line marks with a "+".
    int64_t latency = 0;
    int32_t updateAge = 0;
    float offsetDistance = 0;
    bool netToggle = false;
    // Its player entry: late with its live states (the row blinks), the host machine's
    // rider (IsHostPlayerSlot), and the short name of its machine (GetDeviceShortName
    // for the ride's sport and the equipment type the entry reports).
    bool late = false;
    bool hostMachine = false;
    std::string deviceShortName;
};

struct EIHudFrame;

// The exhibit screens' parts of the display, drawn by the exhibit mode's own code in
// the display's order, from the display's speed (its display unit) and the own
// rider's ride distance (ft).
class EIExhibitSteps {
public:
    virtual ~EIExhibitSteps() = default;
    // The screens advance and draw (before the 2D states are set).
    virtual void AdvanceAndDrawScreens(EI2D& layer, const EIHudFrame& frame, float speed, float distance) = 0;
    // The text lines over the screens.
    virtual void DrawTextLines(EI2D& layer, const EIHudFrame& frame, float speed) = 0;
    // The companion video fades and draws (after the transform is popped).
    virtual void DrawVideo(EI2D& layer, const EIHudFrame& frame) = 0;
};

// What one frame of the heads-up display, the rider list, the profile markers and
// the rider tags read of the engine beyond its settings records. The engine fills it
// once a frame; the settings records, the places and the equipment status are read
// from the engine object itself.
struct EIHudFrame {
    static constexpr int kSlots = 32;

    // The frame timer's values; the display draws nothing without a frame timer.
    struct Timer {
        float raceTime = 0;  // the ride's elapsed seconds
        float frameDelta = 0;
        float framesPerSecond = 0;
        bool newData = false;  // the flag the frame tick last gave the timer (a "+" before the time)
    };
    std::optional<Timer> timer;
    uint64_t clockMs = 0;  // the millisecond clock the frame timer reads (row blinking)

    // The riders by slot (an empty entry: no rider in that slot). `ridersExist` says
    // whether the engine has its rider array at all.
    bool ridersExist = false;
    std::array<std::optional<EIHudRider>, kSlots> riders;

    // The multiplayer manager: whether one exists, and its race's countdown.
    bool multiplayer = false;
    bool raceInPreStart = false;
    float secondsToStart = 0;

    // The machine: the identifier the equipment library reported at the start, and
    // what that machine (identifier 39) reports of the rider.
    int32_t equipmentId = 0;
    int32_t powerRatio = 0, pedalingEfficiency = 0, userPosition = 0;
    int32_t calibrationStep = 0;  // steering calibration: 0 none, 1 left, 2 centre, 3 right
    bool machinePaused = false;

    // The ride's switches that live outside the settings records.
    bool followSpline = false;
    bool forwardCollisions = true;
    int32_t riderView = 0;  // the rider-view setting; 0 hides the nearest-rider line

    // The trigger manager and its current goal message. The display takes the message's
    // start from the clock when it is 0 (writing it back through the pointer).
    bool triggerManager = false;
    std::string goalText;
    bool holdMessage = false;
    float* messageStart = nullptr;
    float messageDuration = 0;

    const EIOverlay* circleLogo = nullptr;  // the corner logo that frames the course clock
    EIExhibitSteps* exhibit = nullptr;

    // The debug display: the course world's named counters and its debug camera.
    struct Counter {
        std::string name;
        int32_t first = 0, second = 0;
    };
    std::vector<Counter> counters;  // at most 50 are shown
    mv2::scene::V3d debugCameraPosition;

    // The rider of a slot (the own rider with the game record's own slot), or null.
    const EIHudRider* Rider(int slot) const {
        if (slot < 0 || slot >= kSlots || !riders[static_cast<std::size_t>(slot)]) return nullptr;
        return &*riders[static_cast<std::size_t>(slot)];
    }
    // A network race still counting down with more than 4 s to go.
    bool CountingDown() const { return multiplayer && raceInPreStart && secondsToStart > 4; }
};
