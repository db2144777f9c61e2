/*
 * Holds a text dialogue with four machines in strict alternation: one pass sends a question, and
 * the passes after it read until an answer line, or too long a time without a valid record, hands
 * the turn back. An answer is located in its line, split into fields, checked for plausible values
 * and copied into the generic loop's state, from which the next load is worked out and the
 * statistics are stored. What must last between passes sits in one shared object that the loop
 * start resets, so that start has to run before the first pass.
 */
#include "Ergolink/devices/hollmar/hollmar.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "platform/serial/port_handles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ergolink {

namespace {

constexpr const char* kHollmarUnit = "Hollmar";
constexpr int kQb3 = 13;
constexpr int kVantor = 33;
constexpr int kTm7 = 113;
constexpr int kAquastride = 304;
constexpr int kRecordBuffer = 40;
constexpr int kMinRecord = 18;  // bytes with the CR LF
// Empty reads are counted over the whole line, not in a row: with 10 ms before each read, the 21st
// gives the line up after at least 210 ms.
constexpr int kMaxMisses = 20;
constexpr uint32_t kNoRecordMs = 3000;
constexpr uint32_t kButtonWindowMs = 250;
constexpr int kMaxLoad = 800;
constexpr int kMinCourseLoad = 25;

mv2::Clock& clock() { return libraryClock(); }

// True when every byte was taken. The callers here do not look at the result, so a question that
// failed to go out shows up only as a missing answer.
bool sendText(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    return WritePort(text, length) == length;
}

// Eight fields are parted by seven tabs and the nine of the ES3 answer by eight; these counts must
// match the fields parseHollmarRecord reads.
constexpr size_t kRecordTabs = 7;  // the tabs of the ST and PW pattern
constexpr size_t kEs3Tabs = 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a record as sscanf reads it with a pattern of "%d", "%s" and tabs.
class PatternReader {
public:
    // Keeps a view and no copy, so the text must outlive the reader.
    explicit PatternReader(std::string_view text) : text_(text) {}
    // "%d": white space, a sign, at least one digit (held to a million).
    bool number(int& out) {
        skipSpace();
        bool negative = false;
        // Either sign is stepped over but only a minus negates; a sign with no digit behind it
        // fails the field.
        if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+')) negative = text_[at_++] == '-';
        if (at_ >= text_.size() || !isDigit(text_[at_])) return false;
        int value = 0;
        // The cap is applied at each digit, so no step exceeds 10000009 and an int cannot
        // overflow, however long the run of digits.
        for (; at_ < text_.size() && isDigit(text_[at_]); ++at_)
            value = std::min(value * 10 + (text_[at_] - '0'), 1000000);
        out = negative ? -value : value;
        return true;
    }
    // "%s": white space, then a word of at least one character that is not.
    bool word() {
        skipSpace();
        const size_t from = at_;
        while (at_ < text_.size() && !isSpace(text_[at_])) ++at_;
        return at_ > from;
    }
    // A tab of the pattern takes any white space, and so does what may follow the last field.
    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    }
    bool atEnd() {
        skipSpace();
        return at_ == text_.size();
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

struct HollmarLoop {
    bool nextIsEs3 = false;  // the Aquastride's next question
    bool askedEs3 = false;   // what the answer being read answers
    uint32_t lastValidMs = 0;
    // True while the loop holds values not yet stored, be it a plausible record or the zeros after
    // silence; computeLoad clears it once a course is loaded.
    bool valid = false;
    // Power of the last ES3 answer, kept because the speed is worked out only when the ST answer
    // arrives.
    int es3Watts = 0;
    uint32_t downCheck = 0, upCheck = 0;
    HollmarButtonWindow buttons;
    MachineNotices notices{kHollmarUnit, "Hollmar ergometer"};
};

// One generic loop runs at a time; its start resets this.
HollmarLoop g_hollmar;

void startLoop() {
    g_hollmar = HollmarLoop{};
    // Silence is counted from the loop's start. Left at 0, the first reading pass would already
    // see a gap of more than 3000 ms once dwNow is past that value.
    g_hollmar.lastValidMs = g_ComStuff.dwNow;
}

void readCableButtons() {
    ComStuff& c = g_ComStuff;
    mv2::serial::SerialPort::ModemStatus lines;
    if (auto* port = mv2::serial::PortFromHandle(c.hPort)) port->modemStatus(lines);
    // A code still waiting in the record (HLDXGetButton not 0) holds a new press back, so the
    // waiting one is not overwritten.
    const uint8_t code = g_hollmar.buttons.take(c.nButtonTimer, c.dwElapsedMs, HLDXGetButton(0), lines.cts, lines.dsr);
    if (code == 0) return;
    HLDXSetButton(code, 0);
    c.bButtonEvent = true;
}

void sendQuestion(GenericLoop& loop) {
    // Late bytes of an earlier answer are dropped here; otherwise they would be read as the answer
    // to this question.
    PurgePort();
    if (loop.code == kAquastride) {
        // Must be noted before the flip below, since the reading passes pick the record layout
        // from it.
        g_hollmar.askedEs3 = g_hollmar.nextIsEs3;
        sendText(g_hollmar.nextIsEs3 ? "ES3\r\n" : "ST\r\n");
        g_hollmar.nextIsEs3 = !g_hollmar.nextIsEs3;
    } else {
        char command[16];
        // A load of 25 goes out as "PW0025"; the clamp also keeps the number to four digits.
        std::snprintf(command, sizeof command, "PW%04d\r\n", std::clamp(loop.load, 0, kMaxLoad));
        sendText(command);
    }
    loop.sleep = true;
    loop.sendTurn = false;
}

// Checks a record before changing anything, so a refused one leaves the previous values in place
// and does not restart the silence count.
bool takeRecord(GenericLoop& loop, const HollmarRecord& r) {
    const ComStuff& c = g_ComStuff;
    const bool plausibleHeart = r.heartRate == 0 || (r.heartRate >= 51 && r.heartRate <= 239);
    if (loop.code == kAquastride) {
        if (g_hollmar.askedEs3) {
            if (r.es3Cadence < 0 || r.es3Power < 0) return false;
            loop.cadence = r.es3Cadence;
            g_hollmar.es3Watts = r.es3Power;
            loop.watts = r.es3Power;
            return true;
        }
        if (!plausibleHeart) return false;
        loop.heartRate = r.heartRate;  // the rower's own belt, also beside an external one
        const float watts = static_cast<float>(g_hollmar.es3Watts);
        // With 125 W the speed is about 5.0 * 0.6934 * 2.2356 = 7.75. Below 1 W the fixed value
        // applies instead of the curve, and a cadence of 0 gives 0 whatever the power.
        loop.speed = loop.cadence < 1
                         ? 0.0f
                         : (watts < 1.0f ? 2.0275015830993652f : std::pow(watts, 0.3333f) * 0.6934f) * 2.2356f;
        return true;
    }
    const bool plausibleSpeed = r.speedField == 0 || (r.speedField >= 36 && r.speedField <= 649);
    // The fields may carry a sign; no cadence or power is below 0.
    const bool plausiblePower = r.powerA >= 0 && r.powerA < 601 && r.powerB >= 0;
    // One implausible field refuses the whole record. A cadence of 150 to 179 still passes and is
    // then held to 150.
    if (!plausibleHeart || r.cadence < 0 || r.cadence >= 180 || !plausiblePower || !plausibleSpeed) return false;
    if (c.nExtHRDevice == 0) loop.heartRate = r.heartRate;
    loop.cadence = std::min(r.cadence, 150);
    loop.watts = loop.code == kQb3 ? r.powerA : r.powerB;
    // A field of 100 becomes 6.21; the accepted 36 to 649 become about 2.2 to 40.3.
    if (loop.code == kTm7) loop.speed = static_cast<float>(r.speedField) * 0.0621f;
    return true;
}

void refuse(const char* what, const char* data, int fill) {
    g_hollmar.notices.refused(what + describeBytes(reinterpret_cast<const uint8_t*>(data), fill));
}

// Takes the line that ends the data (its CR LF not counted). True when it was
// a record, valid or not; false when it was refused.
bool takeLine(GenericLoop& loop, std::string_view line, const char* data, int fill) {
    const size_t start = hollmarRecordStart(line, g_hollmar.askedEs3);
    // npos is turned into an empty record first, because substr throws for a start beyond the end;
    // the length check below then refuses it.
    const std::string_view record = start == std::string_view::npos ? std::string_view() : line.substr(start);
    // The minimum counts the CR LF, which the record no longer holds, so 16 characters are enough.
    if (record.size() + 2 < kMinRecord) {
        refuse("a line too short for a record: ", data, fill);
        return false;
    }
    const std::optional<HollmarRecord> parsed = parseHollmarRecord(record, g_hollmar.askedEs3);
    if (!parsed) {
        refuse("a line that is no record: ", data, fill);
        return false;
    }
    // A well-formed record with implausible values clears the flag: its turn still ends and the
    // load is still computed, but nothing is stored.
    g_hollmar.valid = takeRecord(loop, *parsed);
    if (g_hollmar.valid) {
        g_hollmar.lastValidMs = g_ComStuff.dwNow;
        g_hollmar.notices.heard();
    }
    return true;
}

// Reads on until a line ends or the machine falls quiet. True when a line came:
// a record or a refused line, either ends the receive turn.
bool readLine(GenericLoop& loop) {
    char data[kRecordBuffer] = {};
    // With nothing waiting the pass ends at once; the pauses below are spent only on a line that
    // has begun.
    int fill = ReadPort(data, 1);
    if (fill == 0) return false;
    int misses = 0;
    while (g_ComStuff.bRunning) {
        const std::string_view held(data, static_cast<size_t>(fill));
        const size_t end = held.find("\r\n");
        if (end != std::string_view::npos) {
            takeLine(loop, held.substr(0, end), data, fill);
            return true;
        }
        // Without emptying the full buffer the next read would have room for 0 bytes and no line
        // end could be found any more.
        if (fill == kRecordBuffer) {
            refuse("40 bytes without a line end: ", data, fill);
            fill = 0;
        }
        clock().sleepMs(10);
        const int n = ReadPort(data + fill, kRecordBuffer - fill);
        // Giving up also loses the bytes read so far, as the buffer lives only for this call.
        if (n == 0 && ++misses > kMaxMisses) return false;
        fill += n;
    }
    return false;
}

void computeLoad(GenericLoop& loop) {
    ComStuff& c = g_ComStuff;
    const float grade = HLDXGetGradeValue(0);
    int load = 0;
    if (loop.code == kTm7) {
        load = hollmarInclineWatts(grade);
    } else if (loop.code == kQb3 || loop.code == kVantor) {
        // With gear buttons the rider's gear sets the speed, and the modelled power becomes both
        // the load and the reported watts, replacing the machine's own. Without them the gear
        // follows from the cadence and the measured watts stay.
        if (c.bHasGearButtons) {
            loop.speed = SpeedFromCadence(loop.cadence, HLDXGetGear(0));
            loop.gear = -1;
            load = WattsFromSpeed(loop.speed, grade, HLDXGetWatts(0), c.dwElapsedMs, 20);
            loop.watts = load;
        } else {
            loop.gear = AutoShiftGear(loop.gear, loop.cadence, c.dwNow, g_hollmar.downCheck, g_hollmar.upCheck);
            loop.speed = SpeedFromCadence(loop.cadence, loop.gear);
            load = WattsFromCadence(loop.gear, loop.cadence, loop.speed, grade);
        }
    }
    // Without a course the next power question carries "PW0000" and no statistics are stored.
    if (!c.bCourseLoaded) {
        loop.load = 0;
        return;
    }
    loop.load = std::max(load, kMinCourseLoad);
    // The flag keeps one record from being stored twice and keeps a refused one from being stored
    // at all.
    if (g_hollmar.valid) StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
    g_hollmar.valid = false;
}

void pass(GenericLoop& loop) {
    const ComStuff& c = g_ComStuff;
    if (loop.code == kVantor && c.bCourseLoaded) readCableButtons();
    if (loop.sendTurn) {
        sendQuestion(loop);
        return;
    }
    // A line that is no record is an answer too: the next question goes out at
    // once instead of after the 3 s without a record.
    const bool answered = readLine(loop);
    // Without an answer the turn stays with reading, so an unanswered question is not repeated
    // until the silence limit below is passed.
    loop.sleep = answered;
    loop.sendTurn = answered;
    const uint32_t quiet = c.dwNow - g_hollmar.lastValidMs;
    if (quiet > kNoRecordMs) {
        if (c.nExtHRDevice == 0) loop.heartRate = 0;
        loop.cadence = 0;
        loop.watts = 0;
        loop.speed = 0.0f;
        loop.sendTurn = true;
        // Marks the zeros as values to store. lastValidMs stays as it is, so each later reading
        // pass without a valid record zeroes and asks again.
        g_hollmar.valid = true;
        g_hollmar.notices.silent(quiet);
    }
    if (loop.sendTurn) computeLoad(loop);
}

// Reads single bytes, 50 ms after an empty read, at most 20 times, until
// "ACK\r\n" or "RUN\r\n" opens the answer.
bool waitForAckOrRun() {
    char answer[16] = {};
    int held = 0;
    // The five bytes of a word use up five tries, which leaves at most 15 pauses, 750 ms, for it
    // to arrive in.
    for (int tries = 0; tries < 20; ++tries) {
        if (held < static_cast<int>(sizeof answer) && ReadPort(answer + held, 1) == 1) {
            ++held;
        } else {
            clock().sleepMs(50);
        }
        // Only the start of the answer is compared: a stray byte in front shifts the word and the
        // match fails, while bytes behind it do no harm.
        if (held >= 5 && (std::memcmp(answer, "ACK\r\n", 5) == 0 || std::memcmp(answer, "RUN\r\n", 5) == 0)) {
            return true;
        }
    }
    return false;
}

// Returns 1 when the loop may run and 0 when codes 33 or 113 answer neither form of the CM
// command; the other codes need no greeting.
int start() {
    const int code = g_ComStuff.nDeviceType;
    if (code == kQb3) {
        uint8_t ignored[50];
        ReadPort(ignored, sizeof ignored);
        return 1;
    }
    if (code != kVantor && code != kTm7) return 1;
    sendText("CM\r\n");
    clock().sleepMs(100);
    if (waitForAckOrRun()) return 1;
    sendText("CM \r\n");
    clock().sleepMs(100);
    if (!waitForAckOrRun()) return 0;
    sendText("PW0025");
    return 1;
}

void goodbye() {
    if (g_ComStuff.nDeviceType != kVantor) return;
    sendText("PW0025");
    clock().sleepMs(500);
}

}  // namespace

// "120\t80\t250\t0\t150\t0\tA\t148" gives heart rate 120, cadence 80, speed field 250, power A 150
// and power B 148. An empty field is skipped like white space, so the later ones move up, the last
// is missing and the record is refused.
std::optional<HollmarRecord> parseHollmarRecord(std::string_view record, bool afterEs3) {
    PatternReader reader(record);
    HollmarRecord r;
    int ignored = 0;
    bool filled;
    if (afterEs3) {
        filled = reader.number(ignored) && reader.number(ignored) && reader.number(r.es3Cadence) &&
                 reader.number(ignored) && reader.number(ignored) && reader.number(r.es3Power) &&
                 reader.number(ignored) && reader.number(ignored) && reader.word();
    } else {
        filled = reader.number(r.heartRate) && reader.number(r.cadence) && reader.number(r.speedField) &&
                 reader.number(ignored) && reader.number(r.powerA) && reader.number(ignored) && reader.word() &&
                 reader.number(r.powerB);
    }
    if (!filled || !reader.atEnd()) return std::nullopt;
    return r;
}

// In "x 120\t80\t0\t0\t150\t0\tA\t150" the seventh tab from the end follows 120; stepping back
// over the digits and one more character starts the record at the blank, and the x is left out.
size_t hollmarRecordStart(std::string_view line, bool afterEs3) {
    const size_t tabs = afterEs3 ? kEs3Tabs : kRecordTabs;
    size_t counted = 0;
    size_t at = line.size();
    while (at > 0 && counted < tabs) {
        if (line[--at] == '\t') ++counted;
    }
    if (counted < tabs) return std::string_view::npos;
    while (at > 0 && line[at - 1] == ' ') --at;
    while (at > 0 && isDigit(line[at - 1])) --at;
    // Keeping the character before the digits preserves a minus sign, and lets a letter stuck to
    // the number fail the parse instead of passing unseen.
    return at > 0 ? at - 1 : 0;
}

int hollmarInclineWatts(float grade) {
    // NaN has to be caught first: it fails each comparison below and would end at 25.
    if (std::isnan(grade) || grade == 0.0f) return 100;
    if (grade > 12.0f) return 400;
    if (grade > 0.0f) return clampedTrunc(grade * 25.0f + 100.0f, 100, 400);
    // A grade of -1 gives 2 * 25 + 25 = 75.
    if (grade >= -3.0f) return clampedTrunc((grade + 3.0f) * 25.0f + 25.0f, 25, 100);
    return 25;
}

uint8_t HollmarButtonWindow::take(uint32_t& buttonTimer, uint32_t elapsedMs, uint8_t currentButton, bool cts,
                                  bool dsr) {
    if (!open) {
        ++buttonTimer;
        // Time is estimated as calls times the current pass length: at 40 ms the sixth call gives
        // 240 and the seventh 280, which opens the window. The product is taken in 64 bits so it
        // cannot wrap.
        if (static_cast<uint64_t>(buttonTimer) * elapsedMs > kButtonWindowMs) {
            buttonTimer = 0;
            open = true;
        }
    }
    // The call that opens the window can already take a press. It closes only when a code is
    // returned, so idle lines leave it open for the next press.
    if (!open || currentButton != 0) return 0;
    const uint8_t code = dsr ? 0x20 : cts ? 0x40 : 0;
    if (code != 0) open = false;
    return code;
}

const InlineMachine kHollmarMachine = [] {
    InlineMachine m;
    m.name = "Hollmar";
    m.start = start;
    m.loopStart = startLoop;
    m.pass = pass;
    m.goodbye = goodbye;
    return m;
}();

}  // namespace ergolink
