#pragma once

#include "platform/window/win32_types.h"

#include <string>

namespace mv2::core {

// The engine-wide values of a start: what the start exports decided, the window
// the engine renders into and what the ride's input handling needs beside the
// render window object. The sport whose keys the settings use and the start's mode
// name live in the registry state (registry_state.h). User-interface thread only.
struct EngineStartState {
    bool uiMode = false;           // the host keeps its window and menus; the engine only renders
    bool equipmentOpened = false;  // the start opened the equipment library; the teardown closes it
    mv2::window::HWND renderWindow = nullptr;
    // Shown while the render window is active in UI mode, hidden while it is not.
    mv2::window::HWND companionWindow = nullptr;
    int uiVideoMode = 0;  // adapter x 100 + mode index, for UI mode
    int deviceType = 0;   // the machine's device type code; 0 no machine
    bool keyboardSpeed = true;
    bool keyboardSteering = true;
    int cursorCount = 0;  // the last show count of the cursor; negative while hidden
    int soundDeviceIndex = -1;
    bool exitCodeCheck = false;   // the exhibit's exit-code check is pending
    std::string typedCode;        // digits typed in the exhibit mode, at most kMaxTypedCode
    std::size_t typedLength = 0;  // digits typed since the last Enter; the next digit starts afresh at 0
    int minimumSleepMs = 1;       // the finest timer period, the frame clock's wait step
    bool shiftHeld = false;
};

inline constexpr std::size_t kMaxTypedCode = 255;

EngineStartState& engineStart();

}  // namespace mv2::core
