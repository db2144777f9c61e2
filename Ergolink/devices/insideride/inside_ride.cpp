/*
 * Drives a motorised belt over a serial line and keeps track of whether it may be moving. The loop
 * alternates between asking for the speed and reading the reply, and a valid reply feeds the stats
 * and the silence watchdog. Full replies also pace the incline, which passes through g_targetGrade
 * to the set-load function. g_belt ties the parts together: the start marks the belt running, and
 * a switch-off marks it off only once acknowledged; otherwise the loop keeps repeating it.
 */
#include "Ergolink/devices/insideride/inside_ride.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/shared_value.h"
#include "Ergolink/core/stats_store.h"
#include "platform/serial/port_handles.h"

#include <cstdio>
#include <cstring>

namespace ergolink {

namespace {

constexpr const char* kInsideRideUnit = "InsideRide";
constexpr int kInsideRideCode = 35;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr const char* kSwitchOn = "76E08";
constexpr const char* kSwitchOff = "86E08";
constexpr const char* kSpeedQuery = "0164002";
// STX, four text characters, ETX and two checksum digits.
constexpr int kSpeedReply = 8;
constexpr int kRounds = 10;
constexpr uint32_t kInclineWindowMs = 250;
// A query whose reply has not begun by then is asked again.
constexpr uint32_t kAskAgainMs = 250;
constexpr uint32_t kRetryStopMs = 1000;

// StopUnconfirmed means a switch-off was sent but no ACK came, so the belt must still be treated
// as moving.
enum class Belt { Off, Running, StopUnconfirmed };

// Written by the start, the loop and the close, which never run at once;
// read by whoever asks.
SharedValue<int> g_belt{static_cast<int>(Belt::Off)};
// The loop sets the target, and the last grade sent follows only on an ACK, so an unacknowledged
// incline is sent again at the next update. The start zeroes both, so no incline goes out until
// the grade leaves 0.
float g_targetGrade = 0.0f;
float g_lastGradeSent = 0.0f;

Belt belt() { return static_cast<Belt>(g_belt.load()); }
void setBelt(Belt state) { g_belt = static_cast<int>(state); }

mv2::Clock& clock() { return libraryClock(); }

void send(const std::string& frame) { WritePort(frame.data(), static_cast<int>(frame.size())); }

// Lower-case letters give -1 too; only upper-case digits are accepted.
int hexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Waits up to ten rounds of 100 ms for the ACK of a command; bytes before it
// (the late reply to an earlier query) are passed over.
bool waitAck() {
    // The sleep comes first, so even an immediate ACK costs 100 ms, and a missing one blocks the
    // caller for about a second.
    for (int round = 0; round < kRounds; ++round) {
        clock().sleepMs(100);
        uint8_t byte = 0;
        while (ReadPort(&byte, 1) == 1) {
            if (byte == kInsideRideAck) return true;
        }
    }
    return false;
}

// Sends the switch-off; true when the treadmill acknowledged it.
bool switchOff() {
    // waitAck() takes any ACK byte it meets, so one left over from an earlier command must not
    // pass for the answer to this one.
    PurgePort();
    send(insideRideFrame(kSwitchOff));
    const bool acknowledged = waitAck();
    setBelt(acknowledged ? Belt::Off : Belt::StopUnconfirmed);
    return acknowledged;
}

void stopBelt(const std::string& why) {
    const bool acknowledged = switchOff();
    const std::string text = "The Inside Ride belt is switched off: " + why;
    SetComMsg(text.c_str());
    const std::string line = text + (acknowledged ? "" : " (not acknowledged yet; asked again every second)");
    DebugLog(line.c_str(), kInsideRideUnit, __LINE__, false, 0);
}

// sendFlag picks what the next pass does: true asks, false reads. window counts full-length
// replies since the last incline update.
struct InsideRideLoopState {
    bool sendFlag = true;
    uint32_t window = 0;
    uint32_t askedAtMs = 0;
    uint32_t lastValidMs = 0;
    uint32_t lastStopTryMs = 0;
    float speed = 0.0f;
    int heartRate = 0;
    MachineNotices notices{kInsideRideUnit, "Inside Ride treadmill"};
};

// Clears the line before asking, so that the bytes readSpeed() finds belong to this query.
void ask(InsideRideLoopState& s) {
    s.sendFlag = false;
    if (auto* port = mv2::serial::PortFromHandle(g_ComStuff.hPort)) {
        port->purge(false, true);
        port->purge(true, false);
    }
    send(insideRideFrame(kSpeedQuery));
    s.askedAtMs = g_ComStuff.dwNow;
}

void readSpeed(InsideRideLoopState& s, int turn) {
    ComStuff& c = g_ComStuff;
    uint8_t reply[kSpeedReply] = {};
    int held = ReadPort(reply, kSpeedReply);
    if (held == 0) {
        if (c.dwNow - s.askedAtMs > kAskAgainMs) s.sendFlag = true;
        return;
    }
    // Any bytes at all end the wait, so the next pass asks again even if this reply proves
    // unusable.
    s.sendFlag = true;
    // A late acknowledgement before the reply is no part of it.
    const uint8_t* stx = static_cast<const uint8_t*>(std::memchr(reply, kStx, static_cast<size_t>(held)));
    // With an ACK in front, seven bytes of the reply are kept and the last is read below. Without
    // an STX everything is dropped and the reads below start from an empty buffer.
    const int skip = stx ? static_cast<int>(stx - reply) : held;
    std::memmove(reply, reply + skip, static_cast<size_t>(held - skip));
    held -= skip;
    for (int more = 0; more < 10 && held < kSpeedReply; ++more) held += ReadPort(reply + held, kSpeedReply - held);
    // lastValidMs stays as it was here and after a wrong checksum, so a line that delivers only
    // damaged replies still trips the watchdog.
    if (held < kSpeedReply) {
        s.notices.refused("a speed reply cut off after " + describeBytes(reply, held));
        return;
    }
    const int value = insideRideDecode(reply, held);
    if (value >= 0) {
        s.speed = static_cast<float>(value) * 0.1f;
        StoreStats(s.speed, 0, s.heartRate, 0, turn, 0);
        s.lastValidMs = c.dwNow;
        s.notices.heard();
    } else {
        s.notices.refused("a speed reply with a wrong checksum: " + describeBytes(reply, held));
    }
    // A reply with a wrong checksum counts here too. With dwElapsedMs at 50, the sixth full reply
    // makes 300 and updates the incline.
    if (static_cast<uint64_t>(++s.window) * c.dwElapsedMs > kInclineWindowMs) {
        s.window = 0;
        // The set-load function takes no argument, so the grade reaches it through this global.
        g_targetGrade = HLDXGetGradeValue(0);
        // The wait for the incline's ACK is the loop's own: the watchdog times
        // the treadmill's silence only.
        const uint32_t before = clock().milliseconds();
        HLDXSetLoad();
        s.lastValidMs += clock().milliseconds() - before;
    }
}

// No valid speed for a second of the treadmill's time (the loop's own waits
// do not count): whatever the reason, the belt stops.
void watchSilence(InsideRideLoopState& s, int turn) {
    const ComStuff& c = g_ComStuff;
    // Moved on by the loop's own waits, the last valid reply's time may lie
    // past the pass's start.
    const int32_t since = static_cast<int32_t>(c.dwNow - s.lastValidMs);
    // If the last reply came at 5000 and the incline wait moved its time to 5300, a pass at 5000
    // gives -300 and returns here. Unsigned, that would read as an immense silence and stop the
    // belt.
    if (since <= static_cast<int32_t>(kInsideRideSilenceMs)) return;
    const uint32_t quiet = static_cast<uint32_t>(since);
    s.speed = 0.0f;
    StoreStats(0.0f, 0, s.heartRate, 0, turn, 0);
    s.notices.silent(quiet);
    // stopBelt() leaves Running either way, so this happens once per session; further attempts are
    // the loop's retries.
    if (belt() == Belt::Running) {
        stopBelt("no valid speed reply for " + std::to_string(quiet) + " ms");
        s.lastStopTryMs = c.dwNow;
    }
}

}  // namespace

// The cast to uint8_t keeps characters from 0x80 up from being added as negative numbers.
uint8_t InsideRideChecksum(std::string_view fromStx) {
    unsigned sum = 1;
    for (char ch : fromStx) sum += static_cast<uint8_t>(ch);
    return static_cast<uint8_t>(sum & 0xFF);
}

std::string insideRideFrame(std::string_view text) {
    std::string frame(1, static_cast<char>(kStx));
    frame.append(text);
    // Taken before the ETX is appended, because the ETX is not part of the sum. For "76E08" the
    // total is 285, or 0x11D, so the frame ends in "1D".
    const uint8_t sum = InsideRideChecksum(frame);
    frame.push_back(static_cast<char>(kEtx));
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    frame.append(digits);
    return frame;
}

// A grade of 4.5 becomes 45, hexadecimal 2D, and the text "116A4022D00". Negative grades send 00
// and anything above 25.5 sends FF.
std::string insideRideInclineFrame(float grade) {
    const int tenths = clampedTrunc(grade * 10.0f, 0, 255);
    char text[16];
    std::snprintf(text, sizeof text, "116A402%02X00", tenths);
    return insideRideFrame(text);
}

int insideRideDecode(const uint8_t* bytes, int count) {
    if (count == 1 && bytes[0] == kInsideRideAck) return 0;
    const void* etx = std::memchr(bytes, kEtx, static_cast<size_t>(count));
    // With a count of 0 memchr finds nothing, and the test ends before bytes[0] is read.
    if (!etx || bytes[0] != kStx) return -1;
    const int at = static_cast<int>(static_cast<const uint8_t*>(etx) - bytes);
    // Both checksum digits must lie within count: an ETX at index 5 needs eight bytes.
    if (at + 2 >= count) return -1;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X",
                  InsideRideChecksum(std::string_view(reinterpret_cast<const char*>(bytes), size_t(at))));
    if (bytes[at + 1] != uint8_t(digits[0]) || bytes[at + 2] != uint8_t(digits[1])) return -1;
    // A shorter text can carry a correct checksum, but index 4 would then no longer be a text
    // character.
    if (at < 5) return -1;
    const int h1 = hexDigit(bytes[1]), h0 = hexDigit(bytes[2]), h2 = hexDigit(bytes[4]);
    if (h1 < 0 || h0 < 0 || h2 < 0) return -1;
    // The digits arrive out of order: '7', 'B', any character, '0' reads as 0x07B, which is 123
    // and becomes a speed of 12.3.
    return h2 * 256 + h1 * 16 + h0;
}

bool insideRideBeltRunning() { return belt() != Belt::Off; }

int InsideRideOpen() {
    ComStuff& c = g_ComStuff;
    LogDeviceInUse(kInsideRideUnit);
    if (c.nDeviceType == kInsideRideCode) {
        // A baud rate already set keeps the poll time and the other line settings as they are.
        if (g_nBaud == 0) {
            c.nPollMs = 10;
            g_nBaud = 9600;
            g_nParity = 2;
            g_nDataBits = 7;
            g_nStopBits = 1;
        }
        c.bHasCadence = c.bHasHR = c.bHasPower = false;
    }
    return static_cast<int>(OpenModulePort({0, 0, 100, 0, 100}));
}

// Connected when the treadmill acknowledges a switch-off: the test never sets
// the belt going, since the session may not start yet.
int InsideRideTest(int /*arg*/) {
    const int opened = HLDXOpenPort();
    if (opened != 0) {
        HLDXClosePort();
        return opened;
    }
    // On success the port stays open for the session; without an ACK it is closed and the test
    // returns 1.
    if (switchOff()) return 0;
    HLDXClosePort();
    return 1;
}

int InsideRideStart() {
    g_targetGrade = g_lastGradeSent = 0.0f;
    PurgePort();
    send(insideRideFrame(kSwitchOn));
    // Whatever the answer, the belt may be running from here on.
    setBelt(Belt::Running);
    // The answer is not needed to go on: if the treadmill is not there, the loop's silence watch
    // sends the switch-off.
    waitAck();
    HLDXSetGear(1, 0);
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    DebugLog("The Inside Ride belt is switched on", kInsideRideUnit, __LINE__, false, 0);
    return 1;
}

void InsideRideSetLoad() {
    if (g_targetGrade == g_lastGradeSent) return;
    PurgePort();
    send(insideRideInclineFrame(g_targetGrade));
    if (waitAck()) g_lastGradeSent = g_targetGrade;
}

void InsideRideClose() {
    // A close without an open port does nothing. Otherwise the switch-off is sent whatever g_belt
    // says, and before the port closes.
    if (g_ComStuff.hPort == kInvalidHandle) return;
    switchOff();
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
}

void InsideRideLoop() {
    ComStuff& c = g_ComStuff;
    c.dwNow = c.dwLastPass = clock().milliseconds();
    InsideRideLoopState s;
    // Gives the treadmill its first second to answer; left at 0, the whole clock reading would
    // count as silence.
    s.lastValidMs = c.dwNow;
    int passes = 0;
    while (c.bRunning) {
        if (++passes > 65000) passes = 1;
        const int turn = beginPass(s.heartRate);
        // External steering is stored on every pass, not only when a speed reply arrives.
        if (c.nExtSteeringDevice != 0 && c.bSteering) StoreStats(s.speed, 0, s.heartRate, 0, turn, 0);
        if (belt() == Belt::StopUnconfirmed && c.dwNow - s.lastStopTryMs > kRetryStopMs) {
            switchOff();
            s.lastStopTryMs = c.dwNow;
        }
        if (s.sendFlag) {
            ask(s);
        } else {
            readSpeed(s, turn);
        }
        watchSilence(s, turn);
        clock().sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    // Covers a belt still running and one whose stop was never acknowledged. It comes before
    // g_bLoopStopped, so whoever waits for that flag finds the switch-off already sent.
    if (belt() != Belt::Off) stopBelt("the session ended");
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kInsideRideModule = [] {
    DeviceModule m;
    m.name = "Inside Ride";
    m.open = InsideRideOpen;
    m.test = InsideRideTest;
    m.start = InsideRideStart;
    m.loop = InsideRideLoop;
    m.setLoad = InsideRideSetLoad;
    m.close = InsideRideClose;
    return m;
}();

}  // namespace ergolink
