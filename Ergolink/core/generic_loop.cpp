/*
 * Runs the polling loop on the polling thread: each pass takes time stamps and external inputs,
 * lets the inline machine's pass body work on the shared GenericLoop state, then sleeps. A code
 * without an inline machine still polls its inputs until bRunning is cleared.
 */
#include "Ergolink/core/generic_loop.h"

#include "Ergolink/core/catalogue.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/external_inputs.h"
#include "Ergolink/core/inline_machine.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"

namespace ergolink {

namespace {

constexpr int kMaxFrameCount = 65000;

bool usesLoopJoystick(int code) {
    return g_ComStuff.bJoystickSteering || code == kJoystickCode || code == kGameBikeCode;
}

}  // namespace

// The time stamps come before the steering because the joystick's button sampling uses
// dwElapsedMs. Without an external heart-rate device heartRate is left untouched, keeping the
// machine's own value.
int beginPass(int& heartRate) {
    mv2::Clock& clock = libraryClock();
    g_ComStuff.dwNow = clock.milliseconds();
    g_ComStuff.dwElapsedMs = g_ComStuff.dwNow - g_ComStuff.dwLastPass;
    g_ComStuff.dwLastPass = g_ComStuff.dwNow;
    const int turn = ReadExternalSteering();
    if (g_ComStuff.nExtHRDevice != 0) heartRate = ReadExternalHR();
    return turn;
}

void runGenericLoop(int code) {
    g_bOKToReadSendBuf = true;
    GenericLoop loop;
    loop.code = code;
    mv2::Clock& clock = libraryClock();
    // Starts the first pass's elapsed time here instead of at the last pass of an earlier session.
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = clock.milliseconds();
    const InlineMachine* machine = findInlineMachine(code);
    if (machine && machine->loopStart) machine->loopStart();

    while (g_ComStuff.bRunning) {
        if (loop.frameCount > kMaxFrameCount) loop.frameCount = 1;
        loop.turn = beginPass(loop.heartRate);
        if (usesLoopJoystick(code)) {
            const LoopJoystickReading joystickPass = readLoopJoystick();
            loop.joystickReadOk = joystickPass.readOk;
            // Replaces the turn from beginPass, even with 0 when the joystick did not answer.
            loop.turn = joystickPass.turn;
        }
        if (machine && machine->pass) machine->pass(loop);
        if (loop.sleep) clock.sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    }

    ERGOLINK_LOG(kCoreUnit, "exit communication loop");
    g_bLoopStopped = true;
}

}  // namespace ergolink
