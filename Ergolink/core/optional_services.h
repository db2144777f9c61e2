#pragma once

// Services of device modules that the spine calls from its own steps: the
// external steering and heart-rate devices, the heart-beat analysis, the ANT
// radio, the skate's keys, the orientation tracker and the 16-to-1 hub. A
// module that is built in fills its entry in optional_services.cpp; an empty
// entry means the module is not part of this build, and the spine takes the
// step's failure path (the device does not open, the hub is not there).

#include <cstdint>

namespace ergolink {

struct HeartRateAnalysisServices {
    bool (*openSuunto)() = nullptr;     // true when the Suunto monitor opened
    void (*closeSuunto)() = nullptr;    // also resets the analysis
    void (*start)() = nullptr;          // starts the beat-interval analysis
    void (*restart)() = nullptr;        // a new ride
    int (*update)(int beat) = nullptr;  // one update step; returns the heart rate
};

struct AntServices {
    int (*test)(int arg) = nullptr;  // 0 connected
    int (*start)() = nullptr;        // non-zero on success
    void (*close)() = nullptr;
    int (*lastHeartRate)() = nullptr;
    int (*clearHardwareId)(int channel) = nullptr;
    int (*getHardwareId)(int channel, int* deviceNumber) = nullptr;
    int (*setHardwareId)(int channel, int deviceNumber) = nullptr;
};

struct TacxHandlebarServices {
    int (*test)(int arg) = nullptr;  // 0 when the handlebar opened
    void (*writeCommand)(int command, int value, int flag) = nullptr;
    int (*readSteering)() = nullptr;
    void (*close)() = nullptr;  // closes hExtSteering
};

struct HidSteeringServices {
    bool (*open)() = nullptr;  // true when the steering box opened
    int (*readSteering)(int arg) = nullptr;
    void (*close)() = nullptr;
};

struct SkateServices {
    void (*keyEvent)(int key, int down) = nullptr;
};

struct TrackerServices {
    bool (*open)(int comPort) = nullptr;
    void (*readAngles)(int angles[3]) = nullptr;
    void (*close)() = nullptr;
};

// The 16-to-1 hub module (device type 51).
struct HubServices {
    bool (*readConfig)(void* buffer) = nullptr;
    bool (*writeConfig)(uint8_t usUnits, int network, uint8_t pounds) = nullptr;
    int (*addBikeAscii)(const char* id1, const char* id2, const char* id3) = nullptr;
    int (*addBikeHex)(uint8_t b1, uint8_t b2, uint8_t b3) = nullptr;
    int (*removeBike)(int slot) = nullptr;
    int (*setBikeEnabled)(int slot, uint8_t enabled) = nullptr;
    int (*getBikeEnabled)(int slot) = nullptr;
    int (*start)() = nullptr;
    bool (*startPolling)() = nullptr;
    int (*stop)() = nullptr;
};

// The CSAFE machines' state, which the session's start reports (1 = the
// machine waits for its user ID).
struct CsafeServices {
    int (*machineState)() = nullptr;
    int (*startBasic)() = nullptr;  // non-zero on success
    int (*startFull)() = nullptr;   // non-zero on success
};

// Console flows without dialogs: the course selection at the machine's
// console and the Powerjog and Nurytec console connect.
struct ConsoleServices {
    void (*resetConsolePhase)() = nullptr;
    int (*courseSelectNoDialog)() = nullptr;  // 99 = continue later
    int (*nurytecTest)(int arg) = nullptr;
    int (*powerjogTest)(int arg) = nullptr;
};

class ConsoleForm;

// The library's own dialogs, shown only while bShowDialogs is set. runForm and
// messageBox come from the dialog module (Ergolink/core/dialog_module.h); the
// forms are the library's (Ergolink/console/).
struct DialogServices {
    int (*courseSelectForm)() = nullptr;  // modal; 2 = cancelled
    int (*csafeUserIdForm)() = nullptr;   // modal; 1 = OK, 2 = cancelled
    void (*messageBox)(void* owner, const char* text, const char* caption) = nullptr;
    // Shows a form modally; its result, or -1 when it cannot be shown.
    int (*runForm)(ConsoleForm& form, void* owner) = nullptr;
};

struct OptionalServices {
    CsafeServices csafe;
    ConsoleServices console;
    DialogServices dialogs;
    HeartRateAnalysisServices heartRate;
    AntServices ant;
    TacxHandlebarServices tacxHandlebar;
    HidSteeringServices hidSteering;
    SkateServices skate;
    TrackerServices tracker;
    HubServices hub;
};

OptionalServices& optionalServices();

}  // namespace ergolink
