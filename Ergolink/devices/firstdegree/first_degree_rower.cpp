/*
 * Runs a rowing console that talks in text over a serial port. The test opens the port, sends a
 * one-letter command and waits for the answer before sending the next. The start sets the running
 * flag, and the loop then turns incoming lines into speed, stroke rate, power and heart rate until
 * that flag drops. Port and flags are shared through g_ComStuff, so test, start, loop and close
 * have to come in that order.
 */
#include "Ergolink/devices/firstdegree/first_degree_rower.h"

#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/inline_serial.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/core/text_lines.h"

#include <string>

namespace ergolink {

namespace {

constexpr const char* kUnit = "FirstDegree";
constexpr int kStrokeMark = 999;
// Each read follows a 20 ms sleep, so the console gets at least 201 * 20 = 4020 ms to answer.
constexpr int kConnectReads = 201;
constexpr uint32_t kConnectReadGapMs = 20;
constexpr uint32_t kLineRestWaitMs = 100;
// Without data for this long the rower stands; its heart rate stays.
constexpr uint32_t kNoDataMs = 4000;
constexpr size_t kRecordLength = 23;

// Records and heart-rate lines arrive separately, while a store passes on all the values, so the
// latest of each is kept between passes.
struct RowerLoop {
    float speed = 0;
    int strokeRate = 0, heartRate = 0, power = 0;
    int strokeMark = 0;
    TextLines lines;
    LineWatch watch{kUnit, "First Degree rower", kNoDataMs};

    void store(int turn) const { StoreStats(speed, strokeRate, heartRate, power, turn, strokeMark); }
};

void write(const char* command) { WritePort(command, 1); }

// The connect answer ends in one of the mode digits 4, 5 or 6 and CR LF.
bool isConnectAnswer(const std::string& held) {
    // Only the tail is tested, so text ahead of the answer does no harm. The length check also
    // keeps n - 3 from wrapping on short input.
    const size_t n = held.size();
    if (n < 7) return false;
    const char mode = held[n - 3];
    return (mode == '4' || mode == '5' || mode == '6') && held[n - 2] == '\r' && held[n - 1] == '\n';
}

// True means that the line counts as data for the silence watch. An empty line has '\0' at index
// 0, matches neither letter and is refused.
bool takeLine(RowerLoop& s, const std::string& line) {
    if (line[0] == 'A') {
        const std::optional<FirstDegreeRecord> record = decodeFirstDegreeRecord(line);
        if (!record) return false;
        s.speed = record->speed;
        s.strokeRate = record->strokeRate;
        s.power = record->watts;
        s.strokeMark = kStrokeMark;
        return true;
    }
    if (line[0] == 'R') {
        // With an external heart-rate device the console's value is left unused, but the line is
        // still accepted.
        if (g_ComStuff.nExtHRDevice == 0) s.heartRate = FirstDegreeParse(std::string_view(line).substr(1));
        return true;
    }
    return false;
}

}  // namespace

int FirstDegreeParse(std::string_view digits) {
    // Empty input gives 0. The largest value still extended is 99999999, which becomes at most
    // 999999999 and fits a 32-bit int.
    int value = 0;
    for (char ch : digits) {
        const int digit = ch >= '0' && ch <= '9' ? ch - '0' : 0;
        // A line of many digits is held at the largest value, not wrapped.
        value = value > 99999999 ? 999999999 : value * 10 + digit;
    }
    return value;
}

std::optional<FirstDegreeRecord> decodeFirstDegreeRecord(std::string_view line) {
    if (line.size() < kRecordLength) return std::nullopt;
    // "0215" parses to 215, which is 2 * 60 + 15 = 135 seconds for 500 m, and 1117.8 / 135 gives
    // about 8.28 mph.
    const int split = FirstDegreeParse(line.substr(13, 4));
    FirstDegreeRecord record;
    record.splitSeconds = split / 100 * 60 + split % 100;
    record.speed = record.splitSeconds != 0 ? 1117.8f / static_cast<float>(record.splitSeconds) : 0.0f;
    record.strokeRate = FirstDegreeParse(line.substr(17, 3));
    record.watts = FirstDegreeParse(line.substr(20, 3));
    return record;
}

int FirstDegreeOpen() {
    ComStuff& c = g_ComStuff;
    // A baud rate set beforehand leaves all these port settings and the poll period as they are.
    if (g_nBaud == 0) {
        c.nPollMs = 25;
        g_nBaud = 9600;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    c.bHasPower = true;
    c.bHasHR = true;
    c.bHasCadence = true;
    c.bButtonEvent = false;
    c.nNoDataTimeoutMs = WheelNoDataTimeoutMs();
    return static_cast<int>(OpenModulePort(mv2::serial::CommTimeouts::returnAtOnce(0, 50)));
}

int FirstDegreeTest(int /*arg*/) {
    if (const int opened = HLDXOpenPort(); opened != 0) return opened;
    write("C");
    std::string held;
    for (int read = 0; read < kConnectReads; ++read) {
        libraryClock().sleepMs(kConnectReadGapMs);
        char byte = 0;
        if (ReadPort(&byte, 1) == 1) held += byte;
        if (isConnectAnswer(held)) {
            write("R");
            return 0;
        }
    }
    const std::string line = "the First Degree rower did not answer its connect command: " + describeLine(held);
    DebugLog(line.c_str(), kUnit, __LINE__, true, 0);
    HLDXClosePort();
    return -1;
}

int FirstDegreeStart() {
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bButtonToggle = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void FirstDegreeClose() {
    if (g_ComStuff.hPort == kInvalidHandle) return;
    // The command needs the port open, and the wait gives it time to go out before the purge.
    write("D");
    libraryClock().sleepMs(200);
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
}

void FirstDegreeLoop() {
    ComStuff& c = g_ComStuff;
    RowerLoop s;
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    s.watch.begin(c.dwNow);
    while (c.bRunning) {
        const int turn = beginPass(s.heartRate);
        // Stored on each pass so that steering stays current when no line arrives.
        if (c.nExtSteeringDevice != 0 && c.bSteering) s.store(turn);
        bool overrun = false;
        if (readTextLines(s.lines, kLineRestWaitMs, overrun) > 0) {
            const uint32_t now = libraryClock().milliseconds();
            if (overrun) s.watch.refused("text of 500 bytes without a line end");
            const std::vector<std::string> lines = s.lines.take();
            for (const std::string& line : lines) {
                if (takeLine(s, line)) {
                    s.watch.heard(now);
                } else {
                    s.watch.refused("the line " + describeLine(line));
                }
            }
            // One store covers all lines of the pass, so of several records only the last shows.
            if (!lines.empty()) s.store(turn);
        }
        if (s.watch.quiet(libraryClock().milliseconds())) {
            // Zeroed in the state too, or the next external-steering store would bring the old
            // speed back.
            s.speed = 0;
            s.strokeRate = 0;
            s.power = 0;
            StoreStats(0.0f, 0, s.heartRate, 0, turn, 0);
        }
        libraryClock().sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kFirstDegreeModule = [] {
    DeviceModule module;
    module.name = "FirstDegree";
    module.open = &FirstDegreeOpen;
    module.test = &FirstDegreeTest;
    module.start = &FirstDegreeStart;
    module.loop = &FirstDegreeLoop;
    module.close = &FirstDegreeClose;
    return module;
}();

}  // namespace ergolink
