/*
 * Talks to the trainer in short text commands and reads its lines of digits for the generic loop.
 * A handshake and a start sequence come first; then each pass feeds the waiting bytes one by one
 * into a line buffer, and a finished line is checked, copied into the loop's values and answered
 * with the load. The pass then works out gear, speed and the next load, so the load that answers a
 * record was computed by an earlier pass. What must survive between passes sits in one global
 * state, which the loop start resets.
 */
#include "Ergolink/devices/cateye/cateye.h"

#include "Ergolink/Ergolink.h"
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

namespace {

constexpr const char* kCateyeUnit = "Cateye";
// Bytes taken in one pass: what is waiting, so the loop keeps up with the line.
constexpr int kBytesPerPass = 64;
// Without a good record for this long the rider stands, and the trainer is
// sent its load again (it answers a load with its next record).
constexpr uint32_t kNoRecordMs = 3000;
// Counts the reads since the last 'A', not all reads: with a silent port, 50 reads of 50 ms each
// give up after about 2.5 seconds.
constexpr int kHandshakeReads = 50;
// Caps all reads together, because each 'A' restarts the shorter count and a line full of them
// would otherwise hold the handshake forever.
constexpr int kMaxHandshakeReads = 500;
constexpr int kMinRecord = 23;  // 'B', digits up to position 19, two check digits, the line end

mv2::Clock& clock() { return libraryClock(); }

bool sendText(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    return WritePort(text, length) == length;
}

// The clamp keeps the value at three digits, which the fixed-width commands need: -5 goes out as
// 000 and 1200 as 999. The format must take exactly one int.
void sendNumber(const char* format, int value) {
    char command[16];
    std::snprintf(command, sizeof command, format, std::clamp(value, 0, 999));
    sendText(command);
}

int digit(char c) { return c - '0'; }

// Expects three characters already checked as digits within the record; "075" gives 75.
int field(std::string_view record, size_t from) {
    return digit(record[from]) * 100 + digit(record[from + 1]) * 10 + digit(record[from + 2]);
}

// The first fill bytes of record are the line so far. valid means that a good record has come
// whose values have not been stored yet.
struct CateyeLoop {
    char record[kCateyeRecordBuffer] = {};
    int fill = 0;
    bool valid = false;
    uint32_t lastValidMs = 0;
    uint32_t lastLoadSentMs = 0;
    uint32_t downCheck = 0, upCheck = 0;
    MachineNotices notices{kCateyeUnit, "Cateye trainer"};

    std::string shown() const { return describeBytes(reinterpret_cast<const uint8_t*>(record), fill); }
};

// One generic loop runs at a time; its start resets this.
CateyeLoop g_cateye;

// Both times start at now, not at zero, so the three seconds of allowed silence count from the
// start of the loop.
void startLoop() {
    g_cateye = CateyeLoop{};
    g_cateye.lastValidMs = g_cateye.lastLoadSentMs = g_ComStuff.dwNow;
}

void sendLoad(const GenericLoop& loop) {
    sendNumber("I%03d\r", loop.load);
    g_cateye.lastLoadSentMs = g_ComStuff.dwNow;
}

// Called right after a byte was stored, so the record holds at least its line end and record[0]
// can be read.
void endRecord(GenericLoop& loop) {
    CateyeLoop& s = g_cateye;
    const std::string_view record(s.record, static_cast<size_t>(s.fill));
    if (record[0] == 'B') {
        if (const std::optional<CateyeValues> values = parseCateyeRecord(record)) {
            loop.watts = values->watts;
            if (g_ComStuff.nExtHRDevice == 0) loop.heartRate = values->heartRate;
            loop.cadence = values->cadence;
            s.valid = true;
            s.lastValidMs = g_ComStuff.dwNow;
            s.notices.heard();
        } else {
            s.notices.refused("a record that fails its check: " + s.shown());
        }
        // A 'B' record that fails its check gets the load too: the trainer answers a load with its
        // next record, so holding it back would stall the exchange until the silence resend in
        // pass.
        sendLoad(loop);
    } else if (record[0] != 'A' && s.fill > 1) {
        // A line end on its own has a fill of 1 and is passed over, so the LF of a CR LF pair
        // raises no notice.
        s.notices.refused("a line that is no record: " + s.shown());
    }
    s.fill = 0;
}

void takeByte(GenericLoop& loop, char byte) {
    CateyeLoop& s = g_cateye;
    if ((byte == 'A' || byte == 'B') && s.fill >= 1) {
        // A new record begins: the bytes before it never got their line end.
        if (s.record[0] == 'B') s.notices.refused("a record without its line end: " + s.shown());
        s.fill = 0;
    }
    // Tested before the byte is stored, so the index stays below 50; the byte that did not fit
    // becomes the first of a new line.
    if (s.fill == kCateyeRecordBuffer) {
        s.notices.refused("50 bytes without a line end: " + s.shown());
        s.fill = 0;
    }
    s.record[s.fill++] = byte;
    if (byte == '\r' || byte == '\n') endRecord(loop);
}

void pass(GenericLoop& loop) {
    const ComStuff& c = g_ComStuff;
    CateyeLoop& s = g_cateye;
    char byte = 0;
    for (int i = 0; i < kBytesPerPass && ReadPort(&byte, 1) == 1; ++i) takeByte(loop, byte);

    // The unsigned difference stays right when the millisecond counter wraps. A good record taken
    // just above has set lastValidMs to this same time, which makes it 0.
    const uint32_t quiet = c.dwNow - s.lastValidMs;
    if (quiet > kNoRecordMs) {
        loop.cadence = 0;
        loop.watts = 0;
        if (c.nExtHRDevice == 0) loop.heartRate = 0;
        StoreStats(0.0f, 0, loop.heartRate, 0, loop.turn, loop.gear);
        s.notices.silent(quiet);
        // sendLoad renews lastLoadSentMs, so a silent trainer is asked about once every three
        // seconds and not on every pass.
        if (c.dwNow - s.lastLoadSentMs > kNoRecordMs) sendLoad(loop);
    }

    loop.gear = AutoShiftGear(loop.gear, loop.cadence, c.dwNow, s.downCheck, s.upCheck);
    loop.speed = SpeedFromCadence(loop.cadence, loop.gear);
    if (!c.bCourseLoaded) {
        loop.load = 0;
        return;
    }
    loop.load = WattsFromCadence(loop.gear, loop.cadence, loop.speed, HLDXGetGradeValue(0));
    // Several good records in one pass are stored once, with the values of the last; clearing
    // valid keeps later passes from storing the same record again.
    if (s.valid) StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
    s.valid = false;
}

// "r" twice, then the trainer's acknowledgement: an 'A' and its CR. A trainer
// that does not acknowledge is not there.
int handshake() {
    // Returns 0 once the trainer has acknowledged and 1 when it has not. The second purge drops
    // any answer to the first "r", so the search begins with a clean input.
    PurgePort();
    sendText("r\r");
    clock().sleepMs(200);
    PurgePort();
    sendText("r\r");
    bool armed = false;
    for (int reads = 0, total = 0; reads < kHandshakeReads && total < kMaxHandshakeReads; ++reads, ++total) {
        char byte = 0;
        if (ReadPort(&byte, 1) != 1) {
            clock().sleepMs(50);
            continue;
        }
        // Other bytes between the 'A' and its CR do not disarm. The -1 becomes 0 in the loop's own
        // increment, while total goes on counting.
        if (byte == 'A') {
            armed = true;
            reads = -1;
        } else if (byte == '\r' && armed) {
            sendText("x\r");
            clock().sleepMs(200);
            PurgePort();
            // The limit of 256 bytes lets the handshake go on even if the trainer keeps sending.
            for (int drop = 0; drop < 256 && ReadPort(&byte, 1) == 1; ++drop) {}
            sendText("K5\r");
            clock().sleepMs(200);
            sendText("g\r");
            return 0;
        }
    }
    return 1;
}

int start() {
    const ComStuff& c = g_ComStuff;
    sendNumber("B%03d\r", 200);
    clock().sleepMs(200);
    sendText("C00\r");
    clock().sleepMs(100);
    sendNumber("D%03d\r", c.nWeightLb);
    clock().sleepMs(100);
    // The midpoint of the two targets in whole numbers: 120 and 151 go out as H135.
    sendNumber("H%03d\r", (c.nTargetLow + c.nTargetHigh) / 2);
    clock().sleepMs(100);
    sendText("I000\r");
    clock().sleepMs(100);
    sendText("y\r");
    clock().sleepMs(100);
    sendText("g\r");
    return 1;
}

// The pauses add up to 1.6 seconds, during which the caller is blocked.
void goodbye() {
    sendText("x\r");
    clock().sleepMs(200);
    PurgePort();
    sendText("g\r");
    clock().sleepMs(200);
    sendText("g\r");
    clock().sleepMs(1000);
    sendText("r\r");
    clock().sleepMs(200);
    sendText("y\r");
}

}  // namespace

std::optional<CateyeValues> parseCateyeRecord(std::string_view record) {
    const size_t n = record.size();
    if (n < kMinRecord || record[0] != 'B') return std::nullopt;
    if (record[n - 1] != '\r' && record[n - 1] != '\n') return std::nullopt;
    int sum = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        if (record[i] < '0' || record[i] > '9') return std::nullopt;
        // Each position up to the line end must be a digit, but the two check digits stay out of
        // the sum. In a record of 23 bytes, positions 1 to 19 are summed, 20 and 21 hold the check
        // and 22 the line end; a sum of 123 needs the check digits 23.
        if (i + 3 < n) sum += digit(record[i]);
    }
    if (sum % 100 != digit(record[n - 3]) * 10 + digit(record[n - 2])) return std::nullopt;
    return CateyeValues{field(record, 9), field(record, 14), field(record, 17)};
}

const InlineMachine kCateyeMachine = [] {
    InlineMachine m;
    m.name = "Cateye";
    m.handshake = handshake;
    m.start = start;
    m.loopStart = startLoop;
    m.pass = pass;
    m.goodbye = goodbye;
    return m;
}();

}  // namespace ergolink
