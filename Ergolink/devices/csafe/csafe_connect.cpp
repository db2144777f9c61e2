// CSAFE open, test, starts, grade and close.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/devices/csafe/csafe_module.h"

namespace ergolink {

using namespace csafe;

namespace {

bool isCatalogueCsafe(int code) { return isCsafeCode(code); }

bool isDriveModeCode(int code) { return isCsafeUserIdCode(code) || code == 102; }

// The answers a machine uploads on every poll, by code.
Bytes uploadList(int code) {
    switch (code) {
        case 8: return {kGetSpeed, kGetCadence, kGetHeartRate, kGetPower, kGetProgram};
        case 111: return {kGetSpeed, kGetCadence, kGetHeartRate, kGetProgram};
        case 50: return {kGetSpeed, kGetHeartRate, kGetPower};
        case 102:
        case 121:
        case 122:
        case 309: return {kGetSpeed, kGetHeartRate};
        default: return {};
    }
}

Bytes uploadListFrame(const Bytes& list) {
    Bytes contents{kSetUploadList, static_cast<uint8_t>(list.size())};
    contents.insert(contents.end(), list.begin(), list.end());
    return buildFrame(contents);
}

// Consoles take the session's user data as age 35 and gender 0, whatever the
// rider's own; the rider's data is not part of this frame.
constexpr uint8_t kUserInfoAge = 35;
constexpr uint8_t kUserInfoGender = 0;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

// Go Finished, reset and get user information, each reply drained.
void clearMachine() {
    for (uint8_t command : {kGoFinished, kReset, kGetUserInfo}) {
        csafeSend(shortCommand(command));
        sleepMs(100);
        DrainPort();
    }
}

void sendMakerPreamble(int code) {
    if (code == 50 || code == 122) csafeSendAndSkipReply(longCommand(kSetGear, {10}), 30);
    // 20 % (0x0014), low byte first like every multi-byte CSAFE value.
    if (code == 309) csafeSendAndSkipReply(longCommand(kSetGrade, {0x14, 0x00, 0x4A}), 30);
}

// Program, workout time and rider data for the session, once the machine is Idle.
void sendSessionSetUp() {
    csafeSend(shortCommand(kGetUserId));
    sleepMs(500);
    DrainPort();
    csafeSendAndSkipReply(longCommand(kSetProgram, {1, 1}), 0);
    csafeSendAndSkipReply(longCommand(kSetWorkoutTime, {1, 39, 0}), 0);
    const int weight = g_ComStuff.nWeightLb;
    csafeSendAndSkipReply(
        longCommand(kSetUserInfo, {static_cast<uint8_t>(weight & 0xFF), static_cast<uint8_t>((weight >> 8) & 0xFF),
                                   0x07, kUserInfoAge, kUserInfoGender}),
        0);
}

// The machine's set-up before the user-ID wait; returns the state it ends in.
int setUpMachine(int code) {
    clearMachine();
    sendMakerPreamble(code);
    const Bytes list = uploadList(code);
    if (!list.empty()) csafeSendAndSkipReply(uploadListFrame(list), 0);
    int state = CSAFEGetStatus();
    if (state == kReady) {
        state = CSAFEGotoState(2);
        if (state == kIdle) {
            sendSessionSetUp();
            if (g_nNoDialogState == kCsafeFullStartAgain) g_nNoDialogState = kCsafeFullStartAgainLater;
        }
    }
    return state;
}

int userIdForm() {
    const DialogServices& dialogs = optionalServices().dialogs;
    return dialogs.csafeUserIdForm ? dialogs.csafeUserIdForm() : 2;
}

// The user-ID wait of the full start. Returns the state to continue from, or
// nullopt when the start returns at once with `finished`.
std::optional<int> waitForUserId(bool& finished) {
    if (g_nNoDialogState != kCsafeFullStartAgain && g_nNoDialogState != kCsafeFullStartAgainLater) {
        g_nCsafeState = kIdle;
    } else {
        if (CSAFEGetStatus() != kIdle) CSAFEGotoState(2);
        g_nCsafeState = kIdle;
    }
    if (g_nCsafeRestart > 0 && g_ComStuff.bShowDialogs) {
        if (CSAFEGetStatus() != kHaveId) {
            finished = true;
            return std::nullopt;
        }
        return kHaveId;
    }
    int result;
    if (g_ComStuff.bShowDialogs) {
        result = userIdForm();
    } else {
        result = CSAFEEnterUserID();
        if (result == 99) {
            g_nNoDialogState = kCsafeFullStartAgainLater;
            finished = true;
            return std::nullopt;
        }
        // The wait is over once the console has the ID, and also when the
        // machine went InUse from Idle: a state left at 922 would have the
        // continuation re-run the start against a machine already exercising.
        if (result == 1 && (g_nCsafeState == kHaveId || g_nCsafeState == kInUse)) g_nNoDialogState = kNoDialogIdle;
        if (result == 1 && g_nCsafeState == kReady) {
            g_nNoDialogState = kCsafeUserIdAfterTest;
            finished = true;
            return std::nullopt;
        }
    }
    if (result == 2) {
        g_nCsafeState = kReady;
        finished = false;
        return std::nullopt;
    }
    return g_nCsafeState;
}

}  // namespace

void beginCsafeOpen(const char* unit) {
    LogDeviceInUse(unit);
    g_nCsafeState = 0;
    g_nCsafeRestart = 0;
}

void useCsafeSerialDefaults() {
    if (g_nBaud != 0) return;
    g_ComStuff.nPollMs = 100;
    g_nBaud = 9600;
    g_nParity = 0;
    g_nDataBits = 8;
    g_nStopBits = 1;
}

int openCsafePort() { return static_cast<int>(OpenModulePort({0, 0, 100, 0, 100})); }

int CSAFEOpen() {
    const int code = g_ComStuff.nDeviceType;
    beginCsafeOpen(kCsafeUnit);
    if (isCatalogueCsafe(code)) {
        useCsafeSerialDefaults();
        g_ComStuff.bHasHR = true;
        g_ComStuff.bHasCadence = true;
        g_ComStuff.bHasPower = code == 8 || code == 11 || code == 50;
        g_ComStuff.bTakesLoad = code == 50 || code == 102 || code == 121 || code == 122;
    }
    return openCsafePort();
}

int CSAFETest(int /*arg*/) {
    const int code = g_ComStuff.nDeviceType;
    if (g_nNoDialogState == kNoDialogIdle) {
        g_nCsafeIdMode = isDriveModeCode(code) || g_ComStuff.bShowDialogs ? 2 : 1;
        const int opened = HLDXOpenPort();
        if (opened != 0) return opened;
    }
    g_nCsafeState = kReady;
    resetCsafeAnswered();
    const bool watchMode = g_nCsafeIdMode == 1;

    int result;
    if (g_ComStuff.bShowDialogs) {
        const int form = userIdForm();
        result = form == 2 ? 2 : (g_nCsafeState == kReady ? 0 : 1);
    } else {
        result = CSAFEEnterUserID();
        if (result == 99) {
            if (watchMode && g_nCsafeState == kReady) {
                g_nCsafeState = kIdle;
                g_nNoDialogState = kNoDialogIdle;
            }
            result = 1;
        } else if (result == 2) {
            // A machine that answers but is not ready yet keeps its user ID
            // pending; one that never answered is not there at all, and its
            // start must not report a connection.
            if (g_nCsafeState == kReady && csafeAnswered()) {
                g_nNoDialogState = kCsafeUserIdAfterTest;
                return ERGOLINK_USER_ID_PENDING;
            }
            if (!csafeAnswered()) DebugLog("the machine did not answer", kCsafeUnit, __LINE__, false, 0);
        } else {
            if (watchMode && g_nCsafeState == kReady) g_nCsafeState = kIdle;
            g_nNoDialogState = kNoDialogIdle;
        }
        if (result != 2) {
            result = watchMode ? 0 : (g_nCsafeState == kReady || g_nCsafeState == kInUse ? 0 : 1);
        }
    }
    if (result != 0 && result != ERGOLINK_USER_ID_PENDING) HLDXClosePort();
    return result;
}

int CSAFEStart() {
    const int code = g_ComStuff.nDeviceType;
    g_nCsafeLastGrade = -1;
    if (g_nNoDialogState == kCsafeUserIdAfterTest) {
        g_ComStuff.bRunning = true;
        return 1;
    }
    g_nCsafeIdMode = 2;
    const bool rerun = g_nNoDialogState == kCsafeFullStartAgain || g_nNoDialogState == kCsafeFullStartAgainLater;

    if (!rerun) {
        const int state = CSAFEGetStatus();
        if (g_nCsafeRestart == 0 && state != kReady && state != kInUse) {
            HLDXClosePort();
            return 0;
        }
        // A restart waits until the machine is back at Ready or Idle.
        if (g_nCsafeRestart == 1 && state != kReady && state != kIdle) return 1;
    }

    int result = kIdle;
    if (g_nCsafeRestart < 2 && g_nNoDialogState != kCsafeFullStartAgainLater) {
        result = setUpMachine(code);
        if (result == kIdle && g_nCsafeRestart != 0) g_nCsafeRestart = 2;
    }

    bool success = false;
    if (result == kIdle) {
        bool finished = false;
        const std::optional<int> next = waitForUserId(finished);
        if (!next) {
            if (!finished && g_nCsafeRestart == 0) HLDXClosePort();
            return finished ? 1 : 0;
        }
        result = *next;
    }
    if (result == kHaveId || result == kInUse) {
        if (result != kInUse) result = CSAFEGotoState(kInUse);
        if (result == kInUse) {
            success = true;
            g_ComStuff.bOKToStartCountdown = true;
            if (g_nCsafeRestart == 0) {
                g_ComStuff.bRunning = true;
            } else {
                g_nCsafeRestart = 0;
            }
        }
    }
    if (!success && g_nCsafeRestart == 0) HLDXClosePort();
    return success ? 1 : 0;
}

int csafeGradeTenths(float grade) {
    int g = clampedTrunc(grade * 10.0f, 0, 150);
    const int remainder = g % 5;
    g -= remainder;
    if (remainder > 2) g += 5;
    return g;
}

void CSAFESetLoad() {
    const int g = csafeGradeTenths(HLDXGetGradeValue(0));
    if (g == g_nCsafeLastGrade) return;
    g_nCsafeLastGrade = g;
    // Tenths of a percent as a 16-bit value, low byte first: the machines read
    // every multi-byte CSAFE value that way.
    csafeSendAndSkipReply(longCommand(kSetGrade, {static_cast<uint8_t>(g & 0xFF), static_cast<uint8_t>(g >> 8), 0x4C}),
                          30);
}

void CSAFEClose() {
    if (g_ComStuff.hPort == kInvalidHandle) return;
    if (CSAFEGetStatus() == kInUse) {
        CSAFEGotoState(6);
    } else {
        CSAFEGotoState(1);
    }
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
}

}  // namespace ergolink
