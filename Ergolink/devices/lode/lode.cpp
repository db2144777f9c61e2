/*
 * Polls an ergometer with one text query at a time and turns each answer into the live statistics.
 * The handshake learns the unit number that prefixes later commands. During the ride, pass either
 * sends the query for the current step or collects its answer, and receive hands a complete line
 * to parseLodeAnswer and takeAnswer before moving to the next step. Query and answer are matched
 * by g_lode.step alone. With gear buttons in use, takeAnswer also calculates the power target that
 * setLoad transmits.
 */
#include "Ergolink/devices/lode/lode.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ergolink {

int g_nLodeUnit = 0;
int g_nLodeWatts = 0;

namespace {

constexpr const char* kLodeUnitName = "Lode";
constexpr char kCr = '\r';
constexpr uint32_t kLoadPeriodMs = 251;
// A query whose answer has not come by then is asked again (the next one in turn).
constexpr uint32_t kAskAgainMs = 1000;
constexpr int kResetReads = 20;
constexpr int kButtonEventWatts = 100;

// The format must take one int and then one char, since the CR is always passed last. True means
// the whole command was written.
bool sendCommand(const char* format, int a) {
    char command[32];
    const int length = std::snprintf(command, sizeof command, format, a, kCr);
    return WritePort(command, length) == length;
}

// Cadence (RM) is asked twice in each round of four, so it is refreshed twice as often as power or
// heart rate. loadTimer counts passes since the last load step, not milliseconds.
struct LodeLoop {
    int step = 0;  // 0 RM, 1 PM, 2 RM, 3 HR
    uint32_t loadTimer = 0;
    uint32_t askedAtMs = 0;
    MachineNotices notices{kLodeUnitName, "Lode ergometer"};
};

// One generic loop runs at a time; its start resets this.
LodeLoop g_lode;

void startLoop() { g_lode = LodeLoop{}; }

void ask(GenericLoop& loop) {
    // An answer does not name its command, so a late one would be filed under the new step.
    // Purging first drops what has already arrived.
    PurgePort();
    static const char* const kQueries[] = {"%d,RM%c", "%d,PM%c", "%d,RM%c", "%d,HR%c"};
    sendCommand(kQueries[g_lode.step], g_nLodeUnit);
    g_lode.askedAtMs = g_ComStuff.dwNow;
    loop.sendTurn = false;
}

void takeAnswer(GenericLoop& loop, const LodeAnswer& answer) {
    ComStuff& c = g_ComStuff;
    switch (g_lode.step) {
        case 1: loop.watts = answer.value; break;
        case 3:
            if (c.nExtHRDevice == 0) loop.heartRate = answer.value;
            break;
        default: loop.cadence = answer.value; break;
    }
    // With gear buttons, speed follows from cadence and gear, and the power calculated from it
    // becomes both the target and the shown watts, replacing the PM reading. Otherwise speed is a
    // quarter of the cadence: 80 gives 20.0.
    if (c.bHasGearButtons) {
        loop.speed = SpeedFromCadence(loop.cadence, HLDXGetGear(0));
        loop.gear = -1;
        g_nLodeWatts = WattsFromSpeed(loop.speed, HLDXGetGradeValue(0), HLDXGetWatts(0), c.dwElapsedMs, 20);
        loop.watts = g_nLodeWatts;
    } else {
        loop.speed = static_cast<float>(loop.cadence) * 0.25f;
    }
}

void storeZeros(GenericLoop& loop) {
    loop.speed = 0.0f;
    loop.cadence = 0;
    loop.watts = 0;
    if (g_ComStuff.nExtHRDevice == 0) loop.heartRate = 0;
    StoreStats(0.0f, 0, loop.heartRate, 0, loop.turn, loop.gear);
}

void receive(GenericLoop& loop) {
    const ComStuff& c = g_ComStuff;
    // The second limit keeps the total within the buffer: with 40 bytes held, at most 10 more are
    // read.
    const int room = std::min(kLodeReadPerPass, kLodeReplyBuffer - loop.rxCount);
    loop.rxCount += ReadPort(loop.rx + loop.rxCount, room);
    // Only the last byte is tested, so a CR followed by further bytes does not complete the
    // answer.
    if (loop.rxCount == 0 || loop.rx[loop.rxCount - 1] != kCr) {
        // The answer is completed on a later pass; meanwhile the rider stands.
        storeZeros(loop);
        // A full buffer is dropped and the same step is asked again, whereas the timeout below
        // moves on to the next step.
        if (loop.rxCount == kLodeReplyBuffer) {
            g_lode.notices.refused("50 bytes without a CR: " + describeBytes(loop.rx, loop.rxCount));
            loop.rxCount = 0;
            loop.sendTurn = true;
        } else if (c.dwNow - g_lode.askedAtMs > kAskAgainMs) {
            if (loop.rxCount > 0) {
                g_lode.notices.refused("an answer without its CR: " + describeBytes(loop.rx, loop.rxCount));
            } else {
                g_lode.notices.silent(c.dwNow - g_lode.askedAtMs);
            }
            loop.rxCount = 0;
            g_lode.step = (g_lode.step + 1) % 4;
            loop.sendTurn = true;
        }
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(loop.rx), static_cast<size_t>(loop.rxCount - 1));
    if (const std::optional<LodeAnswer> answer = parseLodeAnswer(text)) {
        g_lode.notices.heard();
        takeAnswer(loop, *answer);
        StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
    } else {
        // The step advances after a refused answer too, so one unreadable reply does not hold up
        // the other queries.
        g_lode.notices.refused("an answer that is no unit and value: " + describeBytes(loop.rx, loop.rxCount));
    }
    g_lode.step = (g_lode.step + 1) % 4;
    loop.sendTurn = true;
    loop.rxCount = 0;
}

void pass(GenericLoop& loop) {
    const ComStuff& c = g_ComStuff;
    // Passes times the latest elapsed time stand in for a timer: at 50 ms, five passes give 250
    // and the sixth, 300, triggers the load step.
    if (static_cast<uint64_t>(++g_lode.loadTimer) * c.dwElapsedMs >= kLoadPeriodMs) {
        g_lode.loadTimer = 0;
        HLDXSetLoad();
    }
    if (loop.sendTurn) {
        ask(loop);
    } else {
        receive(loop);
    }
}

// The reset command; the answer carries the unit number. A unit that does not
// answer is not there.
int handshake() {
    g_nLodeUnit = 0;
    PurgePort();
    sendCommand("%d,RS%c", 0);
    char answer[kLodeReplyBuffer] = {};
    int held = 0;
    // Only empty reads are followed by a pause, so the pauses add up to at most 20 times 50 ms,
    // one second. A complete line that does not parse fails at once.
    for (int read = 0; read < kResetReads; ++read) {
        const int n = ReadPort(answer + held, std::min(7, kLodeReplyBuffer - held));
        if (n == 0) {
            libraryClock().sleepMs(50);
            continue;
        }
        held += n;
        const char* cr = static_cast<const char*>(std::memchr(answer, kCr, static_cast<size_t>(held)));
        if (!cr) {
            if (held == kLodeReplyBuffer) held = 0;
            continue;
        }
        if (const std::optional<LodeAnswer> reset = parseLodeAnswer(std::string_view(answer, size_t(cr - answer)))) {
            g_nLodeUnit = reset->unit;
            return 0;
        }
        return 1;
    }
    return 1;
}

void setLoad() {
    // A button event overrides the calculated target with a fixed 100 W. For unit 1 the command is
    // then "1,SP100" and a CR.
    const int watts = g_ComStuff.bButtonEvent ? kButtonEventWatts : g_nLodeWatts;
    char command[32];
    const int length = std::snprintf(command, sizeof command, "%d,SP%d%c", g_nLodeUnit, watts, kCr);
    WritePort(command, length);
}

// Skips leading spaces and takes digits only, so a sign is refused. The cap on every step prevents
// overflow: "1234567" yields 99999. On failure the text is left unconsumed.
bool readNumber(std::string_view& text, int& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t first = i;
    value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = std::min(value * 10 + (text[i++] - '0'), 99999);
    if (i == first) return false;
    text.remove_prefix(i);
    return true;
}

}  // namespace

// Accepts a comma or a space as separator, and spaces before either number or at the end: " 1, 150
// " gives unit 1 and value 150. "1 ,150" is refused because the space already counts as the
// separator, and "1,15x" because of the trailing letter.
std::optional<LodeAnswer> parseLodeAnswer(std::string_view text) {
    LodeAnswer answer;
    if (!readNumber(text, answer.unit) || text.empty() || (text[0] != ',' && text[0] != ' ')) return std::nullopt;
    text.remove_prefix(1);
    if (!readNumber(text, answer.value)) return std::nullopt;
    if (text.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
    return answer;
}

const InlineMachine kLodeMachine = [] {
    InlineMachine m;
    m.name = "Lode";
    m.handshake = handshake;
    m.loopStart = startLoop;
    m.pass = pass;
    m.setLoad = setLoad;
    return m;
}();

}  // namespace ergolink
