// One equipment session per ride: initialise, configure, connect and start,
// stop, shut down; and the continuation of a connect that waits at the
// machine's console without dialogs.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/catalogue.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/device_module.h"
#include "Ergolink/core/dialog_module.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/equip_threads.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/port_helpers.h"

#include <string>

namespace ergolink {

SharedValue<int> g_nNoDialogState{kNoDialogIdle};

namespace {

// Why the current start failed, when a module said so (host's thread only).
std::string g_connectFailure;

// A start that waits for the console: the continuation starts the machine
// once the console wait is over.
bool g_startPending = false;

constexpr int kVersion = 20010;

bool isAxiomCode(int code) { return code == 3 || code == 31 || code == 34; }

bool takesConsoleCourseSelection(int code) { return isAxiomCode(code) || code == 29 || code == 30 || code == 41; }

// The Axiom trainers connect from the console flow instead, while it is on.
bool connectsFromConsole(int code) { return isAxiomCode(code) && g_ComStuff.nConsoleCourseSelect != 0; }

// The course selection at the machine's console before a connect. Returns the
// selection result (0 = go on with the connect) or -1 when the selection
// waits at the console: MovantrisComStart then returns 99 and the
// continuation goes on with it.
int selectCourseAtConsole(int code) {
    const OptionalServices& services = optionalServices();
    int selection;
    if (g_ComStuff.bShowDialogs) {
        selection = services.dialogs.courseSelectForm ? services.dialogs.courseSelectForm() : 2;
    } else {
        if (services.console.resetConsolePhase) services.console.resetConsolePhase();
        selection = services.console.courseSelectNoDialog ? services.console.courseSelectNoDialog() : 2;
        if (selection == ERGOLINK_CONSOLE_WAIT) {
            // The continuation goes on with this selection; connecting afresh
            // would look for the machine again and never reach the choice.
            g_nNoDialogState = kCourseSelectPending;
            return -1;
        }
        g_nNoDialogState = kNoDialogIdle;
    }
    if (selection == 1) selection = 0;
    if (!(isAxiomCode(code) && selection == 0)) replaceThreads();
    g_ComStuff.bCourseLoaded = false;
    return selection;
}

int testConnection(int code) {
    const int tested = HLDXTestConnection();
    if (tested == 0) {
        ERGOLINK_LOG(kExportsUnit, "HLDXTestConnection() success");
        return ERGOLINK_CONNECTED;
    }
    ERGOLINK_LOG(kExportsUnit, "HLDXTestConnection() failed!");
    // A CSAFE machine whose user ID is still pending is tested again by the
    // start; every other failure is no connection.
    if (isCsafeUserIdCode(code) && tested == ERGOLINK_USER_ID_PENDING) return ERGOLINK_USER_ID_PENDING;
    return ERGOLINK_NO_CONNECTION;
}

// Starts the machine with its polling thread still suspended: the caller resumes
// it (resumeThreads) once the devices beside the machine are open.
int startMachine(int code) {
    createThreads();
    if (HLDXStart() != 0) {
        ERGOLINK_LOG(kExportsUnit, "HLDXStart() success");
        return ERGOLINK_CONNECTED;
    }
    ERGOLINK_LOG(kExportsUnit, "HLDXStart() failed!");
    if (isCsafeUserIdCode(code)) {
        const CsafeServices& csafe = optionalServices().csafe;
        if (csafe.machineState && csafe.machineState() == 1) return ERGOLINK_AWAITING_USER_ID;
    }
    return ERGOLINK_NO_CONNECTION;
}

void reportNoConnection(int code) {
    if (code == 29 || code == 30 || code == 32 || code == 41) return;
    const char* text = code == 107 ? "Could not connect to the Powerjog using these settings"
                                   : "Could not connect using these settings";
    if (!g_connectFailure.empty()) text = g_connectFailure.c_str();
    const DialogServices& dialogs = optionalServices().dialogs;
    if (g_ComStuff.bShowDialogs && dialogs.messageBox) {
        dialogs.messageBox(g_ComStuff.hParentWnd, text, "COM Error");
    } else {
        SetComMsg(text);
    }
}

// The devices beside the machine; one that does not open is switched off and the
// ride goes on without it. The steering device opens before the polling thread
// runs: the thread's passes read it, and one that found it not yet open would
// open it a second time beside this.
void openExternalSteering(int code) {
    const OptionalServices& services = optionalServices();
    g_ComStuff.hExtSteering = kInvalidHandle;
    if (g_ComStuff.nExtSteeringDevice == 2 && code != 29 && code != 30 && code != 41) {
        const TacxHandlebarServices& handlebar = services.tacxHandlebar;
        if (handlebar.test && handlebar.test(1) == 0) {
            if (handlebar.writeCommand) handlebar.writeCommand(6, 0, 1);
        } else {
            g_ComStuff.nExtSteeringDevice = 0;
            g_ComStuff.bSteering = false;
        }
    }
    // The USB HID steering box answers straight ahead until (unless) it opens.
    if (g_ComStuff.nExtSteeringDevice == 3 && services.hidSteering.open) services.hidSteering.open();
}

void openExternalHeartRate() {
    const OptionalServices& services = optionalServices();
    g_ComStuff.hExtHR = kInvalidHandle;
    const HeartRateAnalysisServices& heartRate = services.heartRate;
    if (g_ComStuff.nExtHRDevice == 1) {
        if (heartRate.openSuunto && heartRate.openSuunto()) {
            if (heartRate.start) heartRate.start();
        } else {
            g_ComStuff.nExtHRDevice = 0;
        }
    } else if (g_ComStuff.nExtHRDevice == 2) {
        const AntServices& ant = services.ant;
        if (ant.test && ant.test(1) == 0) {
            if (ant.start) ant.start();
            if (heartRate.start) heartRate.start();
        } else {
            g_ComStuff.nExtHRDevice = 0;
        }
    }
}

void closeExternalDevices() {
    const OptionalServices& services = optionalServices();
    if (g_ComStuff.nExtSteeringDevice == 3 && g_ComStuff.hExtSteering != kInvalidHandle) {
        if (services.hidSteering.close) services.hidSteering.close();
    } else if (g_ComStuff.nExtSteeringDevice == 2 && g_ComStuff.hExtSteering != kInvalidHandle) {
        if (services.tacxHandlebar.close) {
            services.tacxHandlebar.close();
        } else {
            CloseComPort(g_ComStuff.hExtSteering);
        }
    }
    if (g_ComStuff.nExtHRDevice == 1 && g_ComStuff.hExtHR != kInvalidHandle) {
        if (services.heartRate.closeSuunto) services.heartRate.closeSuunto();
    } else if (g_ComStuff.nExtHRDevice == 2) {
        if (services.heartRate.closeSuunto) services.heartRate.closeSuunto();
        if (services.ant.close) services.ant.close();
    }
}

// A start step of a CSAFE machine at its console: -1 when it failed, 99 while
// the console still has a step left, else 0.
int runCsafeStartStep(int (*step)()) {
    g_ComStuff.bRunning = false;
    if (!step || step() == 0) return ERGOLINK_CONTINUE_FAILED;
    return g_nNoDialogState > 900 ? ERGOLINK_CONSOLE_WAIT : ERGOLINK_CONNECTED;
}

int continueCsafeUserIdAfterTest(int code) {
    // The start left the polling loop running on this port; it ends before the
    // test talks to the machine, or both would read each other's replies.
    if (!g_bLoopStopped) {
        stopHandshake();
    } else {
        g_ComStuff.bRunning = false;
    }
    const DeviceModule* module = findModule(code);
    const int tested = module && module->test ? module->test(1) : ERGOLINK_NO_CONNECTION;
    if (tested != 0) return tested;
    if (g_nNoDialogState == kNoDialogIdle) {
        if (isCsafeUserIdCode(code) || code == 102) {
            g_nNoDialogState = kCsafeFullStartAgain;
        } else if (code == 11) {
            g_nNoDialogState = kNoDialogIdle;
            const CsafeServices& csafe = optionalServices().csafe;
            if (csafe.startBasic) csafe.startBasic();
        }
    }
    return ERGOLINK_CONSOLE_WAIT;
}

// A console wait that the continuation goes on with: the machine is not
// started meanwhile, so no polling loop talks to the console beside it.
bool waitsAtConsole() { return g_nNoDialogState == kConsoleConnectPending || g_nNoDialogState == kCourseSelectPending; }

// `started`: the machine was started here, with its polling thread running.
int continueConsoleConnect(int code, bool& started) {
    const ConsoleServices& console = optionalServices().console;
    if (code == 115) {
        int result = console.nurytecTest ? console.nurytecTest(0) : ERGOLINK_NO_CONNECTION;
        if (g_nNoDialogState == kCourseSelectFullConnect) {
            result = MovantrisComStart(false, true);
            g_nNoDialogState = kNoDialogIdle;
            started = result == ERGOLINK_CONNECTED;
        }
        return result;
    }
    return console.powerjogTest ? console.powerjogTest(0) : ERGOLINK_NO_CONNECTION;
}

int continueCourseSelection() {
    const ConsoleServices& console = optionalServices().console;
    const int selection = console.courseSelectNoDialog ? console.courseSelectNoDialog() : 2;
    if (selection == ERGOLINK_CONSOLE_WAIT) return ERGOLINK_CONSOLE_WAIT;
    g_nNoDialogState = kNoDialogIdle;
    return selection == 1 ? ERGOLINK_CONNECTED : ERGOLINK_CONTINUE_FAILED;
}

}  // namespace

void noteConnectFailure(const char* reason) { g_connectFailure = reason ? reason : ""; }

}  // namespace ergolink

using namespace ergolink;

int GetVersionInfo() { return kVersion; }

void InitErgolink(void* ownerWindow, const char* logFolder) {
    // A session the host did not stop would have its record zeroed under the
    // running loop, and the port it holds open forgotten (a hub whose loop had
    // ended still holds its port, and no later open would get it): end it
    // properly first.
    if (threadsExist() || g_ComStuff.hPort != kInvalidHandle) MovantrisComStop();

    g_bLoopStopped = true;
    setLogFolder(logFolder);
    g_nNoDialogState = kNoDialogIdle;
    pCSSend = &sendCaptureLock();
    pCSRcv = &receiveCaptureLock();
    pCSComStuff = &comMsgLock();
    ERGOLINK_LOG(kExportsUnit, "before InitComStuff()");
    InitComStuff();
    g_ComStuff.hParentWnd = ownerWindow;
    g_nLastGradeWritten = 0;
    g_bDebugTurn = false;
    g_nBaud = 0;
    g_nParity = 0;
    g_nDataBits = 0;
    g_nStopBits = 0;
    g_bCheckSpeed = true;
    g_bCheckCadence = true;
    g_bCheckSteering = true;
    g_nNumBytesRead = 0;
    createThreads();
    g_ComStuff.nFixedWatts = 0;
    g_ComStuff.bUsePowerModel = true;
    g_ComStuff.bShowDialogs = loadDialogModule();
    ERGOLINK_LOG(kExportsUnit, "after creating threads (suspended)");
    SetComMsg("Waiting for a response from the exercise equipment...");
}

int MovantrisComStart(bool test, bool start) {
    const int code = g_ComStuff.nDeviceType;
    g_bLoopStopped = true;
    g_ComStuff.bButtonToggle = false;
    g_connectFailure.clear();
    // Neither tested nor started: any port that opens would pass for the machine.
    if (refuseAwaitedModule(code)) return ERGOLINK_NO_CONNECTION;

    g_startPending = false;
    if (g_nNoDialogState == kNoDialogIdle) {
        const ConsoleServices& console = optionalServices().console;
        if (console.resetConsolePhase) console.resetConsolePhase();
    }

    if (g_ComStuff.nConsoleCourseSelect == 1 && takesConsoleCourseSelection(code)) {
        const int selection = selectCourseAtConsole(code);
        if (selection == -1) return ERGOLINK_CONSOLE_WAIT;
        if (selection != 0) return selection;
    }

    int result = ERGOLINK_CONNECTED;
    if (test && !connectsFromConsole(code)) result = testConnection(code);
    // Connected, but the rider still has a step to do at the console: the
    // host is told to continue, and the machine starts once the step is done.
    if (result == ERGOLINK_CONNECTED && waitsAtConsole()) {
        g_startPending = start;
        g_ComStuff.nButtonTimer = 0;
        return ERGOLINK_CONSOLE_WAIT;
    }
    bool started = false;
    if (start && (result == ERGOLINK_CONNECTED || result == ERGOLINK_USER_ID_PENDING) && !connectsFromConsole(code)) {
        result = startMachine(code);
        started = result == ERGOLINK_CONNECTED;
    }
    if (result == ERGOLINK_NO_CONNECTION) reportNoConnection(code);
    const bool openExternals = result == ERGOLINK_CONNECTED && test;
    if (openExternals) openExternalSteering(code);
    if (started) resumeThreads();
    if (openExternals) openExternalHeartRate();
    g_ComStuff.nButtonTimer = 0;
    return result;
}

void MovantrisComRestart() {
    const HeartRateAnalysisServices& heartRate = optionalServices().heartRate;
    if (g_ComStuff.bFirstbeat && heartRate.restart) heartRate.restart();
}

void MovantrisComStop() {
    const bool stopped = stopHandshake();
    closeExternalDevices();
    HLDXClosePort();
    pCSSend = nullptr;
    pCSRcv = nullptr;
    pCSComStuff = nullptr;
    freeThreads(stopped);
}

bool MovantrisGetEquipOKToStartCountdown() { return g_ComStuff.bOKToStartCountdown; }

void ShutdownErgolink() {
    // A host that shuts down without stopping would leave the polling thread
    // running inside a library that is about to go away.
    if (g_ComStuff.bShowDialogs || threadsExist()) MovantrisComStop();
    ERGOLINK_LOG(kExportsUnit, "Exiting ShutdownErgolink()");
    closeDebugLog();
}

int NoDialogsContinueConnecting() {
    const int code = g_ComStuff.nDeviceType;
    const CsafeServices& csafe = optionalServices().csafe;
    int result;
    bool started = false;
    switch (g_nNoDialogState) {
        case kNoDialogIdle: return ERGOLINK_CONNECTED;
        case kCsafeUserIdAfterTest: result = continueCsafeUserIdAfterTest(code); break;
        case kCsafeUserIdInBasicStart: result = runCsafeStartStep(csafe.startBasic); break;
        case kConsoleConnectPending: result = continueConsoleConnect(code, started); break;
        case kCourseSelectFullConnect: result = MovantrisComStart(true, true); break;
        case kCourseSelectPending: result = continueCourseSelection(); break;
        case kCsafeFullStartAgain:
        case kCsafeFullStartAgainLater: result = runCsafeStartStep(csafe.startFull); break;
        default: result = ERGOLINK_CONNECTED; break;
    }
    if (g_nNoDialogState > 900) return ERGOLINK_CONSOLE_WAIT;
    if (result != ERGOLINK_CONNECTED) {
        g_startPending = false;
        return result;
    }
    // The start just ran with its own polling thread; replacing that thread
    // would end the loop, and the treadmill's belt with it, right after the start.
    if (started) return ERGOLINK_CONNECTED;
    if (g_startPending) {
        g_startPending = false;
        createThreads();
        if (HLDXStart() == 0) {
            ERGOLINK_LOG(kExportsUnit, "HLDXStart() failed!");
            reportNoConnection(code);
            return ERGOLINK_NO_CONNECTION;
        }
        ERGOLINK_LOG(kExportsUnit, "HLDXStart() success");
        openExternalSteering(code);
        openExternalHeartRate();
    }

    // Connected at the console: run the machine's loop in a fresh polling thread.
    bool stopped = true;
    if (!g_bLoopStopped) stopped = stopHandshake();
    freeThreads(stopped);
    createThreads();
    g_ComStuff.bRunning = true;
    resumeThreads();
    return ERGOLINK_CONNECTED;
}
