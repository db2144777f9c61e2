/*
 * Runs a trainer over a serial port as a half-duplex exchange: one pass of the generic loop asks,
 * the next reads the answer, and loop.sendTurn says whose turn it is. The asking pass also sends
 * the load from time to time. An answer is decoded in one of two forms, its speed smoothed through
 * the window, and the result put into the loop's values and the stats store. The state in
 * g_velodyne lasts across passes, so startLoop has to run before the first one.
 */
#include "Ergolink/devices/velodyne/velodyne.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ergolink {

namespace {

constexpr const char* kVelodyneUnit = "Velodyne";
// The two answers differ in length, and the number of bytes read is what tells the forms apart.
constexpr int kAsciiAnswer = 14;
constexpr int kBinaryAnswer = 5;
constexpr uint32_t kLoadPeriodMs = 201;
// Without an answer for this long the rider stands.
constexpr uint32_t kNoAnswerMs = 3000;

mv2::Clock& clock() { return libraryClock(); }

bool sendText(const std::string& text) {
    return WritePort(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

// The clamp keeps the number at three digits, so the command has a fixed length: 80 goes out as
// "W080\r".
std::string weightCommand() {
    char command[16];
    std::snprintf(command, sizeof command, "W%03d\r", std::clamp(g_ComStuff.nWeightLb, 0, 999));
    return command;
}

enum class Form { Unknown, Ascii, Binary };

struct VelodyneLoop {
    Form form = Form::Unknown;
    VelodyneSpeedWindow window;
    // Counts asking passes since the last load, not milliseconds; ask multiplies it by the pass
    // time.
    uint32_t loadTimer = 0;
    uint32_t lastAnswerMs = 0;
    MachineNotices notices{kVelodyneUnit, "Velodyne trainer"};
};

// One generic loop runs at a time; its start resets this.
VelodyneLoop g_velodyne;

void startLoop() {
    g_velodyne = VelodyneLoop{};
    g_velodyne.lastAnswerMs = g_ComStuff.dwNow;
}

void ask(GenericLoop& loop) {
    const ComStuff& c = g_ComStuff;
    // Late bytes of an earlier answer would change the count that receive relies on, so they go
    // before the next question.
    PurgePort();
    // With dwElapsedMs at 50, four asks make 200 and fall short of 201; the fifth sends the load.
    // The 64-bit product cannot wrap.
    if (static_cast<uint64_t>(++g_velodyne.loadTimer) * c.dwElapsedMs >= kLoadPeriodMs) {
        g_velodyne.loadTimer = 0;
        HLDXSetLoad();
        clock().sleepMs(100);
    }
    sendText("R\r");
    loop.sendTurn = false;
    // With an external heart-rate device the stats are stored on the asking pass too, so its value
    // need not wait for an answer from the trainer.
    if (c.nExtHRDevice != 0 && loop.heartRate != 0) {
        StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
    }
}

// An ASCII answer that parsed begins with a blank, a digit or a point, so its first byte sets the
// flag even at heart rate 0. A binary answer sets it only with a nonzero heart rate.
void heardHeartRate(int heartRate, uint8_t firstByte) {
    if (heartRate != 0 || firstByte != 0) g_ComStuff.bHasHR = true;
}

void takeAscii(GenericLoop& loop, const uint8_t* bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), kAsciiAnswer);
    const std::optional<VelodyneReading> reading = parseVelodyneAscii(text);
    // This return comes before lastAnswerMs moves, so a run of unreadable answers ends as silence
    // in receive.
    if (!reading) {
        g_velodyne.notices.refused("an answer without its numbers: " + describeBytes(bytes, kAsciiAnswer));
        return;
    }
    g_velodyne.lastAnswerMs = g_ComStuff.dwNow;
    g_velodyne.notices.heard();
    loop.speed = g_velodyne.window.add(reading->speed);
    if (loop.speed < 0.0f || loop.speed >= 50.0f) return;
    heardHeartRate(reading->heartRate, bytes[0]);
    if (g_ComStuff.nExtHRDevice == 0) loop.heartRate = reading->heartRate;
    loop.cadence = 0;
    loop.watts = reading->watts;
    StoreStats(loop.speed, 0, loop.heartRate, loop.watts, loop.turn, loop.gear);
}

void takeBinary(GenericLoop& loop, const uint8_t* bytes) {
    g_velodyne.lastAnswerMs = g_ComStuff.dwNow;
    g_velodyne.notices.heard();
    // Tenths in big-endian order: bytes 0 and 200 give 20.0. The power below has the same order
    // without the scale, so 1 and 44 give 300.
    const float v = static_cast<float>(bytes[1] * 256 + bytes[2]) * 0.1f;
    // A jump to 50 mph or more counts only from a speed above 45.
    if (v < 50.0f || loop.speed > 45.0f) loop.speed = g_velodyne.window.add(v);
    heardHeartRate(bytes[0], bytes[0]);
    if (g_ComStuff.nExtHRDevice == 0) loop.heartRate = bytes[0];
    loop.cadence = 0;
    loop.watts = bytes[3] * 256 + bytes[4];
    StoreStats(loop.speed, 0, loop.heartRate, loop.watts, loop.turn, loop.gear);
}

void receive(GenericLoop& loop) {
    VelodyneLoop& s = g_velodyne;
    const ComStuff& c = g_ComStuff;
    // Set before anything is read: whatever comes, or nothing, the next pass asks again.
    loop.sendTurn = true;
    uint8_t answer[kAsciiAnswer] = {};
    int got = 0;
    // Until the form is known the longer length is requested. A count of 14 or 5 fixes the form
    // until the next startLoop, and those bytes are used in this same pass because got is no
    // longer 0; another count is dropped and the form stays open.
    if (s.form == Form::Unknown) {
        got = ReadPort(answer, kAsciiAnswer);
        if (got == kAsciiAnswer) s.form = Form::Ascii;
        if (got == kBinaryAnswer) s.form = Form::Binary;
    }
    if (s.form == Form::Ascii) {
        if (got == 0) got = ReadPort(answer, kAsciiAnswer);
        if (got == kAsciiAnswer) takeAscii(loop, answer);
    } else if (s.form == Form::Binary) {
        if (got == 0) got = ReadPort(answer, kBinaryAnswer);
        if (got == kBinaryAnswer) takeBinary(loop, answer);
    }
    const uint32_t quiet = c.dwNow - s.lastAnswerMs;
    if (quiet > kNoAnswerMs) {
        // Emptied so that speeds from before the silence do not enter the mean when answers
        // resume.
        s.window.reset();
        loop.speed = 0.0f;
        loop.watts = 0;
        if (c.nExtHRDevice == 0) loop.heartRate = 0;
        StoreStats(0.0f, 0, loop.heartRate, 0, loop.turn, loop.gear);
        s.notices.silent(quiet);
    }
}

void pass(GenericLoop& loop) {
    if (loop.sendTurn) {
        ask(loop);
    } else {
        receive(loop);
    }
}

// The weight, the start and the stop; the trainer need not answer.
int handshake() {
    if (sendText(weightCommand())) {
        clock().sleepMs(200);
        sendText("S\r");
        clock().sleepMs(500);
        sendText("T\r");
    }
    return 0;
}

// Returns 1 only when both commands were written whole; no answer is waited for.
int start() {
    if (!sendText(weightCommand())) return 0;
    clock().sleepMs(200);
    return sendText("S\r") ? 1 : 0;
}

void setLoad() {
    sendText(velodyneGradeCommand(HLDXGetGradeValue(0)));
    clock().sleepMs(100);
}

void goodbye() { sendText("T\r"); }

// The number at `from`: blanks, then digits with at most one point.
bool numberAt(std::string_view text, size_t from, float& value) {
    size_t i = from;
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t first = i;
    bool point = false;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !point))) {
        point = point || text[i] == '.';
        ++i;
    }
    const std::string number(text.substr(first, i - first));
    // A lone point, a minus sign or an empty field has no digit and is refused, with value left
    // untouched.
    if (number.find_first_of("0123456789") == std::string::npos) return false;
    value = std::strtof(number.c_str(), nullptr);
    return true;
}

}  // namespace

// A field ends at its first character that cannot belong to the number, not at a fixed width: " 72
// 20.5  150 " gives 72, 20.5 and 150.
std::optional<VelodyneReading> parseVelodyneAscii(std::string_view answer) {
    float heartRate = 0, speed = 0, watts = 0;
    if (answer.size() < kAsciiAnswer || !numberAt(answer, 0, heartRate) || !numberAt(answer, 4, speed) ||
        !numberAt(answer, 9, watts)) {
        return std::nullopt;
    }
    return VelodyneReading{clampedTrunc(heartRate, 0, 999), speed, clampedTrunc(watts, 0, 99999)};
}

std::string velodyneGradeCommand(float grade) {
    const int g = clampedTrunc(grade * 10.0f, -150, 150);
    char command[16];
    if (g >= 0) {
        std::snprintf(command, sizeof command, "G %d.%d\r", g / 10, g % 10);
    } else {
        // The sign is written by hand, since the whole part of -0.5 is 0 and would lose it. The
        // minus takes the place of the blank, so both signs give the same length.
        std::snprintf(command, sizeof command, "G-%d.%d\r", -g / 10, -g % 10);
    }
    return command;
}

// The zeros count in the mean at first: three speeds of 30 return 10, 20 and 30. Once five values
// are held, a new one enters the mean two calls later.
float VelodyneSpeedWindow::add(float speed) {
    if (count_ < 5) {
        values_[count_++] = speed;
    } else {
        std::memmove(values_, values_ + 1, 4 * sizeof(float));
        values_[4] = speed;
        // The dip is mended at index 3, before it moves into the averaged three. For 20, 10, 20
        // the test is 12.5 below 20 on both sides, and the 10 becomes 20.
        if (values_[3] * 1.25f < values_[2] && values_[3] * 1.25f < values_[4]) {
            values_[3] = (values_[2] + values_[4]) * 0.5f;
        }
    }
    return (values_[0] + values_[1] + values_[2]) * (1.0f / 3.0f);
}

const InlineMachine kVelodyneMachine = [] {
    InlineMachine m;
    m.name = "Velodyne";
    m.handshake = handshake;
    m.start = start;
    m.loopStart = startLoop;
    m.pass = pass;
    m.setLoad = setLoad;
    m.goodbye = goodbye;
    return m;
}();

}  // namespace ergolink
