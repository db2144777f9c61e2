/*
 * Routes open, connection test, start, set load and close to whatever serves the device code in
 * g_ComStuff.nDeviceType. Codes that need no machine port are settled by early returns; otherwise
 * a device module takes precedence over the inline machine table. A module or machine without a
 * given open, test or start operation counts as having succeeded. For an inline machine the test
 * opens the port and leaves it open on success, ready for the start, and HLDXClosePort closes it
 * together with the tracker that the start opened.
 */
#include "Ergolink/core/dispatch.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/catalogue.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/device_module.h"
#include "Ergolink/core/inline_machine.h"
#include "Ergolink/core/inline_serial.h"
#include "Ergolink/core/joystick.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"

#include <cstdio>
#include <cstring>

namespace ergolink {

namespace {

// Only these two answers reject an id; with every other answer the probe accepts it.
bool isJoystickProbeFailure(int answer) { return answer == kJoyNoDriver || answer == kJoyInvalidParam; }

// Finds joystick 0 or else 1; without either, joystick steering is switched
// off rather than failing the open.
void probeJoystick() {
    Joystick& stick = joystick();
    int answer = stick.capabilities(0);
    int id = 0;
    if (isJoystickProbeFailure(answer)) {
        answer = stick.capabilities(1);
        id = 1;
    }
    if (isJoystickProbeFailure(answer)) {
        g_ComStuff.bJoystickSteering = false;
        g_ComStuff.bJoystickInput = false;
        return;
    }
    g_ComStuff.nJoystickId = id;
}

// Poll period and flags of the keyboard, which the joystick shares.
void setKeyboardFlags() {
    g_ComStuff.nPollMs = 50;
    g_ComStuff.bHasHR = true;
    const bool running = g_ComStuff.nSport == 1;
    g_ComStuff.bHasPower = !running;
    g_ComStuff.bHasCadence = !running;
}

// Tries ports 1 to 4 and stops at the first one the tracker service opens. The machine's own port
// is skipped: with nComPort 2 the tries are 1, 3 and 4. If none opens, or the service has no open
// function, bTrackerEnabled is cleared, so the tracker thread sleeps instead of reading and the
// close leaves the tracker alone.
void openTracker() {
    ERGOLINK_LOG(kCoreUnit, "before opening tracker port");
    const TrackerServices& tracker = optionalServices().tracker;
    bool opened = false;
    for (int port = 1; port <= 4 && !opened; ++port) {
        if (port == g_ComStuff.nComPort) continue;
        opened = tracker.open && tracker.open(port);
    }
    if (!opened) g_ComStuff.bTrackerEnabled = false;
    ERGOLINK_LOG(kCoreUnit, "after opening tracker port");
}

void clearCheckBuffers() {
    std::memset(g_BufferSpeed, 0, sizeof g_BufferSpeed);
    std::memset(g_BufferCadence, 0, sizeof g_BufferCadence);
    std::memset(g_BufferSteering, 0, sizeof g_BufferSteering);
    g_nNumBytesRead = 0;
}

// HLDXSetLoad sends nothing for these codes, even when bTakesLoad is set.
bool isNoLoadCode(int code) { return code == kKeyboardCode || code == kJoystickCode || code == kGameBikeCode; }

void closeTrackerIfEnabled() {
    const TrackerServices& tracker = optionalServices().tracker;
    if (g_ComStuff.bTrackerEnabled && tracker.close) tracker.close();
}

}  // namespace

// Each count is zeroed under the same lock as its bytes, so a thread holding that lock can't see a
// cleared buffer with an old count. The send lock is released before the receive lock is taken;
// the two are never held together here.
void clearCaptureBuffers() {
    {
        std::lock_guard<std::mutex> guard(sendCaptureLock());
        std::memset(g_SendBuf, 0, sizeof g_SendBuf);
        g_nNumSendBytes = 0;
    }
    std::lock_guard<std::mutex> guard(receiveCaptureLock());
    std::memset(g_RcvBuf, 0, sizeof g_RcvBuf);
    g_nNumRcvBytes = 0;
}

bool refuseAwaitedModule(int code) {
    const char* family = awaitedModuleFamily(code);
    if (!family) return false;
    char line[160];
    std::snprintf(line, sizeof line, "Device %d (%s) has no module in this build: not started", code, family);
    DebugLog(line, kCoreUnit, __LINE__, true, code);
    std::snprintf(line, sizeof line, "Not supported yet: %s", family);
    SetComMsg(line);
    return true;
}

// The purge needs the handle still open, so it comes first. HLDXClosePort uses the result to
// decide whether a module's own close still has to run.
bool closePortHandle() {
    if (g_ComStuff.hPort == kInvalidHandle) return false;
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
    return true;
}

// The order of the checks decides who opens: the joystick and GameBike codes return before the
// module lookup, and a code reaches the keyboard and serial steps only when it has neither a
// module nor an awaited family.
int HLDXOpenPort() {
    const int code = g_ComStuff.nDeviceType;
    char line[64];
    std::snprintf(line, sizeof line, "Device in use is: %d (sport: %d)", code, g_ComStuff.nSport);
    ERGOLINK_LOG(kCoreUnit, line);
    // replaceThreads takes a false flag for a running loop and would wait for it in the stop
    // handshake. resumeThreads clears the flag when the loop is about to run.
    g_bLoopStopped = true;

    // Set ahead of the early returns, so that HLDXSetLoad finds it set for whichever device was
    // opened here.
    g_ComStuff.bTakesLoad = capsLoad(MovantrisGetEquipCaps(code)) != 0;

    // Any other machine with joystick steering or input on is probed here too and then goes on to
    // its own open below.
    if (g_ComStuff.bJoystickSteering || g_ComStuff.bJoystickInput || code == kJoystickCode || code == kGameBikeCode) {
        probeJoystick();
        if (code == kJoystickCode) {
            setKeyboardFlags();
            return 0;
        }
        if (code == kGameBikeCode) {
            g_ComStuff.nPollMs = 10;
            g_ComStuff.bHasHR = false;
            g_ComStuff.bHasPower = false;
            g_ComStuff.bHasCadence = false;
            g_ComStuff.bButtonEvent = false;
            return 0;
        }
    }

    if (const DeviceModule* module = findModule(code)) return module->open ? module->open() : 0;
    if (refuseAwaitedModule(code)) return kErrorNotSupported;

    if (code == kKeyboardCode) {
        setKeyboardFlags();
        // Replaced before the load, so LoadPeakCalibration never begins with a zero here.
        if (g_ComStuff.nPeakCalibration == 0) g_ComStuff.nPeakCalibration = 1;
        LoadPeakCalibration();
        return 0;
    }

    // Inline serial machines: their serial defaults, then their port.
    DeviceSerialDefaults(code);
    if (UsesPeakCalibration(code)) LoadPeakCalibration();
    return static_cast<int>(OpenInlineSerialPort(code));
}

int HLDXTestConnection() {
    g_nTestRetry = 0;
    const int code = g_ComStuff.nDeviceType;
    // Host-pushed statistics are always connected; their open (which opens
    // nothing) sets the device flags that say what the host measures.
    if (isHostPushedCode(code)) return HLDXOpenPort();
    // A module's test takes the place of the whole sequence below, including the clearing of the
    // capture buffers and the open.
    if (const DeviceModule* module = findModule(code)) return module->test ? module->test(1) : 0;

    clearCaptureBuffers();
    const int opened = HLDXOpenPort();
    if (opened != 0) return opened;
    const InlineMachine* machine = findInlineMachine(code);
    if (!machine || !machine->handshake) return 0;
    const int answer = machine->handshake();
    // The port is still open at this point, so the close also sends the machine's goodbye, if it
    // has one. Without this close a failed test would leave the port held.
    if (answer != 0) HLDXClosePort();
    return answer;
}

// Host-pushed codes return before the buffers and the tracker are touched. For a module the result
// of its start is passed on, and neither bRunning nor bOKToStartCountdown is set here.
int HLDXStart() {
    const int code = g_ComStuff.nDeviceType;
    if (isHostPushedCode(code)) {
        g_ComStuff.bOKToStartCountdown = true;
        g_ComStuff.bRunning = true;
        return 1;
    }
    clearCheckBuffers();
    clearSampleRings();
    g_ComStuff.nSteerOffset = 999;
    if (g_ComStuff.bTrackerEnabled) {
        openTracker();
    } else {
        ERGOLINK_LOG(kCoreUnit, "before opening tracker port (skipping)");
    }

    if (const DeviceModule* module = findModule(code)) {
        // Only this one state is reset; any other no-dialog state is kept for the module's start.
        if (isCsafeCode(code) && g_nNoDialogState == kCsafeUserIdInBasicStart) g_nNoDialogState = kNoDialogIdle;
        return module->start ? module->start() : 1;
    }

    const InlineMachine* machine = findInlineMachine(code);
    const int started = machine && machine->start ? machine->start() : 1;
    // A machine that did not start is neither running nor ready for the countdown.
    if (started == 0) return 0;
    // A machine with loopSetsCountdown begins with the flag false, so the countdown is not
    // released by the start itself.
    g_ComStuff.bOKToStartCountdown = !(machine && machine->loopSetsCountdown);
    // Must be set before the polling thread is resumed: runGenericLoop tests it ahead of its first
    // pass and would end at once.
    g_ComStuff.bRunning = true;
    return started;
}

// The open port is required for modules as well as for inline machines. A module without a setLoad
// ends the call; the inline table is not consulted for it.
void HLDXSetLoad() {
    const int code = g_ComStuff.nDeviceType;
    if (isHostPushedCode(code) || !g_ComStuff.bTakesLoad || g_ComStuff.hPort == kInvalidHandle || isNoLoadCode(code)) {
        return;
    }
    if (const DeviceModule* module = findModule(code)) {
        if (module->setLoad) module->setLoad();
        return;
    }
    const InlineMachine* machine = findInlineMachine(code);
    if (machine && machine->setLoad) machine->setLoad();
}

void HLDXClosePort() {
    const int code = g_ComStuff.nDeviceType;
    if (isHostPushedCode(code) || code == kJoystickCode || code == kGameBikeCode) return;
    if (const DeviceModule* module = findModule(code)) {
        // Nothing leaves both port and tracker alone. Module hands the whole close to the module,
        // and falls back to the shared port close only when it has no close function.
        // PortThenModule always takes the shared close first.
        switch (module->closeKind) {
            case ModuleClose::Nothing: return;
            case ModuleClose::Module:
                if (module->close) {
                    module->close();
                    return;
                }
                break;
            case ModuleClose::PortThenModule: break;
        }
        const bool closed = closePortHandle();
        closeTrackerIfEnabled();
        // The module's close runs only if a port was really closed above; with hPort already
        // invalid it is skipped.
        if (module->closeKind == ModuleClose::PortThenModule && closed && module->close) module->close();
        return;
    }
    const InlineMachine* machine = findInlineMachine(code);
    // A goodbye to a port that is closed already (a refused start closed it)
    // reaches nobody; its waits would only hold up the stop.
    if (machine && machine->goodbye && g_ComStuff.hPort != kInvalidHandle) machine->goodbye();
    closePortHandle();
    closeTrackerIfEnabled();
}

}  // namespace ergolink
