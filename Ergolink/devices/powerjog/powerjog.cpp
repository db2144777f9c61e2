/*
 * Connects to a treadmill console by text commands and runs the ride loop. PowerjogTest drives
 * runConnect through the stages in g_stage; a stage that has to wait at the console returns with
 * g_nNoDialogState set, and a later call takes up the same stage. PowerjogStart sets bRunning,
 * without which PowerjogLoop ends its passes at once; with the course loaded, the loop sends one
 * query in a pass and reads replies in the next. The grade sent is limited by the maximum that the
 * connect asked for.
 */
#include "Ergolink/devices/powerjog/powerjog.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/console/console_form.h"
#include "Ergolink/console/console_wait.h"
#include "Ergolink/console/course_selection.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/inline_serial.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/powerjog/powerjog_reply.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ergolink {

namespace {

constexpr uint32_t kKeepAliveMs = 250;
constexpr int kReadLimit = 256;  // bytes one read pass looks at

// Where a connect stands, kept between the continuation's calls.
enum class Stage { Connect, MaxGrade, Console, Done };
// Done makes runConnect return 0 without console traffic; PowerjogTest moves it to Connect for a
// new connect.
Stage g_stage = Stage::Done;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

// A long wait of the polling loop, ended early when the session stops.
void sleepWhileRunning(uint32_t ms) {
    // Slices of 50 ms: a stop cuts the 1500 ms wait short at the next slice.
    for (uint32_t slept = 0; slept < ms && g_ComStuff.bRunning; slept += 50) sleepMs(50);
}

void setConnecting(bool connecting) { g_ComStuff.powerjogPrivate = connecting ? 1 : 0; }

// The console step after the maximum grade: the course at the console, or the
// interactive program. 0 done, 1 waiting (no-dialog state set), -1 cancelled.
int consoleStep() {
    if (g_ComStuff.nConsoleCourseSelect) {
        if (consoleFormsShown()) return SelectCourseOnConsole() == kFormOk ? 0 : -1;
        const int selection = SelectCourseOnConsoleNoDialog();
        if (selection == ERGOLINK_CONSOLE_WAIT) {
            // A state other than idle keeps PowerjogTest from resetting g_stage, so the next call
            // comes back to this selection.
            g_nNoDialogState = kCourseSelectPending;
            return 1;
        }
        g_nNoDialogState = kNoDialogIdle;
        return selection == kFormOk ? 0 : -1;
    }
    if (g_nNoDialogState == kNoDialogIdle) setConnecting(false);
    const int waited = waitAtConsole(ConsoleWait::Mode::PowerjogInteractive);
    if (waited == ERGOLINK_CONSOLE_WAIT) {
        g_nNoDialogState = kConsoleConnectPending;
        return 1;
    }
    return waited == kFormOk ? 0 : -1;
}

// Runs the connect from where it stands: 0 done or waiting at the console,
// -1 cancelled, or the console's error.
int runConnect() {
    for (;;) {
        switch (g_stage) {
            case Stage::Connect: {
                const int waited = waitAtConsole(ConsoleWait::Mode::PowerjogConnect);
                if (waited == ERGOLINK_CONSOLE_WAIT) {
                    g_nNoDialogState = kConsoleConnectPending;
                    // The stage stays at Connect; 0 here means waiting, which g_nNoDialogState
                    // tells apart from done.
                    return 0;
                }
                if (waited != kFormOk) return -1;
                g_stage = Stage::MaxGrade;
                break;
            }
            case Stage::MaxGrade: {
                powerjogSend("#?EMG\r");
                sleepMs(200);
                const int answer = PowerjogCheckReply(true);
                // An error leaves the stage to PowerjogTest, which resets it and closes the port.
                if (answer != 0) return answer;
                g_stage = Stage::Console;
                break;
            }
            case Stage::Console: {
                const int step = consoleStep();
                if (step == 1) return 0;
                if (step != 0) return -1;
                g_stage = Stage::Done;
                g_nNoDialogState = kNoDialogIdle;
                return 0;
            }
            case Stage::Done: return 0;
        }
    }
}

// Replies of a read pass: each from its last '#'.
void takeReplies(float& speed, int& heartRate, int turn) {
    std::string reply;
    for (int i = 0; i < kReadLimit; ++i) {
        char byte = 0;
        if (ReadPort(&byte, 1) != 1) return;
        reply += byte;
        // An overlong text without a carriage return is thrown away, and collecting starts again
        // with the next byte.
        if (reply.size() > kPowerjogReplyLimit) reply.clear();
        if (byte != '\r') continue;
        const size_t hash = reply.rfind('#');
        if (hash != std::string::npos) {
            // Noise or a cut-off reply ahead of the last '#' is dropped. In "#?SI 5.4" index 2 is
            // S and the number read from index 4 is 5.4.
            const std::string text = reply.substr(hash);
            if (text.size() > 2 && text[2] == 'S') {
                const double value = std::strtod(text.c_str() + std::min<size_t>(4, text.size()), nullptr);
                // Values that are not finite, negative, or 100 and up leave the last speed
                // standing.
                if (std::isfinite(value) && value >= 0 && value < 100) speed = static_cast<float>(value);
            } else if (text.size() > 2 && text[2] == 'H') {
                if (g_ComStuff.nExtHRDevice == 0) heartRate = static_cast<int>(std::atol(text.c_str() + 3));
            } else if (text.compare(0, 6, "#KEXIT") == 0) {
                // The button is set so that the end of PowerjogLoop finds it and sends no final
                // command to the console.
                HLDXSetButton(1, 0);
                g_ComStuff.bRunning = false;
            }
            StoreStats(speed, 0, heartRate, 0, turn, 0);
        }
        reply.clear();
    }
}

void keepAlive() {
    powerjogSend("#!I TI 00%\r");
    sleepMs(200);
    // Errors stay off the screen during the ride; the reply is read here so that takeReplies does
    // not meet it.
    PowerjogCheckReply(false);
    // Asks for the load again, so the grade is renewed with each keep-alive.
    HLDXSetLoad();
}

}  // namespace

std::string powerjogGradeCommand(float grade) {
    float g = grade;
    if (g > powerjogMaxGrade()) g = powerjogMaxGrade();
    // Cuts rather than rounds: 5.25 gives 52 and "#TG 05.2". A grade below 0 becomes 0, and after
    // a reset the maximum of 0 makes every grade 0 until the console has answered.
    const int r = clampedTrunc(g * 10.0f, 0, 999);
    char command[32];
    std::snprintf(command, sizeof command, "#TG %02d.%d\r", r / 10, r % 10);
    return command;
}

int PowerjogOpen() {
    DeviceSerialDefaults(kPowerjogCode);
    return static_cast<int>(OpenInlineSerialPort(kPowerjogCode));
}

int PowerjogTest(int open) {
    clearCaptureBuffers();
    if (open && g_nNoDialogState != kCsafeUserIdInBasicStart) {
        const int opened = HLDXOpenPort();
        if (opened != 0) return opened;
    }
    // Idle means a new connect; in the waiting states this call is a continuation and g_stage must
    // survive.
    if (g_nNoDialogState == kNoDialogIdle) {
        resetPowerjogMaxGrade();
        setConnecting(true);
        g_stage = Stage::Connect;
    }
    const int result = runConnect();
    // After a failure both stage and state are put back, so the next call begins a new connect.
    if (result != 0) {
        g_stage = Stage::Done;
        g_nNoDialogState = kNoDialogIdle;
        HLDXClosePort();
    }
    return result;
}

int PowerjogStart() {
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void PowerjogSetLoad() { powerjogSend(powerjogGradeCommand(HLDXGetGradeValue(0)).c_str()); }

void PowerjogLoop() {
    mv2::Clock& clock = libraryClock();
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = clock.milliseconds();
    float speed = 0;
    int heartRate = 0;
    bool courseWasLoaded = false;
    bool sendPass = true;
    int requests = 0;
    uint32_t readPassMs = 0;

    while (g_ComStuff.bRunning) {
        const int turn = beginPass(heartRate);
        // The turn of an external steering device is stored on each pass, even without a reply;
        // the other values are given as -1.
        if (g_ComStuff.nExtSteeringDevice != 0 && g_ComStuff.bSteering) StoreStats(-1, -1, -1, -1, turn, -1);
        if (!g_ComStuff.bCourseLoaded) {
            // Before the course: keep the console in interactive mode.
            powerjogSend("#!I TI\r");
            sleepMs(200);
            PowerjogCheckReply(false);
            sleepWhileRunning(1500);
        } else if (!courseWasLoaded) {
            courseWasLoaded = true;
            powerjogSend("#!I TI 0%\r");
            sleepMs(200);
            PowerjogCheckReply(false);
        } else if (sendPass) {
            // Three speed queries, then one for the heart rate.
            powerjogSend(requests % 4 == 3 ? "#?H\r" : "#?SI\r");
            requests = (requests + 1) % 4;
            sendPass = false;
        } else {
            takeReplies(speed, heartRate, turn);
            readPassMs += g_ComStuff.dwElapsedMs;
            // Only read passes add to the time: at 40 ms each, the seventh brings 280 and triggers
            // the keep-alive. takeReplies may have cleared bRunning on an exit, hence the second
            // test.
            if (readPassMs > kKeepAliveMs && g_ComStuff.bRunning) {
                readPassMs = 0;
                keepAlive();
            }
            sendPass = true;
        }
        clock.sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    }
    g_ComStuff.bRunning = false;
    // The console's EXIT key ended the ride itself; otherwise it is told the ride is over.
    if ((HLDXGetButton(0) & 1) == 0) {
        powerjogSend("#!I TI 100%\r");
        sleepMs(250);
    }
    g_bLoopStopped = true;
}

const DeviceModule kPowerjogModule = [] {
    DeviceModule module;
    module.name = "Powerjog";
    module.open = &PowerjogOpen;
    module.test = &PowerjogTest;
    module.start = &PowerjogStart;
    module.loop = &PowerjogLoop;
    module.setLoad = &PowerjogSetLoad;
    return module;
}();

}  // namespace ergolink
