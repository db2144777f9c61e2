/*
 * Talks to a treadmill in checksummed frames, with one query open at a time: a pass either sends a
 * query and waits for its ACK, or collects the reply, stores its value and acknowledges it.
 * Incline changes are sent between a reply and the next query. The start has to run before the
 * loop, because it finds out whether the belt can be raised and sets the running flag the loop
 * depends on. The poll state lives inside the loop function, so each run begins afresh.
 */
#include "Ergolink/devices/hpcosmos/hpcosmos.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"

#include <algorithm>
#include <cctype>

namespace ergolink {

namespace {

constexpr const char* kHPCosmosUnit = "HPCosmos";
constexpr int kHPCosmosCode = 112;
constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kEtb = 0x17;
// A reply that fills the buffer is refused, so the longest one accepted has 48 bytes.
constexpr int kMaxReply = 49;
constexpr int kAckBytes = 10;
constexpr int kAckEmptyReads = 11;
// A query that got its ACK but no reply is followed by the next one after this.
constexpr uint32_t kReplyWithinMs = 1000;
// Without a reply for this long the belt's values are 0.
constexpr uint32_t kNoReplyMs = 3000;

void send(const std::string& frame) { WritePort(frame.data(), static_cast<int>(frame.size())); }
void sendAck() { WritePort(&kHPCosmosAck, 1); }

// True at the first ACK among up to ten bytes; false after eleven reads that
// bring nothing.
bool waitAck() {
    // Noise and silence are limited separately; mixed, they end the wait after 20 reads at most.
    // Bytes before the ACK are lost.
    int bytes = 0, empty = 0;
    while (bytes < kAckBytes && empty < kAckEmptyReads) {
        uint8_t byte = 0;
        if (ReadPort(&byte, 1) != 1) {
            ++empty;
            continue;
        }
        if (byte == kHPCosmosAck) return true;
        ++bytes;
    }
    return false;
}

struct CosmosLoopState {
    // True when the next pass may ask; false from the ACK of a query until its reply comes or is
    // given up.
    bool sendFlag = true;
    int poll = 0;
    // Starting at 0 means a course that begins flat or downhill sends no incline.
    float lastGradeSent = 0.0f;
    float speed = 0.0f;
    int heartRate = 0;
    uint32_t askedAtMs = 0;
    uint32_t lastReplyMs = 0;
    MachineNotices notices{kHPCosmosUnit, "h/p/cosmos treadmill"};
};

void ask(CosmosLoopState& s) {
    PurgePort();
    // Polls 0, 1 and 2 ask for S01 and poll 3 for P01, so the speed is refreshed three times as
    // often as the heart rate.
    send(hpCosmosFrame(s.poll < 3 ? "S01" : "P01"));
    // Moves on even when no ACK follows, so the next pass asks the next query in the cycle.
    s.poll = (s.poll + 1) % 4;
    if (waitAck()) {
        s.sendFlag = false;
        s.askedAtMs = g_ComStuff.dwNow;
    }
}

void takeReply(CosmosLoopState& s, const std::string& frame, int turn) {
    const ComStuff& c = g_ComStuff;
    // Bytes before the SOH are skipped, as parseHPCosmosReply insists on it in first place.
    const size_t soh = frame.find(static_cast<char>(kSoh));
    const std::optional<HPCosmosReply> reply =
        soh == std::string::npos ? std::nullopt : parseHPCosmosReply(std::string_view(frame).substr(soh));
    if (reply) {
        if (reply->query == 'S') s.speed = reply->value * 2.2356f;
        if (reply->query == 'P' && c.nExtHRDevice == 0) {
            const int rate = clampedTrunc(reply->value, 0, 9999);
            // A rate above 220 counts as no reading and becomes 0.
            s.heartRate = rate > 220 ? 0 : rate;
        }
        StoreStats(s.speed, 0, s.heartRate, 0, turn, 0);
        // Either kind of reply restarts the silence count, so a P reply also keeps the last speed
        // alive.
        s.lastReplyMs = c.dwNow;
        s.notices.heard();
    } else {
        s.notices.refused("a reply that does not read: " +
                          describeBytes(reinterpret_cast<const uint8_t*>(frame.data()), int(frame.size())));
    }
}

void followGrade(CosmosLoopState& s) {
    const float grade = HLDXGetGradeValue(0);
    // A steady 3.0 is sent once. A change from 3.0 to -2.0 sends once more and is remembered as 0,
    // so further negative grades send nothing.
    if ((grade > 0.0f && grade != s.lastGradeSent) || (grade <= 0.0f && s.lastGradeSent > 0.0f)) {
        HLDXSetLoad();
        s.lastGradeSent = grade > 0.0f ? grade : 0.0f;
    }
}

void readReply(CosmosLoopState& s, int turn) {
    const ComStuff& c = g_ComStuff;
    char buffer[kMaxReply] = {};
    int held = ReadPort(buffer, kMaxReply);
    if (held == 0) {
        // The time runs from the ACK. sendFlag is the only thing changed, so the next pass asks
        // while the old values stay.
        if (c.dwNow - s.askedAtMs > kReplyWithinMs) s.sendFlag = true;
        return;
    }
    s.sendFlag = true;
    // Collects the rest byte by byte until the ETB; a read that brings nothing ends the
    // collecting, and the part frame is refused.
    while (held < kMaxReply && static_cast<uint8_t>(buffer[held - 1]) != kEtb && ReadPort(buffer + held, 1) == 1)
        ++held;
    const std::string frame(buffer, static_cast<size_t>(held));
    if (held < kMaxReply && static_cast<uint8_t>(buffer[held - 1]) == kEtb) {
        takeReply(s, frame, turn);
    } else {
        s.notices.refused("a reply without its ETB: " + describeBytes(reinterpret_cast<const uint8_t*>(buffer), held));
    }
    // A refused reply is acknowledged as well, and the grade is followed after it too. No reply is
    // awaited at this point that a purge in the incline exchange could discard.
    sendAck();
    followGrade(s);
}

}  // namespace

// "S01" sums to 83 + 48 + 49 = 180, of which the last two decimal digits are sent: SOH, "S0180",
// ETB.
std::string hpCosmosFrame(std::string_view text) {
    int sum = 0;
    for (char ch : text) sum += static_cast<uint8_t>(ch);
    std::string frame(1, static_cast<char>(kSoh));
    frame.append(text);
    frame.push_back(static_cast<char>('0' + (sum % 100) / 10));
    frame.push_back(static_cast<char>('0' + sum % 10));
    frame.push_back(static_cast<char>(kEtb));
    return frame;
}

std::string hpCosmosInclineFrame(float grade) {
    // Tenths are cut off, not rounded, and held to 0.0 to 9.9: a grade of 4.5 gives 45 and the
    // text "E034.5", while 12 gives "E039.9".
    const int a = clampedTrunc(grade * 10.0f, 0, 99);
    const char text[] = {'E', '0', '3', static_cast<char>('0' + a / 10), '.', static_cast<char>('0' + a % 10)};
    return hpCosmosFrame(std::string_view(text, sizeof text));
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of a text (digits, a point, digits); nullopt when
// the text does not begin with a digit.
std::optional<float> leadingDecimal(std::string_view text) {
    if (text.empty() || !isDigit(text[0])) return std::nullopt;
    double value = 0.0;
    size_t at = 0;
    // The whole part is capped at a million, so a long run of digits stays finite; whatever
    // follows the number is ignored.
    for (; at < text.size() && isDigit(text[at]); ++at) value = std::min(value * 10.0 + (text[at] - '0'), 1e6);
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        for (++at; at < text.size() && isDigit(text[at]); ++at, scale *= 0.1) value += (text[at] - '0') * scale;
    }
    return static_cast<float>(value);
}

// Whether the text ends in two digits that are the checksum of the frame's
// bytes after the SOH up to them.
bool endsInCheckDigits(std::string_view afterSoh) {
    const size_t n = afterSoh.size();
    if (n < 2 || !isDigit(afterSoh[n - 2]) || !isDigit(afterSoh[n - 1])) return false;
    int sum = 0;
    for (char ch : afterSoh.substr(0, n - 2)) sum += static_cast<uint8_t>(ch);
    return sum % 100 == (afterSoh[n - 2] - '0') * 10 + (afterSoh[n - 1] - '0');
}

}  // namespace

std::optional<HPCosmosReply> parseHPCosmosReply(std::string_view frame) {
    // SOH, three characters, at least one of the value, ETB.
    if (frame.size() < 6 || static_cast<uint8_t>(frame[0]) != kSoh || static_cast<uint8_t>(frame.back()) != kEtb) {
        return std::nullopt;
    }
    const char query = static_cast<char>(std::toupper(static_cast<unsigned char>(frame[1])));
    // The letter is accepted in either case, but the checksum is taken over the bytes as they
    // came.
    if ((query != 'S' && query != 'P') || frame[2] != '0' || frame[3] != '1') return std::nullopt;
    const std::string_view afterSoh = frame.substr(1, frame.size() - 2);
    std::string_view rest = frame.substr(4, frame.size() - 5);
    // Replies with and without check digits are both read. "S015.027" sums to 327 before its last
    // two digits, so the 27 is cut and 5.0 remains, not 5.027. A one-character rest cannot be cut
    // by two: the digits would then start with the 1 of "01", and none of the possible sums ends
    // in 10 to 19.
    if (endsInCheckDigits(afterSoh)) rest.remove_suffix(2);
    const std::optional<float> value = leadingDecimal(rest);
    if (!value) return std::nullopt;
    return HPCosmosReply{query, *value};
}

int HPCosmosOpen() {
    ComStuff& c = g_ComStuff;
    LogDeviceInUse(kHPCosmosUnit);
    if (c.nDeviceType == kHPCosmosCode) {
        // The line settings and the 40 ms poll are filled in together, and only when no baud rate
        // was set before.
        if (g_nBaud == 0) {
            c.nPollMs = 40;
            g_nBaud = 9600;
            g_nParity = 0;
            g_nDataBits = 8;
            g_nStopBits = 1;
        }
        c.bHasCadence = false;
        c.bButtonEvent = false;
        c.bHasHR = true;
    }
    return static_cast<int>(OpenModulePort({0, 0, 100, 0, 100}));
}

// Returns 0 with the port left open when the query is acknowledged and at least one byte follows;
// the content is not looked at. On failure the port is closed.
int HPCosmosTest(int /*arg*/) {
    const int opened = HLDXOpenPort();
    if (opened != 0) {
        HLDXClosePort();
        return opened;
    }
    PurgePort();
    send(hpCosmosFrame("V00"));
    char reply[10];
    if (waitAck() && ReadPort(reply, sizeof reply) >= 1) {
        sendAck();
        return 0;
    }
    HLDXClosePort();
    return 1;
}

int HPCosmosStart() {
    ComStuff& c = g_ComStuff;
    // Cleared first, so a missing ACK or a short reply leaves the incline off.
    c.bTakesLoad = false;
    PurgePort();
    send(hpCosmosFrame("E00"));
    char reply[10] = {};
    if (waitAck() && ReadPort(reply, sizeof reply) > 4) {
        sendAck();
        // Byte 4 is the first character after SOH and the three of "E00", which is why more than
        // four bytes are required.
        c.bTakesLoad = reply[4] == '1';
    }
    // A treadmill that does not say it can elevate still runs, without incline.
    c.bOKToStartCountdown = true;
    c.bRunning = true;
    return 1;
}

void HPCosmosSetLoad() {
    if (!g_ComStuff.bTakesLoad) return;
    PurgePort();
    send(hpCosmosInclineFrame(HLDXGetGradeValue(0)));
    if (waitAck()) {
        // The answer to the incline command is not read: what has arrived is dropped and
        // acknowledged so the next query starts on an empty line.
        PurgePort();
        sendAck();
    }
}

void HPCosmosClose() {
    if (g_ComStuff.hPort == kInvalidHandle) return;
    sendAck();
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
}

void HPCosmosLoop() {
    ComStuff& c = g_ComStuff;
    mv2::Clock& clock = libraryClock();
    c.dwNow = c.dwLastPass = clock.milliseconds();
    CosmosLoopState s;
    // Gives the treadmill the full 3000 ms from the loop's start before its values are zeroed.
    s.lastReplyMs = c.dwNow;
    int passes = 0;
    while (c.bRunning) {
        if (++passes > 65000) passes = 1;
        const int turn = beginPass(s.heartRate);
        // With external steering the turn is stored on each pass, with the last known speed and
        // rate, and so does not wait for a reply.
        if (c.nExtSteeringDevice != 0 && c.bSteering) StoreStats(s.speed, 0, s.heartRate, 0, turn, 0);
        if (s.sendFlag) {
            ask(s);
        } else {
            readReply(s, turn);
        }
        const uint32_t quiet = c.dwNow - s.lastReplyMs;
        // Repeats on each pass until a reply reads. A heart rate from an external device is kept,
        // and the queries go on, so the belt is picked up again when it answers.
        if (quiet > kNoReplyMs) {
            s.speed = 0.0f;
            if (c.nExtHRDevice == 0) s.heartRate = 0;
            StoreStats(0.0f, 0, s.heartRate, 0, turn, 0);
            s.notices.silent(quiet);
        }
        clock.sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kHPCosmosModule = [] {
    DeviceModule m;
    m.name = "h/p/cosmos";
    m.open = HPCosmosOpen;
    m.test = HPCosmosTest;
    m.start = HPCosmosStart;
    m.loop = HPCosmosLoop;
    m.setLoad = HPCosmosSetLoad;
    m.close = HPCosmosClose;
    return m;
}();

}  // namespace ergolink
