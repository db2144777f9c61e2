#pragma once

// Machines with a small protocol have no module: the dispatchers serve them
// inline and the polling thread runs them in the generic loop, which calls the
// machine's pass body on every pass.

namespace ergolink {

struct GenericLoop;

struct InlineMachine {
    const char* name = "";
    // The test's hand-shake after the port opened; 0 when the machine answered.
    // None: connected once the port opened.
    int (*handshake)() = nullptr;
    // The machine's start commands; non-zero on success. None: success.
    int (*start)() = nullptr;
    // Resets the machine's own loop state when the generic loop begins.
    void (*loopStart)() = nullptr;
    // One pass of the generic loop for this machine. None: the loop frame only.
    void (*pass)(GenericLoop& loop) = nullptr;
    // The machine's load command. None: no load.
    void (*setLoad)() = nullptr;
    // The machine's goodbye before its port closes.
    void (*goodbye)() = nullptr;
    // The loop sets bOKToStartCountdown itself at the machine's ready frame.
    bool loopSetsCountdown = false;
    // Keyboard, joystick and GameBike open no port.
    bool usesPort = true;
};

// The inline machine of a code, or null when none is built in.
const InlineMachine* findInlineMachine(int code);

}  // namespace ergolink
