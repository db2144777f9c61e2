/*
 * Finds a trainer that streams fixed-size records and turns them into live statistics. The
 * handshake greets it, retrying with the port reopened, and sends the rider's weight once it
 * answers OK. After that nothing is polled: each pass gathers bytes until a record is full,
 * decodes and stores it, and periodically triggers the load step. Records are told apart by byte
 * count alone, so g_loop tracks when bytes last came in order to drop a broken record and to
 * notice silence.
 */
#include "Ergolink/devices/minoura/minoura.h"

#include "Ergolink/Ergolink.h"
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

#include <algorithm>

namespace ergolink {

namespace {

constexpr const char* kUnit = "Minoura";
constexpr int kRecordSize = 7;
constexpr int kAttempts = 3;
constexpr uint32_t kLoadPeriodMs = 251;
// A record that stops halfway is dropped once the line has been quiet this long,
// so that the next record is read from its first byte.
constexpr uint32_t kBrokenRecordMs = 250;
constexpr uint32_t kSilenceMs = 2000;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

struct MinouraLoop {
    uint32_t loadPasses = 0;
    uint32_t lastByteMs = 0;
    LineWatch watch{kUnit, "Minoura", kSilenceMs};
};
MinouraLoop g_loop;

// Two reply bytes, with at most three reads 100 ms apart.
int collectReply(uint8_t (&reply)[2]) {
    int got = 0;
    for (int read = 0; read < 3 && got < 2; ++read) {
        if (read > 0) sleepMs(100);
        // Asks only for the bytes still missing, so the rest of a record stays in the port for the
        // handshake to read.
        got += ReadPort(reply + got, 2 - got);
    }
    return got;
}

int handshake() {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        PurgePort();
        WritePort("MINOURA", 7);
        sleepMs(200);
        uint8_t reply[2] = {};
        if (collectReply(reply) == 2) {
            sleepMs(250);
            if (reply[0] == 'O' && reply[1] == 'K') {
                // Pounds become kilograms in whole-number arithmetic: 165 lb gives 1650 / 22 = 75.
                // The clamp keeps the result in one byte, so 600 lb is sent as 255 instead of
                // wrapping.
                const uint8_t kg = static_cast<uint8_t>(std::clamp(g_ComStuff.nWeightLb * 10 / 22, 0, 255));
                WritePort(&kg, 1);
                sleepMs(250);
                return 0;
            }
            uint8_t rest[5];
            // Two bytes that are not OK plus five more make the seven of a record, so a trainer
            // that is already streaming is accepted without the weight being sent.
            if (ReadPort(rest, 5) == 5) return 0;
            const std::string line = "the Minoura's answer is neither OK nor a record: " + describeBytes(reply, 2);
            DebugLog(line.c_str(), kUnit, __LINE__, true, 0);
            return 1;
        }
        if (attempt == kAttempts) break;
        // The next attempt opens the port with the other line levels.
        HLDXClosePort();
        sleepMs(500);
        // Must be raised before the port is reopened, as it is what distinguishes the next
        // attempt.
        ++g_nTestRetry;
        if (const int opened = HLDXOpenPort(); opened != 0) return opened;
    }
    DebugLog("the Minoura did not answer its hand-shake", kUnit, __LINE__, true, 0);
    return 1;
}

int start() {
    DrainPort();
    return 1;
}

void loopStart() {
    g_loop = MinouraLoop{};
    // Silence is counted from the start of the loop, not from time zero.
    g_loop.lastByteMs = libraryClock().milliseconds();
    g_loop.watch.begin(g_loop.lastByteMs);
}

void pass(GenericLoop& loop) {
    ComStuff& c = g_ComStuff;
    // Never reads past the current record, so the next one starts at the front of the buffer.
    const int n = ReadPort(loop.rx + loop.rxCount, kRecordSize - loop.rxCount);
    if (n > 0) {
        g_loop.lastByteMs = c.dwNow;
    } else if (loop.rxCount > 0 && c.dwNow - g_loop.lastByteMs > kBrokenRecordMs) {
        g_loop.watch.refused("an incomplete record", loop.rx, size_t(loop.rxCount));
        loop.rxCount = 0;
    }
    loop.rxCount += n;
    if (loop.rxCount == kRecordSize) {
        const MinouraRecord record = decodeMinouraRecord(loop.rx);
        loop.speed = record.speed;
        loop.watts = record.watts;
        if (c.nExtHRDevice == 0) loop.heartRate = record.heartRate;
        // Compares with the previous record before it is overwritten, so a single zero does not
        // withdraw cadence: readings of 80, 0, 0 give true, true, false.
        c.bHasCadence = loop.cadence != 0 || record.cadence != 0;
        loop.cadence = record.cadence;
        StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
        loop.rxCount = 0;
        g_loop.watch.heard(c.dwNow);
    } else if (g_loop.watch.quiet(c.dwNow)) {
        // A trainer that stopped sending has no speed; its last record is no reading.
        loop.speed = 0;
        loop.watts = 0;
        loop.cadence = 0;
        if (c.nExtHRDevice == 0) loop.heartRate = 0;
        StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
    }
    // Pass count times the latest elapsed time approximates the interval: at 100 ms the third
    // pass, 300, triggers the load step.
    if (++g_loop.loadPasses * static_cast<uint64_t>(c.dwElapsedMs) >= kLoadPeriodMs) {
        g_loop.loadPasses = 0;
        HLDXSetLoad();
    }
}

void setLoad() {
    const uint8_t load = minouraLoadByte(HLDXGetGradeValue(0));
    WritePort(&load, 1);
    sleepMs(100);
}

}  // namespace

// The caller must supply at least five bytes; the last two of a record are not used. Power bytes
// 2C 01 give 300 W, and a first byte of 30 gives about 18.6 mph.
MinouraRecord decodeMinouraRecord(const uint8_t* record) {
    MinouraRecord r;
    r.speed = static_cast<float>(record[0]) * 0.621f;
    r.watts = record[2] * 256 + record[1];
    r.heartRate = record[3];
    r.cadence = record[4];
    return r;
}

// Clamping before the cast keeps the sign intact: -3.5 % becomes -35, sent as 0xDD, and 20 % is
// held to 120, sent as 0x78.
uint8_t minouraLoadByte(float grade) {
    return static_cast<uint8_t>(static_cast<int8_t>(clampedTrunc(grade * 10.0f, -120, 120)));
}

const InlineMachine kMinouraMachine = [] {
    InlineMachine m;
    m.name = "Minoura";
    m.handshake = handshake;
    m.start = start;
    m.loopStart = loopStart;
    m.pass = pass;
    m.setLoad = setLoad;
    return m;
}();

}  // namespace ergolink
