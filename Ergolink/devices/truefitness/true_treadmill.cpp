/*
 * Talks to a treadmill by request and reply, through hooks handed to the generic loop in one
 * table. After the handshake and the start command, each pass does one half of an exchange: a send
 * turn writes a changed incline and asks for the status, and the following pass reads the answer,
 * stores it and hands the turn back. Speed and heart rate live in the GenericLoop object between
 * passes; the silence watch lives in g_loop.
 */
#include "Ergolink/devices/truefitness/true_treadmill.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"

namespace ergolink {

namespace {

constexpr const char* kUnit = "TrueFitness";
constexpr uint8_t kStatus = 0x01;
constexpr uint8_t kIdentify = 0x02;
constexpr uint8_t kStart = 0x08;
constexpr uint8_t kSetIncline = 0x09;
constexpr int kStatusReplySize = 10;
constexpr int kIdentifyReplySize = 4;
constexpr uint32_t kSilenceMs = 2000;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

void send(const std::vector<uint8_t>& frame) { WritePort(frame.data(), static_cast<int>(frame.size())); }

struct TreadmillLoop {
    LineWatch watch{kUnit, "True treadmill", kSilenceMs};
};
TreadmillLoop g_loop;

bool isStatusReply(const uint8_t (&reply)[kStatusReplySize]) {
    return reply[0] == 0xFF && reply[9] == trueCheckByte(reply, 9);
}

// Returns 0 once the second reply byte echoes the identify command, else 1. The purge keeps older
// bytes from being taken for the answer, and the half second gives it time to arrive, because the
// port is read only once.
int handshake() {
    PurgePort();
    send(trueFrame(kIdentify));
    sleepMs(500);
    uint8_t reply[kIdentifyReplySize] = {};
    const int n = ReadPort(reply, kIdentifyReplySize);
    if (n == kIdentifyReplySize && reply[1] == kIdentify) return 0;
    const std::string line = "the True treadmill did not identify itself: " + describeBytes(reply, n);
    DebugLog(line.c_str(), kUnit, __LINE__, true, 0);
    return 1;
}

int start() {
    send(trueFrame(kStart));
    sleepMs(100);
    DrainPort();
    return 1;
}

void loopStart() {
    g_loop = TreadmillLoop{};
    g_loop.watch.begin(libraryClock().milliseconds());
}

void pass(GenericLoop& loop) {
    ComStuff& c = g_ComStuff;
    if (loop.sendTurn) {
        // The incline goes out before the status request, so that its reply is
        // dropped before the status reply comes.
        HLDXSetLoad();
        PurgePort();
        send(trueFrame(kStatus));
        loop.sendTurn = false;
        return;
    }
    uint8_t reply[kStatusReplySize] = {};
    const int n = ReadPort(reply, kStatusReplySize);
    if (n == kStatusReplySize && isStatusReply(reply)) {
        // The speed byte counts tenths, so 85 becomes 8.5.
        loop.speed = static_cast<float>(reply[4]) * 0.1f;
        if (c.nExtHRDevice == 0) loop.heartRate = reply[3];
        StoreStats(loop.speed, 0, loop.heartRate, 0, loop.turn, loop.gear);
        g_loop.watch.heard(c.dwNow);
    } else if (n > 0) {
        // A damaged or cut reply goes, with whatever waits behind it.
        g_loop.watch.refused(n == kStatusReplySize ? "a damaged status reply" : "an incomplete status reply", reply,
                             size_t(n));
        PurgePort();
    }
    if (g_loop.watch.quiet(c.dwNow)) {
        loop.speed = 0;
        if (c.nExtHRDevice == 0) loop.heartRate = 0;
        StoreStats(loop.speed, 0, loop.heartRate, 0, loop.turn, loop.gear);
    }
    // The turn goes back even when nothing was read, so a lost reply cannot stall the polling.
    loop.sendTurn = true;
}

void setLoad() {
    const int level = trueInclineLevel(HLDXGetGradeValue(0));
    // g_nLastGradeWritten holds a level here, not a grade, so grade changes within the same step
    // send nothing.
    if (level == g_nLastGradeWritten) return;
    g_nLastGradeWritten = level;
    send(trueFrame(kSetIncline, {static_cast<uint8_t>(level)}));
    sleepMs(100);
    DrainPort();
}

}  // namespace

// Bit 7 of the result is always clear, so a check byte can never look like the leading 0xFF. For
// the status frame 0xFF 0x01 the sum is 0x100, its low byte 0x00, with bit 7 set 0x80, inverted
// 0x7F.
uint8_t trueCheckByte(const uint8_t* bytes, int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint8_t>(~((sum & 0xFF) | 0x80));
}

std::vector<uint8_t> trueFrame(uint8_t command, std::vector<uint8_t> data) {
    // The data first, then the frame's head in front of it.
    data.insert(data.begin(), {0xFF, command});
    data.push_back(trueCheckByte(data.data(), static_cast<int>(data.size())));
    return data;
}

// 13 tenths give 2 with a remainder of 3 and so level 3, while 12 tenths stay at 2.
int trueInclineLevel(float grade) {
    const int tenths = clampedTrunc(grade * 10.0f, 0, 150);
    return tenths / 5 + (tenths % 5 >= 3 ? 1 : 0);
}

const InlineMachine kTrueTreadmillMachine = [] {
    InlineMachine m;
    m.name = "True";
    m.handshake = handshake;
    m.start = start;
    m.loopStart = loopStart;
    m.pass = pass;
    m.setLoad = setLoad;
    return m;
}();

}  // namespace ergolink
