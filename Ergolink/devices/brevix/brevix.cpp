/*
 * Talks to the unit in framed text commands, each answered by a framed reply with an XOR check.
 * BrevixTest scans the ports for a unit that answers "V" and remembers the port, which BrevixOpen
 * then uses. The loop asks for a report with "A" on each pass, stores its values and, at intervals
 * of more than 500 ms, picks a brake level from the power table and moves one level towards it.
 * All commands go through transact, which overwrites the shared g_brevix.reply, so a reply must be
 * parsed or copied before the next command.
 */
#include "Ergolink/devices/brevix/brevix.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/port_handles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace ergolink {

namespace {

constexpr const char* kBrevixUnit = "Brevix";
constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kCr = 0x0D;
constexpr int kScannedPorts = 32;
constexpr int kReceiveBuffer = 200;
constexpr uint32_t kReplyWithinMs = 100;
constexpr int kReportSize = 48;
constexpr uint32_t kDecisionMs = 500;
constexpr int kMaxFailures = 5;
// The highest entry of the level table; with targets held to it, the fastest speed band can always
// supply the power within level 7.
constexpr int kMaxTarget = 1039;
constexpr uint32_t kStartPauseMs = 3000;
constexpr const char* kNotPluggedIn =
    "The Brevix unit does not appear to be plugged into the USB port.  please check the USB connection and try again.";
constexpr const char* kCannotConnect = "Cannot connect to the Brevix unit on the USB port.";

// Watts of each level (columns 1 to 7) by speed band of 5 km/h.
constexpr int kLevelTable[12][7] = {
    {7, 7, 10, 18, 23, 29, 39},          {24, 30, 52, 64, 83, 105, 138},       {36, 56, 94, 116, 150, 191, 253},
    {60, 92, 143, 178, 235, 295, 378},   {79, 118, 201, 244, 311, 391, 494},   {112, 159, 254, 306, 396, 491, 611},
    {146, 191, 311, 372, 477, 578, 723}, {161, 224, 361, 430, 545, 654, 797},  {181, 265, 413, 484, 607, 879, 878},
    {229, 308, 481, 559, 688, 818, 961}, {252, 355, 528, 599, 741, 867, 1009}, {249, 369, 558, 627, 781, 901, 1039},
};

// Shared by the scan, the loop and the load setter. The current level is what the unit last
// reported, not what was last sent; the desired level is the loop's own choice.
struct BrevixState {
    int foundPort = 0;  // 0 = COM1
    std::string unitId;
    mv2::serial::CommTimeouts savedTimeouts;
    std::string reply;  // the last complete reply
    int currentLevel = 1;
    int desiredLevel = 1;
    // The x means that no level has been sent in this run; BrevixSetLoad replaces it with a digit.
    char levelCommand[7] = "BL000x";
};

BrevixState g_brevix;

mv2::Clock& clock() { return libraryClock(); }

mv2::serial::SerialPort* port() { return mv2::serial::PortFromHandle(g_ComStuff.hPort); }

// The start value lets a caller count a byte that is not in the text: command frames pass 1 for
// their SOH, while replies pass 0 because their STX is part of the checked bytes.
uint8_t xorOf(std::string_view bytes, uint8_t start) {
    for (char c : bytes) start ^= static_cast<uint8_t>(c);
    return start;
}

std::string hex2(uint8_t value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value);
    return digits;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Characters `first` to `last` (counted from 1 after the STX) as a decimal
// number: leading blanks, then as far as its digits go.
int decimalField(std::string_view reply, size_t first, size_t last) {
    // The caller must ensure that `last` lies inside the reply; parseBrevixReport requires 48
    // bytes and reads no further than 44. Positions serve directly as indexes because the STX
    // holds index 0. A blank field gives 0.
    int value = 0;
    size_t i = first;
    while (i <= last && reply[i] == ' ') ++i;
    for (; i <= last && reply[i] >= '0' && reply[i] <= '9'; ++i) value = value * 10 + (reply[i] - '0');
    return value;
}

bool openPort(int index) {
    uint32_t error = 0;
    g_ComStuff.hPort = mv2::serial::OpenPortHandle(index + 1, error);
    mv2::serial::SerialPort* p = port();
    if (error != 0 || !p) {
        g_ComStuff.hPort = kInvalidHandle;
        return false;
    }
    // Read before the unit's own timeouts are set, so that closePort can put the old ones back.
    g_brevix.savedTimeouts = p->timeouts();
    mv2::serial::LineSettings line;
    line.baud = 115200;
    // If either setting is refused the port is closed again, so a failed open leaves no port in
    // use.
    if (p->setTimeouts({0, 0, 1, 0, 0}) != 0 || p->setLineSettings(line) != 0) {
        CloseComPort(g_ComStuff.hPort);
        return false;
    }
    return true;
}

void closePort() {
    mv2::serial::SerialPort* p = port();
    if (!p) return;
    PurgePort();
    // The timeouts have to be restored while the port is still open.
    p->setTimeouts(g_brevix.savedTimeouts);
    CloseComPort(g_ComStuff.hPort);
}

enum class Answer { Good, Bad, None };

// Sends a command and reads its reply for up to 100 ms.
Answer transact(std::string_view text) {
    // Bytes left from an earlier exchange could otherwise pass for the answer to this command.
    PurgePort();
    // After a timeout the reply therefore stays empty instead of showing the previous one.
    g_brevix.reply.clear();
    const std::string frame = brevixCommandFrame(text);
    WritePort(frame.data(), 1);
    WritePort(frame.data() + 1, static_cast<int>(text.size()));
    for (size_t i = 1 + text.size(); i < frame.size(); ++i) WritePort(frame.data() + i, 1);
    clock().sleepMs(2);
    std::string held;
    const uint32_t from = clock().milliseconds();
    while (clock().milliseconds() - from <= kReplyWithinMs) {
        char byte = 0;
        if (ReadPort(&byte, 1) != 1) continue;
        // An STX starts the collection afresh, which drops noise or the head of a reply that was
        // cut off.
        if (static_cast<uint8_t>(byte) == kStx) held.clear();
        // Without an STX or a usable CR the bytes would pile up; at 200 they are thrown away.
        if (held.size() == kReceiveBuffer) held.clear();
        held.push_back(byte);
        // A CR ends the reply only if the collection began with an STX; otherwise it is kept as
        // noise. A reply with a wrong check is stored too, because the loop quotes it in its
        // notice.
        if (static_cast<uint8_t>(byte) == kCr && static_cast<uint8_t>(held[0]) == kStx) {
            g_brevix.reply = held;
            return brevixReplyIsGood(held) ? Answer::Good : Answer::Bad;
        }
    }
    return Answer::None;
}

void tellNotConnected() {
    const ComStuff& c = g_ComStuff;
    if (c.nConsoleCourseSelect != 0) return;
    const DialogServices& dialogs = optionalServices().dialogs;
    if (c.bShowDialogs && dialogs.messageBox) {
        dialogs.messageBox(c.hParentWnd, kNotPluggedIn, "Movantris Communication Error");
    } else {
        SetComMsg(kCannotConnect);
    }
}

// The ports worth asking: those whose device exists. Writing "V" to anything
// else is never tried; the serial layer refuses what is no terminal.
bool portExists(int index) {
    std::error_code error;
    // The error overload does not throw; a path that cannot be examined counts as a missing port.
    return std::filesystem::exists(mv2::serial::comPortPath(index + 1), error);
}

bool scanForUnit() {
    std::string asked;
    for (int index = 0; index < kScannedPorts; ++index) {
        if (!portExists(index) || !openPort(index)) continue;
        asked += (asked.empty() ? "COM" : ", COM") + std::to_string(index + 1);
        bool found = false;
        // A port gets two tries, so one lost or garbled answer does not rule it out.
        for (int attempt = 0; attempt < 2 && !found; ++attempt) {
            clock().sleepMs(10);
            found = transact("V") == Answer::Good;
        }
        // Closed even when the unit was found: BrevixTest opens it again through the dispatcher.
        closePort();
        if (found) {
            g_brevix.foundPort = index;
            // In a reply of at least 11 characters the id is the eight characters from index 3,
            // after the STX and two more. It is copied here because the next command clears the
            // reply.
            g_brevix.unitId = g_brevix.reply.size() >= 11 ? g_brevix.reply.substr(3, 8) : g_brevix.reply.substr(1);
            const std::string line = "Brevix unit " + g_brevix.unitId + " on COM" + std::to_string(index + 1);
            DebugLog(line.c_str(), kBrevixUnit, __LINE__, false, 0);
            return true;
        }
        clock().sleepMs(5);
    }
    const std::string line =
        "no Brevix unit answered (asked: " + (asked.empty() ? std::string("no port") : asked) + ")";
    DebugLog(line.c_str(), kBrevixUnit, __LINE__, false, 0);
    return false;
}

void store(float speed, int heartRate, int watts, int turn) { StoreStats(speed, 0, heartRate, watts, turn, 0); }

// The first pass waits for the unit to settle, in steps so that a stop is not held up.
void settleThenStart() {
    for (uint32_t waited = 0; waited < kStartPauseMs && g_ComStuff.bRunning; waited += 100) clock().sleepMs(100);
    // A stop during the wait leaves the unit without the command.
    if (!g_ComStuff.bRunning) return;
    transact("BP0000");
    clock().sleepMs(20);
}

}  // namespace

// The frame is SOH, text, two upper-case hex digits and CR. For "A" the check is 0x01 ^ 0x41 =
// 0x40, so the bytes are 01 41 34 30 0D.
std::string brevixCommandFrame(std::string_view text) {
    std::string frame(1, static_cast<char>(kSoh));
    frame.append(text);
    frame += hex2(xorOf(text, 1));
    frame.push_back(static_cast<char>(kCr));
    return frame;
}

// Four bytes are the minimum: STX, two check digits and CR. The check covers everything before the
// digits, STX included: 02 56 gives 0x54, so 02 56 35 34 0D is good. A character that is no hex
// digit fails the reply.
bool brevixReplyIsGood(std::string_view reply) {
    if (reply.size() < 4 || static_cast<uint8_t>(reply.front()) != kStx || static_cast<uint8_t>(reply.back()) != kCr) {
        return false;
    }
    const size_t digits = reply.size() - 3;
    const int high = hexDigit(reply[digits]), low = hexDigit(reply[digits + 1]);
    return high >= 0 && low >= 0 && xorOf(reply.substr(0, digits), 0) == high * 16 + low;
}

std::optional<BrevixReport> parseBrevixReport(std::string_view reply) {
    if (reply.size() != kReportSize || !brevixReplyIsGood(reply)) return std::nullopt;
    BrevixReport report;
    report.level = decimalField(reply, 2, 3);
    // The field counts tenths of a km/h: 200 is 20 km/h, or 12.42 mph.
    report.speedMph = static_cast<float>(decimalField(reply, 14, 17)) * 0.0621f;
    report.heartRate = decimalField(reply, 38, 40);
    report.watts = decimalField(reply, 41, 44);
    return report;
}

// Picks the first level in the speed's band that takes at least the target. At 15 mph (24.1 km/h,
// band 4) and 200 W, the entries 79 and 118 are too low and 201 is enough, so the result is level
// 3. Speeds beyond the table use its last band.
int brevixDesiredLevel(float speedMph, int targetWatts) {
    // Written as a negation so that a NaN speed also gives level 1.
    if (!(speedMph > 0.01f)) return 1;
    const int target = std::min(targetWatts, kMaxTarget);
    const int band = clampedTrunc(speedMph * 1.609344f * 0.2f, 0, 11);
    int level = 1;
    // A target above all seven columns gives 8, one more than BrevixSetLoad ever steps up to; the
    // load then climbs to 7 and stays there.
    for (int column = 0; column < 7 && kLevelTable[band][column] < target; ++column) ++level;
    return std::min(level, 8);
}

const std::string& brevixUnitId() { return g_brevix.unitId; }

int BrevixTest(int flag) {
    // Without the flag there is no scan, and the remembered port is left as it was.
    if (flag == 0) return 0;
    if (scanForUnit()) return HLDXOpenPort();
    tellNotConnected();
    return 2;
}

int BrevixOpen() {
    ComStuff& c = g_ComStuff;
    c.nPollMs = 100;
    c.bHasPower = c.bHasHR = c.bHasCadence = true;
    c.bButtonEvent = false;
    if (openPort(g_brevix.foundPort)) return 0;
    tellNotConnected();
    return 2;
}

int BrevixStart() {
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

// Moves one level per call, counted from the level in the last report. With 3 reported and 6
// desired it sends BL0004; once the unit reports 4, the next call sends BL0005.
void BrevixSetLoad() {
    BrevixState& s = g_brevix;
    if (s.desiredLevel == s.currentLevel) return;
    if (s.desiredLevel < s.currentLevel && s.currentLevel > 1) s.levelCommand[5] = char('0' + s.currentLevel - 1);
    if (s.desiredLevel > s.currentLevel && s.currentLevel < 7) s.levelCommand[5] = char('0' + s.currentLevel + 1);
    // At a bound the last level command goes out again; before any there is none.
    if (s.levelCommand[5] == 'x') return;
    clock().sleepMs(20);
    // The answer is not examined: if the command was lost, the next report still shows the old
    // level and the step is sent again.
    transact(s.levelCommand);
}

void BrevixClose() {
    g_ComStuff.bRunning = false;
    closePort();
}

void BrevixLoop() {
    ComStuff& c = g_ComStuff;
    BrevixState& s = g_brevix;
    MachineNotices notices(kBrevixUnit, "Brevix unit");
    c.dwNow = c.dwLastPass = clock().milliseconds();
    uint32_t decisionMs = c.dwNow;
    s.currentLevel = s.desiredLevel = 1;
    // Seven characters, so that the terminating zero is copied too; the x forgets the level
    // command of an earlier run.
    std::copy_n("BL000x", 7, s.levelCommand);
    int failures = 0, passes = 0;
    float speed = 0.0f;
    int heartRate = 0, watts = 0;
    uint32_t lastGoodMs = c.dwNow;
    settleThenStart();

    while (c.bRunning) {
        if (++passes > 65000) passes = 1;
        const int turn = beginPass(heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) store(speed, heartRate, watts, turn);
        // Counted before the answer is known and cleared by a good report, so the sixth pass in a
        // row without one exceeds the limit. Until then the last values stand.
        ++failures;
        const Answer answer = transact("A");
        const std::optional<BrevixReport> report =
            answer == Answer::Good ? parseBrevixReport(s.reply) : std::optional<BrevixReport>();
        if (report) {
            if (c.nExtHRDevice == 0) heartRate = report->heartRate;
            // Has to be set before HLDXSetLoad below, since the step is counted from this level.
            s.currentLevel = report->level;
            speed = report->speedMph;
            watts = report->watts;
            if (c.dwNow - decisionMs > kDecisionMs) {
                if (speed > 0.01f) {
                    const int target = WattsFromSpeed(speed, HLDXGetGradeValue(0), HLDXGetWatts(0), c.dwElapsedMs, 20);
                    s.desiredLevel = brevixDesiredLevel(speed, target);
                } else {
                    s.desiredLevel = 1;
                }
                decisionMs = c.dwNow;
                HLDXSetLoad();
            }
            store(speed, heartRate, watts, turn);
            failures = 0;
            lastGoodMs = c.dwNow;
            notices.heard();
        } else if (answer != Answer::None) {
            // A reply with a good check but not 48 bytes long also ends up here. No answer at all
            // only adds to the failures.
            notices.refused("a report with a wrong check or length: " +
                            describeBytes(reinterpret_cast<const uint8_t*>(s.reply.data()), int(s.reply.size())));
        }
        if (failures > kMaxFailures) {
            speed = 0.0f;
            watts = 0;
            if (c.nExtHRDevice == 0) heartRate = 0;
            store(0.0f, heartRate, 0, turn);
            // Held just above the limit, so the counter stays bounded while later failing passes
            // keep storing zeros.
            failures = kMaxFailures + 1;
            notices.silent(c.dwNow - lastGoodMs);
        }
        clock().sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    // The loop closes the port itself once it has been stopped; closePort returns early if the
    // handle no longer leads to a port.
    BrevixClose();
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kBrevixModule = [] {
    DeviceModule m;
    m.name = "Brevix";
    m.open = BrevixOpen;
    m.test = BrevixTest;
    m.start = BrevixStart;
    m.loop = BrevixLoop;
    m.setLoad = BrevixSetLoad;
    m.close = BrevixClose;
    return m;
}();

}  // namespace ergolink
