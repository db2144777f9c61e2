/*
 * Runs a treadmill over a serial line: NurytecOpen fills in serial defaults, NurytecTest waits for
 * the rider at the console, NurytecStart sends the start byte and sets bRunning, and NurytecLoop
 * works until bRunning is cleared. The loop alternates between sending one poll and reading until
 * the port is empty; data frames update LoopState, go out through StoreStats and let followGrade
 * ask for a new load. g_incline links the two directions: incline frames set it, and
 * NurytecSetLoad steps on from it.
 */
#include "Ergolink/devices/powerjog/nurytec.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/console/console_wait.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"

#include <algorithm>
#include <cstdio>

namespace ergolink {

namespace {

constexpr const char* kNurytecUnit = "Nurytec";
constexpr uint8_t kStart = 0xA0, kStop = 0xA1, kSpeedUp = 0xA2, kSpeedDown = 0xA3;
constexpr uint8_t kInclineUp = 0xA4, kInclineDown = 0xA5;
constexpr uint8_t kSpeedFrame = 0xF0, kInclineFrame = 0xF1, kHeartRateFrame = 0xF5;
constexpr uint8_t kPolls[] = {0xE1, 0xE5};
constexpr int kInclineStep = 5;

// The incline the console reports or was last stepped to, tenths of a percent.
int g_incline = 0;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

void send(uint8_t byte) { WritePort(&byte, 1); }

bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// The number in ASCII digits; false when a byte is no digit.
bool digitsValue(const uint8_t* digits, int count, int& value) {
    // On false, value can hold a partial number and must not be used.
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (!isDigit(digits[i])) return false;
        value = value * 10 + (digits[i] - '0');
    }
    return true;
}

std::vector<uint8_t> valueFrame(uint8_t type, int value) {
    char digits[8];
    // The clamp keeps the number to four digits, so the frame is always complete: 45 becomes 0045.
    std::snprintf(digits, sizeof digits, "%04d", std::clamp(value, 0, 9999));
    return {type, uint8_t(digits[0]), uint8_t(digits[1]), uint8_t(digits[2]), uint8_t(digits[3])};
}

struct LoopState {
    float speed = 0;
    int heartRate = 0;
    int setting = 0;  // the console's speed value
    float lastGradeSent = 0;
    int polls = 0;
    bool readPass = false;
};

// The rider stopped the belt at the console: the host is told through the button.
void announceStop() {
    // Repeats the press for up to a second, during which no bytes are read; clearing bRunning ends
    // it early.
    for (int i = 0; i < 10 && g_ComStuff.bRunning; ++i) {
        HLDXSetButton(1, 0);
        sleepMs(100);
    }
}

void followGrade(LoopState& state) {
    const float grade = HLDXGetGradeValue(0);
    // Sends just on a change, and takes grades below 0 as flat: after 2.0 a grade of -1 sends
    // once, and a following -2 sends nothing.
    if ((grade > 0 && grade != state.lastGradeSent) || (grade <= 0 && state.lastGradeSent > 0)) {
        HLDXSetLoad();
        state.lastGradeSent = std::max(grade, 0.0f);
    }
}

// A frame whose type byte has come: the rest of it, then its value.
void takeFrame(uint8_t type, LoopState& state, int turn) {
    uint8_t rest[4] = {};
    const int got = ReadPort(rest, 4);
    if (got != 4) return;  // a frame shorter than five bytes is dropped
    int value = 0;
    if (type == kSpeedUp || type == kSpeedDown) {
        // A key press is answered with the same type byte and the new setting, which the limit of
        // 999 keeps to four digits: from 8, speed up answers 0009.
        state.setting = std::clamp(state.setting + (type == kSpeedUp ? 1 : -1), 0, 999);
        char answer[8];
        std::snprintf(answer, sizeof answer, "0%03d", state.setting);
        const uint8_t reply[5] = {type, uint8_t(answer[0]), uint8_t(answer[1]), uint8_t(answer[2]), uint8_t(answer[3])};
        WritePort(reply, 5);
        // The next three polls then ask for the speed.
        state.polls = 0;
        return;
    }
    if (type == kSpeedFrame && digitsValue(rest, 4, value)) {
        state.setting = value;
        // A value of 99 gives 100 x 0.0621 = 6.21.
        state.speed = static_cast<float>(value + 1) * 0.0621f;
    } else if (type == kHeartRateFrame && digitsValue(rest + 1, 3, value)) {
        if (g_ComStuff.nExtHRDevice == 0) state.heartRate = value;
    } else if (type == kInclineFrame && digitsValue(rest + 1, 3, value)) {
        // The reported incline replaces the stepped one, so the next NurytecSetLoad starts from
        // what the console says.
        g_incline = value;
    } else {
        return;  // a frame of no known type, or with bytes that are no digits
    }
    StoreStats(state.speed, 0, state.heartRate, 0, turn, 0);
    followGrade(state);
}

// Returns true when the next pass reads again at once.
bool readPassBody(LoopState& state, int turn) {
    uint8_t byte = 0;
    if (ReadPort(&byte, 1) != 1) {
        state.readPass = false;
        return false;
    }
    // Digits left over from a frame that came in short are passed over here.
    if (isDigit(byte)) return true;
    if (byte == kStart) {
        state.setting = 8;
    } else if (byte == kStop) {
        state.setting = 0;
        announceStop();
    } else {
        takeFrame(byte, state, turn);
    }
    return true;
}

void sendPoll(LoopState& state) {
    // Three speed polls, then the heart rate and the incline by turns.
    const int n = state.polls++;
    // Counting from 0, polls 3, 11 and so on send 0xE1, polls 7, 15 and so on send 0xE5.
    send(n % 4 < 3 ? uint8_t(0xE0) : kPolls[(n / 4) % 2]);
    state.readPass = true;
}

}  // namespace

std::vector<std::vector<uint8_t>> nurytecInclineSteps(int from, float grade) {
    // 0 to 12 percent in tenths, then to the nearest 0.5 percent: 32 becomes 30, 33 becomes 35.
    int n = clampedTrunc(grade * 10.0f, 0, 120);
    const int remainder = n % kInclineStep;
    n -= remainder;
    if (remainder > 2) n += kInclineStep;
    std::vector<std::vector<uint8_t>> steps;
    // Going up from 12 to 30 gives 15, 20, 25, 30; going down from 12 to 0 gives 10, 5, 0. The
    // target lies on the grid and min and max stop there, so the loop ends.
    int at = from;
    while (at != n) {
        // A reported incline off the 0.5 % grid is first put onto it.
        const int next = at < n ? std::min(n, (at / kInclineStep + 1) * kInclineStep)
                                : std::max(n, ((at + kInclineStep - 1) / kInclineStep - 1) * kInclineStep);
        steps.push_back(valueFrame(next > at ? kInclineUp : kInclineDown, next));
        at = next;
    }
    return steps;
}

int NurytecOpen() {
    LogDeviceInUse(kNurytecUnit);
    // A baud rate of 0 means none was set, and the defaults apply together; otherwise the line
    // settings and the poll time stay as they are.
    if (g_nBaud == 0) {
        g_ComStuff.nPollMs = 40;
        g_nBaud = 9600;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    g_ComStuff.bHasCadence = false;
    g_ComStuff.bButtonEvent = false;
    g_ComStuff.bHasHR = true;
    g_incline = 0;
    return static_cast<int>(OpenModulePort({0, 0, 100, 0, 100}));
}

int NurytecTest(int open) {
    if (open && g_nNoDialogState != kCsafeUserIdInBasicStart) {
        const int opened = HLDXOpenPort();
        if (opened != 0) return opened;
    }
    // Read before the branches below overwrite the state.
    const bool continuing = g_nNoDialogState == kConsoleConnectPending;
    const int waited = waitAtConsole(ConsoleWait::Mode::NurytecRemote);
    if (waited == ERGOLINK_CONSOLE_WAIT) {
        g_nNoDialogState = kConsoleConnectPending;
        return 0;
    }
    if (waited != 1) {
        g_nNoDialogState = kNoDialogIdle;
        HLDXClosePort();
        return -1;
    }
    // The continuation starts the treadmill itself once it sees 904; a test
    // inside the start export goes on to the start at once.
    g_nNoDialogState = continuing ? kCourseSelectFullConnect : kNoDialogIdle;
    return 0;
}

int NurytecStart() {
    PurgePort();
    sleepMs(1000);
    send(kStart);
    g_ComStuff.bRunning = true;
    g_ComStuff.bOKToStartCountdown = true;
    return 1;
}

void NurytecSetLoad() {
    bool first = true;
    for (const std::vector<uint8_t>& step : nurytecInclineSteps(g_incline, HLDXGetGradeValue(0))) {
        if (!first) {
            if (!g_ComStuff.bRunning) return;
            sleepMs(200);
        }
        first = false;
        WritePort(step.data(), static_cast<int>(step.size()));
        // Kept up to date after each step, so a sequence broken off by a stop is continued from
        // the last value sent.
        g_incline = (step[1] - '0') * 1000 + (step[2] - '0') * 100 + (step[3] - '0') * 10 + (step[4] - '0');
    }
}

void NurytecLoop() {
    mv2::Clock& clock = libraryClock();
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = clock.milliseconds();
    LoopState state;
    while (g_ComStuff.bRunning) {
        const int turn = beginPass(state.heartRate);
        if (state.readPass) {
            // Skips the poll wait, so bytes already waiting are read without delay.
            if (readPassBody(state, turn)) continue;
        } else {
            sendPoll(state);
        }
        clock.sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    }
    send(kStop);
    g_ComStuff.bRunning = false;
    g_bLoopStopped = true;
}

void NurytecClose() {
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
}

const DeviceModule kNurytecModule = [] {
    DeviceModule module;
    module.name = "Nury Tec";
    module.open = &NurytecOpen;
    module.test = &NurytecTest;
    module.start = &NurytecStart;
    module.loop = &NurytecLoop;
    module.setLoad = &NurytecSetLoad;
    module.close = &NurytecClose;
    return module;
}();

}  // namespace ergolink
