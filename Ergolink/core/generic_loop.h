#pragma once

// The polling loop of every machine without a module loop. One pass: the
// common pass start (time stamps, external steering and heart rate), the
// joystick steering where it applies, the machine's pass body, then a sleep
// of nPollMs while the sleep flag is set.

#include <cstdint>

namespace ergolink {

// The loop's state, handed to the machines' pass bodies.
struct GenericLoop {
    int code = 0;
    bool sendTurn = true;  // the next machine pass sends; alternates with receives
    bool sleep = true;     // sleep nPollMs at the end of the pass
    // The pass's inputs.
    int turn = 0;
    bool joystickReadOk = false;
    // The last machine values.
    float speed = 0.0f;
    int cadence = 0;
    int heartRate = 0;
    int watts = 0;
    int gear = 0;
    int load = 0;
    // Bytes received and not yet used.
    uint8_t rx[50] = {};
    int rxCount = 0;
    // Valid frames or answers received; restarts at 1 past 65000 (never 0).
    int frameCount = 0;
    uint32_t lastSendMs = 0;
    int rotation = 0;
    float speedWindow[5] = {};
    int speedWindowCount = 0;
    // Computrainer: the machine has sent its ready frame; its button window is open.
    bool machineReady = false;
    bool buttonWindowOpen = true;
    // Passes counted toward the keyboard's heart-rate steps.
    uint32_t heartRatePasses = 0;
    // The GameBike's rest position, recorded until a course loads.
    uint32_t restY = 0;
    int restTurn = 0;
};

// Runs passes while bRunning is set; logs "exit communication loop" and sets
// the loop-stopped flag when it ends.
void runGenericLoop(int code);

// The common pass start of every loop: dwNow, dwElapsedMs and dwLastPass from
// the library clock, and the external steering. Returns the pass's turn and,
// when an external heart-rate device is set, stores its rate in `heartRate`.
int beginPass(int& heartRate);

}  // namespace ergolink
