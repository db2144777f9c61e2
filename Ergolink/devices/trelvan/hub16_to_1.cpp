#include "Ergolink/devices/trelvan/hub16_to_1.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/hub_config.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/reference/reference_frames.h"
#include "Ergolink/devices/trelvan/hub16_protocol.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace ergolink {

namespace {

using namespace hub16;

constexpr const char* kUnit = "16-to-1";
constexpr int kSlots = 16;
constexpr int kGapFill = 0xFF;

// Replies. Each read asks for one byte; an empty read lasts the port's 20 ms.
constexpr int kAckEmptyReads = 25;
constexpr uint32_t kAckGapMs = 20;
constexpr uint32_t kDrainGapMs = 20;
constexpr uint32_t kRegisterGapMs = 50;
// A hub that never answers, or never stops talking, must not hold the host: the
// drain waits give up after this many empty reads before the first byte, or
// after this many bytes.
constexpr int kDrainFirstByteReads = 50;
constexpr int kDrainMaxBytes = 256;
constexpr size_t kReplyKept = 100;
constexpr int kConfigEmptyReads = 25;
constexpr size_t kConfigReplyLimit = 3000;
constexpr uint32_t kLineWaitGapMs = 10;
constexpr int kLineWaitReads = 50;
constexpr int kLineWaitMaxBytes = 256;
constexpr size_t kStashedRecords = 16;
constexpr uint32_t kStopQuietMs = 250;

// The polling loop.
constexpr int kAlignReads = 50;
constexpr uint32_t kAlignGapMs = 10;
constexpr int kRecordBuffer = 100;
constexpr float kMaxGrade = 18.0f;
constexpr int kMinGradeTenths = -255;  // what the grade command's two digits carry
constexpr int kMaxGradeTenths = 180;
constexpr int kExtraMassLb = 20;
constexpr int kFirstGear = 15;
constexpr int kStopGear = 1;
// The hub reports no steering: its bikes ride straight ahead.
constexpr int kTurnStraight = 0;

// The port and the configuration block, shared by the host's operations and
// the polling loop. Recursive: an operation runs others of this unit (a
// removal reads the configuration again, enabling stops the polling first).
std::recursive_mutex g_hubLock;
using HubGuard = std::lock_guard<std::recursive_mutex>;

Hub16_to_1Config& block() { return g_Hub16_to_1Config; }

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

[[gnu::format(printf, 2, 3)]] void hubLog(int line, const char* format, ...) {
    char text[kMaxLogLine];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugLog(text, kUnit, line, false, 0);
}
#define HUB_LOG(...) hubLog(__LINE__, __VA_ARGS__)

// A status text for the host, and the same line in the log.
void tell(int line, const char* text) {
    SetComMsg(text);
    hubLog(line, "16-to-1: %s", text);
}

bool portOpen() { return g_ComStuff.hPort != kInvalidHandle; }

bool send(const Frame& frame) {
    const int n = static_cast<int>(frame.size());
    return WritePort(frame.data(), n) == n;
}

bool readByte(uint8_t& byte) { return ReadPort(&byte, 1) == 1; }

// The configuration write's wait: true once a '6' came (with `firstByte`, only
// as the reply's first byte); false after 25 empty reads.
bool ackWait(bool firstByte) {
    int empty = 0;
    for (int bytes = 0; empty < kAckEmptyReads && bytes < kDrainMaxBytes;) {
        sleepMs(kAckGapMs);
        uint8_t byte = 0;
        if (!readByte(byte)) {
            ++empty;
            continue;
        }
        if (byte == static_cast<uint8_t>(hub16::kAck)) return true;
        if (firstByte && bytes == 0) return false;
        ++bytes;
    }
    return false;
}

struct DrainReply {
    bool acknowledged = false;
    std::string text;  // the first bytes of the reply
};

// Reads until at least one byte has come and a read then brings nothing (or an
// LF, with `endAtLf`); the command counts as acknowledged when any byte was '6'.
DrainReply drainWait(uint32_t gapMs, bool endAtLf = false) {
    DrainReply reply;
    int emptyBeforeFirst = 0;
    for (int bytes = 0; bytes < kDrainMaxBytes;) {
        sleepMs(gapMs);
        uint8_t byte = 0;
        if (!readByte(byte)) {
            if (bytes > 0 || ++emptyBeforeFirst >= kDrainFirstByteReads) break;
            continue;
        }
        ++bytes;
        if (byte == static_cast<uint8_t>(hub16::kAck)) reply.acknowledged = true;
        if (reply.text.size() < kReplyKept) reply.text += static_cast<char>(byte);
        if (endAtLf && byte == kLf) break;
    }
    return reply;
}

void zeroSlot(Hub16_to_1Slot& slot) { std::memset(&slot, 0, sizeof slot); }

void makeGap(Hub16_to_1Slot& slot) {
    zeroSlot(slot);
    std::memset(slot.id, kGapFill, sizeof slot.id);
    std::snprintf(slot.idText, sizeof slot.idText, "FF FF FF");
}

void setSlot(Hub16_to_1Slot& slot, const uint8_t id[3], const std::string& text, bool present, bool enabled) {
    zeroSlot(slot);
    slot.present = present ? 1 : 0;
    slot.enabled = enabled ? 1 : 0;
    std::memcpy(slot.id, id, sizeof slot.id);
    std::snprintf(slot.idText, sizeof slot.idText, "%s", text.c_str());
}

bool inUsedRange(int slot) { return slot >= 0 && slot < kSlots && slot <= block().lastUsedSlot; }

void storeZeroStats(int gear) {
    for (int j = 0; j < kSlots; ++j) StoreMultiStats(j, 0.0f, 0, 0, 0, kTurnStraight, gear);
}

// The port for a host operation: opened through the dispatcher when it is
// closed; `opened` tells the caller to close it again.
bool ensurePort(bool& opened) {
    opened = false;
    if (portOpen()) return true;
    HLDXOpenPort();
    opened = portOpen();
    return opened;
}

// ---- configuration read ---------------------------------------------------

struct ConfigReading {
    int lines = 0;
    bool complete = false;
};

void readVersionLine(const std::string& line) {
    const VersionLine parsed = parseVersionLine(line);
    block().network = parsed.network;
    if (parsed.version) {
        block().version = *parsed.version;
        HUB_LOG("16-to-1: Get Configuration returned version: %d", *parsed.version);
    } else {
        HUB_LOG("16-to-1: Get Configuration did not find a version number");
    }
}

// Every registered bike comes out of a configuration read disabled.
void disablePass() {
    Hub16_to_1Config& c = block();
    const int last = c.version >= 1 ? c.lastUsedSlot : c.numBikes - 1;
    for (int j = 0; j <= last && j < kSlots; ++j) {
        if (c.version >= 1 && isGap(c.slots[j].id)) continue;
        send(bikeFrame(kDisableBike, c.slots[j].id));
        drainWait(kDrainGapMs);
        c.slots[j].enabled = 0;
    }
}

void readSlotLine(const std::string& line, ConfigReading& reading) {
    Hub16_to_1Config& c = block();
    c.configRead = 1;
    const int s = c.lastUsedSlot + 1;
    Hub16_to_1Slot& slot = c.slots[s];
    zeroSlot(slot);
    if (const std::optional<SlotLine> parsed = parseSlotLine(line)) {
        setSlot(slot, parsed->id, parsed->idText, parsed->present, parsed->enabled);
        if (isGap(parsed->id) && c.version >= 1) --reading.lines;
    }
    c.lastUsedSlot = s;
    HUB_LOG("16-to-1: Processing Bikes: Bikes:%d  LastUsedSlot: %d  nReturnCharCount:%d", c.numBikes, c.lastUsedSlot,
            reading.lines);
}

// One complete line of the reply, by its number.
void readConfigLine(const std::string& line, ConfigReading& reading) {
    Hub16_to_1Config& c = block();
    switch (reading.lines) {
        case 1: readVersionLine(line); break;
        case 2: c.location = tokenContains(line, "us") ? 1 : 0; break;
        case 3: c.pounds = tokenContains(line, "lbs") ? 1 : 0; break;
        case 4: c.numBikes = parseBikeCount(line); break;
        default:
            // Sixteen slots at most: a longer list ends the reply.
            if (c.lastUsedSlot + 1 >= kSlots) {
                reading.complete = true;
                return;
            }
            readSlotLine(line, reading);
            break;
    }
    if (reading.lines >= 4 && reading.lines >= c.numBikes + 4) reading.complete = true;
}

bool receiveConfig(std::string& reply) {
    ConfigReading reading;
    std::string line;
    int empty = 0;
    while (!reading.complete) {
        uint8_t byte = 0;
        if (!readByte(byte)) {
            if (++empty >= kConfigEmptyReads) return false;
            continue;
        }
        empty = 0;
        if (reply.size() >= kConfigReplyLimit) return false;
        reply += static_cast<char>(byte);
        line += static_cast<char>(byte);
        if (byte != kLf || reply.size() <= 1) continue;
        ++reading.lines;
        readConfigLine(line, reading);
        line.clear();
    }
    disablePass();
    return true;
}

bool readConfigLocked(void* out) {
    Hub16_to_1Config& c = block();
    bool opened = false;
    if (!portOpen() && !c.configRead) {
        ensurePort(opened);
        if (!portOpen()) return false;
    }
    if (!c.configRead) {
        send(commandFrame(kGetConfig));
        c.lastUsedSlot = -1;
        std::string reply;
        const bool complete = receiveConfig(reply);
        HUB_LOG("16-to-1: CompleteConfig:\n %s", reply.c_str());
        HUB_LOG("16-to-1: Bikes: %d  LastUsedSlot: %d", c.numBikes, c.lastUsedSlot);
        if (!complete) {
            tell(__LINE__, "The 16-to-1 hub did not send its whole configuration");
            if (opened) HLDXClosePort();
            return false;
        }
        for (int j = 0; j <= c.lastUsedSlot; ++j) {
            if (c.slots[j].idText[0] == '\0') makeGap(c.slots[j]);
        }
        if (c.version < 1) {
            int bikes = 0;
            for (int j = 0; j < c.numBikes; ++j) bikes += isGap(c.slots[j].id) ? 0 : 1;
            c.numBikes = bikes;
        }
        // A whole reply is the hub's configuration, also when it lists no bike.
        c.configRead = 1;
    }
    if (out) std::memcpy(out, &c, sizeof c);
    if (opened) HLDXClosePort();
    return true;
}

// ---- bikes ----------------------------------------------------------------

// Registers the bike staged for slot S = last used + 1: in a gap of the table
// when there is one, else in slot S. With slot 15 in use S lies past the table,
// and only a gap can take the bike. The slot used, or an error.
int registerBike(const Hub16_to_1Slot& staged) {
    Hub16_to_1Config& c = block();
    const int s = c.lastUsedSlot + 1;
    const auto clearStaged = [&] {
        if (s < kSlots) zeroSlot(c.slots[s]);
    };
    int t = s;
    if (!isGap(staged.id)) {
        // A bike that is in the table already is refused wherever its slot lies.
        for (int j = 0; j <= c.lastUsedSlot; ++j) {
            if (std::memcmp(c.slots[j].id, staged.id, 3) == 0) {
                clearStaged();
                return -3;
            }
        }
        for (int j = 0; j <= c.lastUsedSlot; ++j) {
            if (!isGap(c.slots[j].id)) continue;
            clearStaged();
            t = j;
            break;
        }
    }
    if (t >= kSlots) return -1;  // all sixteen slots hold bikes
    c.slots[t] = staged;
    const auto refuse = [&](int result) {
        zeroSlot(c.slots[t]);
        if (t <= c.lastUsedSlot) makeGap(c.slots[t]);
        return result;
    };
    bool opened = false;
    if (!ensurePort(opened)) return refuse(-1);
    send(registerFrame(c.version, t, c.slots[t].id));
    HUB_LOG("16-to-1: Sending index:%d to Register Bike", t + 1);
    const DrainReply reply = drainWait(kRegisterGapMs);
    c.slots[t].enabled = 0;
    if (opened) HLDXClosePort();
    if (reply.acknowledged) return t;
    if (reply.text.rfind("21", 0) == 0) {
        HUB_LOG("16-to-1: Register Bike returns: NACK");
    } else {
        HUB_LOG("16-to-1: Register Bike returns: %s", reply.text.c_str());
    }
    return refuse(-4);
}

int addBike(const uint8_t id[3], const std::string& text) {
    HubGuard guard(g_hubLock);
    Hub16_to_1Config& c = block();
    if (!c.configRead) return -2;
    Hub16_to_1Slot staged;
    setSlot(staged, id, text, true, true);
    const int used = registerBike(staged);
    if (used < 0) return used;
    if (!isGap(staged.id)) ++c.numBikes;
    if (used > c.lastUsedSlot) c.lastUsedSlot = used;
    return used;
}

// The first two characters of a host's text ("" for none).
std::string pairOf(const char* text) {
    if (!text) return {};
    return std::string(text, strnlen(text, 2));
}

int stopLocked() {
    if (!portOpen()) return -1;
    // The loop ends at its next pass; the lock waits for the one it is in.
    g_ComStuff.bRunning = false;
    storeZeroStats(kStopGear);
    send(commandFrame(kStopPolling));
    sleepMs(kStopQuietMs);
    DrainPort(kDrainMaxBytes);
    block().polling = 0;
    return 0;
}

// ---- polling loop -----------------------------------------------------------

struct BikeState {
    float measuredSpeed = 0;
    float virtualSpeed = 0;
    int cadence = 0, heartRate = 0, power = 0;
    int gear = kFirstGear;
    int lastGradeSent = 0;  // tenths of a percent
    float targetGrade = 0;
    bool gradeSent = false;
    uint32_t lastGradeAt = 0;
    uint32_t lastHeardAt = 0;
    uint32_t downCheck = 0, upCheck = 0;
    bool toldSilent = false;

    bool hasValues() const { return clampedTrunc(virtualSpeed, 0, 1000) + cadence + power + heartRate > 0; }
    void zeroValues() { virtualSpeed = measuredSpeed = 0, cadence = heartRate = power = 0; }
};

using Record = std::vector<uint8_t>;

struct LoopState {
    BikeState bikes[kSlots];
    // Records of other bikes that came while the loop waited for a grade's reply.
    std::deque<Record> stashed;
    LineWatch watch{kUnit, "16-to-1 hub", kHubSilenceMs};
    std::optional<uint32_t> firstDataAt;
    bool toldSilent = false;
};

void storeBike(int j, const BikeState& b) {
    StoreMultiStats(j, b.virtualSpeed, b.cadence, b.heartRate, b.power, kTurnStraight, b.gear);
}

// The whole hub silent: every bike that had values stands.
void hubSilence(LoopState& s, uint32_t now) {
    if (!s.watch.quiet(now)) return;
    if (!s.toldSilent) {
        s.toldSilent = true;
        HUB_LOG("16-to-1: GOT ZERO BYTES!!!!");
    }
    for (int j = 0; j < kSlots; ++j) {
        BikeState& b = s.bikes[j];
        if (!b.hasValues()) continue;
        b.zeroValues();
        storeBike(j, b);
    }
}

// One bike silent while the hub reports the others: it stands too.
void bikeSilence(LoopState& s, uint32_t now) {
    for (int j = 0; j < kSlots; ++j) {
        BikeState& b = s.bikes[j];
        if (!b.hasValues() || now - b.lastHeardAt <= kHubSilenceMs) continue;
        b.zeroValues();
        storeBike(j, b);
        if (b.toldSilent) continue;
        b.toldSilent = true;
        const char* id = block().slots[j].idText;
        char text[96];
        std::snprintf(text, sizeof text, "No data from hub bike %.9s for %u ms: its values are 0 until it reports", id,
                      now - b.lastHeardAt);
        tell(__LINE__, text);
    }
}

int findSlot(const uint8_t id[3]) {
    const Hub16_to_1Config& c = block();
    for (int j = 0; j <= c.lastUsedSlot && j < kSlots; ++j) {
        if (!isGap(c.slots[j].id) && std::memcmp(c.slots[j].id, id, 3) == 0) return j;
    }
    return -1;
}

// The reply to a grade command: a line, waited for while the loop runs. The
// hub keeps reporting meanwhile: a record that comes first is kept for the
// passes that follow, not taken for the reply.
void lineWait(LoopState& s) {
    const size_t recordSize = size_t(recordReadSize(block().version));
    Record line;
    int empty = 0;
    for (int bytes = 0; bytes < kLineWaitMaxBytes && empty < kLineWaitReads && g_ComStuff.bRunning;) {
        uint8_t byte = 0;
        if (!readByte(byte)) {
            ++empty;
            sleepMs(kLineWaitGapMs);
            continue;
        }
        ++bytes;
        line.push_back(byte);
        if (byte != kLf) continue;
        if (line.size() < size_t(recordMinimumSize(block().version))) return;
        if (s.stashed.size() < kStashedRecords) {
            const size_t from = line.size() > recordSize ? line.size() - recordSize : 0;
            s.stashed.emplace_back(line.begin() + long(from), line.end());
        }
        line.clear();
    }
}

void takeRecord(LoopState& s, int j, const BikeRecord& r, uint32_t now) {
    const ComStuff& c = g_ComStuff;
    BikeState& b = s.bikes[j];
    const char* id = block().slots[j].idText;
    HUB_LOG("16-to-1: ID: %.9s   Speed bytes: %s", id, r.speedDigits.c_str());
    HUB_LOG("16-to-1: Cadence bytes: %s", r.cadenceDigits.c_str());
    HUB_LOG("16-to-1: Power bytes: %s", r.powerDigits.c_str());
    HUB_LOG("16-to-1: HR bytes: %s", r.heartRateDigits.c_str());
    b.measuredSpeed = r.speedMph;
    b.cadence = r.cadence;
    b.power = r.power;
    b.heartRate = r.heartRate;
    b.lastHeardAt = now;
    b.toldSilent = false;
    if (!c.bHasGearButtons) b.gear = AutoShiftGear(b.gear, b.cadence, now, b.downCheck, b.upCheck);
    b.virtualSpeed = SpeedFromCadence(b.cadence, b.gear);
    // Each bike has its own grade period, so that no bike waits on the others.
    const bool gradeDue = block().version >= 1 && (!b.gradeSent || now - b.lastGradeAt > kHubGradePeriodMs);
    if (gradeDue) b.targetGrade = HLDXGetGradeValue(j);
    // The grade at which the bike's own speed needs the power that the virtual
    // speed needs on the road's grade.
    const float grade =
        std::min(GradeFromSpeeds(b.measuredSpeed, b.virtualSpeed, b.targetGrade, kExtraMassLb), kMaxGrade);
    b.lastGradeSent = clampedTrunc(grade * 10.0f, kMinGradeTenths, kMaxGradeTenths);
    storeBike(j, b);
    if (!gradeDue) return;
    send(gradeFrame(block().slots[j].id, b.lastGradeSent));
    lineWait(s);
    b.lastGradeAt = now;
    b.gradeSent = true;
}

// Reads one byte at a time, dropping the oldest held, until the last byte held
// is an LF: a record read from its middle becomes the next whole one.
void align(uint8_t* record, int held) {
    for (int i = 0; i < kAlignReads && record[held - 1] != kLf; ++i) {
        sleepMs(kAlignGapMs);
        if (!g_ComStuff.bRunning) return;
        uint8_t byte = 0;
        if (!readByte(byte)) continue;
        std::memmove(record, record + 1, size_t(held - 1));
        record[held - 1] = byte;
    }
}

void loopPass(LoopState& s) {
    ComStuff& c = g_ComStuff;
    c.dwNow = libraryClock().milliseconds();
    c.dwElapsedMs = c.dwNow - c.dwLastPass;
    c.dwLastPass = c.dwNow;
    const uint32_t now = c.dwNow;
    const int version = block().version;

    uint8_t record[kRecordBuffer] = {};
    int held = 0;
    if (!s.stashed.empty()) {
        held = static_cast<int>(s.stashed.front().size());
        std::copy(s.stashed.front().begin(), s.stashed.front().end(), record);
        s.stashed.pop_front();
    } else {
        held = ReadPort(record, recordReadSize(version));
        if (held <= 0) {
            hubSilence(s, now);
            return;
        }
        align(record, held);
    }
    if (!s.firstDataAt) s.firstDataAt = now;
    const int unitAt = version >= 1 ? 6 : 12;
    const int shown = std::max(0, held - unitAt - 1);  // without the LF
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%09u", now - *s.firstDataAt);
    HUB_LOG("%s 16-to-1: Received: %.*s", stamp, shown, reinterpret_cast<const char*>(record) + std::min(unitAt, held));

    if (record[held - 1] != kLf || held < recordMinimumSize(version)) {
        HUB_LOG("16-to-1: did NOT receive correct number of bytes(%d) !  <=======================================",
                held);
        s.watch.refused("a record cut short", record, size_t(held));
        hubSilence(s, now);
        return;
    }
    const std::optional<BikeRecord> parsed = parseRecord(record, held, version);
    if (!parsed) {
        HUB_LOG("16-to-1: a record whose values are not decimal digits was dropped");
        s.watch.refused("a record whose values are not decimal digits", record, size_t(held));
        hubSilence(s, now);
        return;
    }
    s.watch.heard(now);
    s.toldSilent = false;
    if (const int j = findSlot(parsed->id); j >= 0) takeRecord(s, j, *parsed, now);
    bikeSilence(s, now);
}

}  // namespace

// ---- device module ----------------------------------------------------------

int Hub16_to_1Open() {
    ComStuff& c = g_ComStuff;
    LogDeviceInUse(kUnit);
    if (g_nBaud == 0) {
        c.nPollMs = 20;
        g_nBaud = 38400;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    c.bHasHR = c.bHasCadence = c.bHasPower = c.bButtonEvent = true;
    c.nNoDataTimeoutMs = 1000;
    ComStuffSetHasGearButtons(true);
    const uint32_t opened = OpenComPort(c.nComPort, c.hPort);
    if (opened != 0) {
        HUB_LOG("16-to-1: can't open COM %d", c.nComPort);
        return static_cast<int>(opened);
    }
    const uint32_t configured = ConfigureModulePort({0, 0, 20, 0, 100});
    if (configured != 0) {
        HUB_LOG("16-to-1: COM %d failed configuration", c.nComPort);
        return static_cast<int>(configured);
    }
    HUB_LOG("16-to-1: COM port opened OK");
    return 0;
}

int Hub16_to_1Test(int /*arg*/) {
    const int opened = HLDXOpenPort();
    if (opened != 0) HLDXClosePort();
    return opened;
}

int Hub16_to_1Start() {
    HubGuard guard(g_hubLock);
    if (!portOpen()) return 0;
    // A hub left polling by an earlier session falls quiet first.
    send(commandFrame(kStopPolling));
    sleepMs(kStopQuietMs);
    DrainPort(kDrainMaxBytes);
    block().polling = 0;
    return 1;
}

void Hub16_to_1SetLoad() {}  // grades go out from the loop, bike by bike

void Hub16_to_1Close() {
    const bool running = g_ComStuff.bRunning;
    g_ComStuff.bRunning = false;
    HubGuard guard(g_hubLock);
    if (running) storeZeroStats(kStopGear);
    closePortHandle();
    g_bLoopStopped = true;
}

void Hub16_to_1Loop() {
    LoopState s;
    g_ComStuff.dwLastPass = libraryClock().milliseconds();
    s.watch.begin(g_ComStuff.dwLastPass);
    for (BikeState& b : s.bikes) b.lastHeardAt = g_ComStuff.dwLastPass;
    while (g_ComStuff.bRunning) {
        {
            HubGuard guard(g_hubLock);
            if (!g_ComStuff.bRunning) break;
            loopPass(s);
        }
        if (g_ComStuff.nPollMs > 0) sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    }
    g_bLoopStopped = true;
}

// ---- host operations --------------------------------------------------------

bool Hub16_to_1ReadConfig(void* buffer) {
    HubGuard guard(g_hubLock);
    return readConfigLocked(buffer);
}

bool Hub16_to_1WriteConfig(uint8_t us, int network, uint8_t pounds) {
    HubGuard guard(g_hubLock);
    if (!portOpen()) return false;
    // The LF after an earlier '6' would pass for the reply's first byte.
    DrainPort(kDrainMaxBytes);
    send(commandFrame(kResetConfig));
    bool acknowledged = ackWait(true);
    if (acknowledged) {
        send(setConfigFrame(us != 0, network, pounds != 0));
        acknowledged = ackWait(false);
    }
    if (!acknowledged) {
        HUB_LOG("16-to-1: Set Configuration did not return ACK!");
        tell(__LINE__, "The 16-to-1 hub did not take the new configuration");
        return false;
    }
    Hub16_to_1Config& c = block();
    c.configRead = 1;
    c.location = us;
    c.network = std::clamp(network, 0, 9);  // as the one digit on the wire
    c.pounds = pounds;
    c.numBikes = 0;
    c.lastUsedSlot = -1;
    std::memset(c.slots, 0, sizeof c.slots);
    return true;
}

int Hub16_to_1AddBikeAscii(const char* id1, const char* id2, const char* id3) {
    const std::string pairs[3] = {pairOf(id1), pairOf(id2), pairOf(id3)};
    uint8_t id[3];
    for (int k = 0; k < 3; ++k) {
        const char pair[2] = {pairs[k].size() > 0 ? pairs[k][0] : '\0', pairs[k].size() > 1 ? pairs[k][1] : '\0'};
        id[k] = HexPairToByte(pair);
    }
    return addBike(id, pairs[0] + " " + pairs[1] + " " + pairs[2]);
}

int Hub16_to_1AddBikeHex(uint8_t b1, uint8_t b2, uint8_t b3) {
    const uint8_t id[3] = {b1, b2, b3};
    return addBike(id, idText(id));
}

int Hub16_to_1RemoveBike(int slot) {
    HubGuard guard(g_hubLock);
    Hub16_to_1Config& c = block();
    if (c.version < 1) return -4;  // the oldest hubs cannot remove a bike
    if (!c.configRead) return -2;
    if (!inUsedRange(slot)) return -1;
    if (isGap(c.slots[slot].id)) return slot;
    bool opened = false;
    if (!ensurePort(opened)) return -1;
    if (c.polling) return -3;
    send(removeFrame(slot));
    if (!drainWait(kDrainGapMs).acknowledged) return -4;
    c.configRead = 0;
    Hub16_to_1Config scratch;
    readConfigLocked(&scratch);
    return slot;
}

int Hub16_to_1SetBikeEnabled(int slot, uint8_t enable) {
    HubGuard guard(g_hubLock);
    Hub16_to_1Config& c = block();
    if (!c.configRead) return -2;
    if (!inUsedRange(slot)) return -1;
    if (isGap(c.slots[slot].id)) return slot;
    bool opened = false;
    if (!ensurePort(opened)) return -1;
    if (c.polling) stopLocked();
    send(bikeFrame(enable ? kEnableBike : kDisableBike, c.slots[slot].id));
    const bool acknowledged = drainWait(kDrainGapMs).acknowledged;
    if (acknowledged) c.slots[slot].enabled = enable ? 1 : 0;
    if (opened) HLDXClosePort();
    return acknowledged ? slot : -4;
}

int Hub16_to_1GetBikeEnabled(int slot) {
    HubGuard guard(g_hubLock);
    const Hub16_to_1Config& c = block();
    if (!c.configRead) return -2;
    if (!inUsedRange(slot)) return -1;
    if (isGap(c.slots[slot].id)) return 0;
    return c.slots[slot].present && c.slots[slot].enabled ? 1 : 0;
}

bool Hub16_to_1StartPolling() {
    HubGuard guard(g_hubLock);
    if (!portOpen()) return false;
    // The LF after an earlier '6' would end the wait before the hub's answer.
    DrainPort(kDrainMaxBytes);
    send(commandFrame(kStartPolling));
    if (!drainWait(kDrainGapMs, true).acknowledged) return false;
    block().polling = 1;
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return true;
}

int Hub16_to_1Stop() {
    if (!portOpen()) return -1;
    // Cleared before the lock: a grade reply the loop waits for ends with it.
    g_ComStuff.bRunning = false;
    HubGuard guard(g_hubLock);
    return stopLocked();
}

const DeviceModule kHub16_to_1Module = [] {
    DeviceModule module;
    module.name = "Trelvan 16-to-1";
    module.open = &Hub16_to_1Open;
    module.test = &Hub16_to_1Test;
    module.start = &Hub16_to_1Start;
    module.loop = &Hub16_to_1Loop;
    module.setLoad = &Hub16_to_1SetLoad;
    module.close = &Hub16_to_1Close;
    return module;
}();

}  // namespace ergolink
