// The basic start of the CSAFE bicycle (code 11) and of the CSAFE machines
// outside the catalogue (18, 106, 403): a watch-mode ID wait and, for the
// latter, their maker set-up frames.

#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/devices/csafe/csafe_module.h"

namespace ergolink {

using namespace csafe;

namespace {

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

// Reads a 4-byte answer; true when all four came.
bool readAnswer() {
    uint8_t answer[4];
    // Only the arrival of the bytes counts; their content is dropped.
    return ReadPort(answer, 4) == 4;
}

bool sendWaitRead(const Bytes& frame, uint32_t waitMs) {
    csafeSend(frame);
    sleepMs(waitMs);
    return readAnswer();
}

// Asks for the status with the empty frame, without looking at the answer.
void nudge() { sendWaitRead(buildFrame({}), 100); }

// The purge keeps leftover bytes from passing for the reply. The state becomes InUse whether or
// not the machine answers.
void goInUseAfterId() {
    PurgePort();
    sendWaitRead(shortCommand(kGoInUse), 100);
    g_nCsafeState = kInUse;
}

Bytes basicUploadList(int code) {
    switch (code) {
        case 11: return {kGetSpeed, kGetCadence, kGetHeartRate, kGetPower, kGetProgram};
        case 18:
        case 403: return {kGetSpeed, kGetHeartRate, kGetPower};
        case 106: return {kGetSpeed, 0xA6, kGetCadence};
        default: return {};
    }
}

// The maker set-up of codes 18, 106 and 403 inside the 0x1A wrapper.
void sendMakerSetUp(int code) {
    PurgePort();
    // This first frame decides whether the set-up goes on: without an answer the items are not
    // sent and the state stays Ready.
    csafeSend(longCommand(kSetMakerData, {0x48}));
    sleepMs(code == 106 ? 1000 : 100);
    if (!readAnswer()) {
        nudge();
        return;
    }
    struct Item {
        uint8_t n, v;
    };
    // Each pair goes out as two data bytes after 0x49, so a weight of 180 lb is sent as 0x49, 3,
    // 180.
    std::vector<Item> items = {{0, 1},
                               {6, static_cast<uint8_t>(code == 18 ? 7 : 0)},
                               {3, static_cast<uint8_t>(g_ComStuff.nWeightLb & 0xFF)},
                               {9, 3},
                               {10, 150},
                               {7, 45}};
    if (code == 106) items.insert(items.end(), {{11, 255}, {12, 255}, {13, 255}});
    // Answers to the single items are not checked; only the one to Go InUse below changes the
    // state.
    for (const Item& item : items) {
        PurgePort();
        sendWaitRead(longCommand(kSetMakerData, {0x49, item.n, item.v}), 100);
    }
    if (sendWaitRead(shortCommand(kGoInUse), 100)) {
        g_nCsafeState = kInUse;
    } else {
        nudge();
    }
}

int userIdForm() {
    // With no form installed the result is 2, which CSAFEStartBasic takes as a failed start, since
    // it goes on only with 1.
    const DialogServices& dialogs = optionalServices().dialogs;
    return dialogs.csafeUserIdForm ? dialogs.csafeUserIdForm() : 2;
}

bool finishStart(bool success) {
    if (success) {
        g_ComStuff.bOKToStartCountdown = true;
        g_ComStuff.bRunning = true;
    }
    return success;
}

}  // namespace

int CSAFEStartBasic() {
    const int code = g_ComStuff.nDeviceType;
    g_nCsafeLastGrade = -1;
    g_nCsafeIdMode = 1;

    // A later call, after an earlier one returned with the user ID still pending, continues here
    // and skips the reset and upload list.
    if (g_nNoDialogState == kCsafeUserIdInBasicStart) {
        const int result = CSAFEEnterUserID();
        // Still waiting: the no-dialog state is kept, so the next call comes back to this branch,
        // and bRunning is not set yet.
        if (result == 99) return 1;
        g_nNoDialogState = kNoDialogIdle;
        if (result == 1) {
            goInUseAfterId();
        } else {
            nudge();
        }
        return finishStart(true);
    }

    g_nCsafeState = kReady;
    sendWaitRead(shortCommand(kGoReady), 100);
    sendWaitRead(shortCommand(kReset), 100);
    const Bytes list = basicUploadList(code);
    // The command, the number of entries, then the entries: code 11 has five, so the contents are
    // seven bytes.
    Bytes contents{kSetUploadList, static_cast<uint8_t>(list.size())};
    contents.insert(contents.end(), list.begin(), list.end());
    csafeSend(buildFrame(contents));
    sleepMs(100);
    csafeSend(buildFrame({}));
    sleepMs(100);
    bool answered = false;
    // Up to ten reads with 50 ms after each miss, so a slow machine gets at least half a second
    // more.
    for (int i = 0; i < 10 && !answered; ++i) {
        answered = readAnswer();
        if (!answered) sleepMs(50);
    }
    // Silence does not fail the start: the session runs, with the state left at Ready.
    if (!answered) {
        nudge();
        return finishStart(true);
    }
    if (!sendWaitRead(shortCommand(kGoIdle), 100)) return finishStart(true);

    // Only code 11 goes on to the user-ID wait.
    if (code != 11) {
        sendMakerSetUp(code);
        return finishStart(true);
    }

    g_nCsafeState = kIdle;
    int result;
    if (g_ComStuff.bShowDialogs) {
        result = userIdForm();
    } else {
        result = CSAFEEnterUserID();
        if (result == 99) {
            // Marks the wait as pending, so that the next call resumes at the top instead of
            // resetting the machine.
            g_nNoDialogState = kCsafeUserIdInBasicStart;
            return 1;
        }
        g_nNoDialogState = kNoDialogIdle;
    }
    if (result != 1) return finishStart(false);
    goInUseAfterId();
    return finishStart(true);
}

}  // namespace ergolink
