#pragma once

#include <array>
#include <cstdint>

class CMovantrisForm;
class MV2Game;
struct _GameStruct;
struct _GlobalDataStruct;
struct _EquipmentStruct;
struct _CourseDataStruct;

namespace mv2::core {

// What one ride frame works on: the render window's tick state, the engine object and
// its records, the frame's single clock reading and what the frame's steps hand on to
// later steps. The records a start may lack are null.
struct RideTick {
    CMovantrisForm& form;
    MV2Game& engine;
    _GameStruct& game;
    _GlobalDataStruct* global = nullptr;
    _EquipmentStruct* equipment = nullptr;
    _CourseDataStruct* course = nullptr;
    uint64_t now = 0;            // engine ms, read once per frame
    bool newData = false;        // the machine sent fresh data this frame (for the frame clock)
    bool grabbedBody = false;    // the mouse holds a crashed rider's body
    bool chaseFollowed = false;  // a rider was followed by the chase camera this frame
    float baseSpeed = 0;         // speedInput as the rider updates found it

    bool Kardosa() const;
    bool Spectator() const;
    bool MachineConnected() const;
    bool NoMachine() const;  // no machine was found: the keys give the speed
    int CharStyle() const;
    // The exhibit's visitor time-out screen is up.
    bool ExhibitTimeOutScreen() const;
    // The user has a slot and its bike lies crashed.
    bool OwnBikeCrashed() const;
};

// Engine-wide values of the frame tick beside the render window's.
struct RideTickGlobals {
    int calibrationStep = 0;             // 0 idle, 1..3 the next steering extreme to record
    std::array<int32_t, 7> firstBeat{};  // the training-effect record of the heart-beat analysis
    uint64_t lastDeferredStartTry = 0;   // engine ms of the last retried machine start
    // Walls ahead stop free-steering riders; the X key toggles it and the heads-up
    // display shows it.
    bool ForwardCollisionsEnabled = true;
};
RideTickGlobals& rideTickGlobals();

// Codes of the machine's buttons.
inline constexpr int kButtonEnd = 0x01;
inline constexpr int kButtonHold = 0x02;
inline constexpr int kButtonLookBack = 0x04;
inline constexpr int kButtonPointOfView = 0x08;
inline constexpr int kButtonHudLayout = 0x10;
inline constexpr int kButtonGearDown = 0x20;
inline constexpr int kButtonGearUp = 0x40;
inline constexpr int kButtonCalibrate = 0xFF;

// Character styles the tick treats apart.
inline constexpr int kCharStyleSkating = 102;
inline constexpr int kCharStylePedalCar = 301;

// ---- reading the machine (ride_machine.cpp) ----
// A machine that waits for its user (status 100) is asked to start again, at most
// once a second.
void RetryDeferredMachineStart(RideTick& tick);
// Every 250 ms: keyboard speed to the library, heart rate, cadence, power, gears,
// the heart-beat analysis and the ride averages.
void ReadMachineStatistics(RideTick& tick);
// The turn by machine, joystick or keys, every 5 or 6 ms.
void UpdateSteeringTurn(RideTick& tick);
// Every 50 ms: the machine's speed or the speed keys; sets the frame's new-data flag.
void ReadMachineSpeed(RideTick& tick);
// The skating style coasts down to its target.
void CoastSkatingSpeed(RideTick& tick);
// Every 500 ms: a pressed machine button (ride_flow.cpp has their effects).
void ReadMachineButtons(RideTick& tick);
// Finds a joystick (0, then 1) once; false when there is none.
bool FindJoystick(CMovantrisForm& form);

// ---- the ride's flow (ride_flow.cpp) ----
// Before the frame: the network start and restart, the countdown's permission and start.
void RunRideStart(RideTick& tick);
// What a machine button does.
void HandleMachineButton(RideTick& tick, int code);
// The look-back request (and the hold it ends).
void ServeLookBack(RideTick& tick);
// The race restart and the pause of the riders.
void RestartAndPauseRiders(RideTick& tick);
// The animation requests of the user's rider and the debug step.
void ServeAnimationRequests(RideTick& tick);
// After the frame: a rider who stood still too long goes back to the start.
void CheckInactivity(RideTick& tick);
// The frame's pacing by the locked frame rate, with the exhibit card test.
void PaceFrame(RideTick& tick);
// A typed exhibit code equal to the exit code ends the ride.
void CheckExhibitExitCode(RideTick& tick);

// ---- the riders (ride_riders.cpp) ----
// Every rider's update, the motorcycles, the physics and the places.
void UpdateRiders(RideTick& tick);

}  // namespace mv2::core
