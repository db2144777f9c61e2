#include "Ergolink/devices/waterrower/waterrower_serial.h"

#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"

#include <cstdint>

namespace ergolink {

namespace {

constexpr const char* kUnit = "Waterrower";
constexpr uint8_t kHeartRate = 0xFB;
constexpr uint8_t kStroke = 0xFC;
constexpr uint8_t kPowerSamples = 0xFD;
constexpr uint8_t kActivity = 0xFE;
constexpr uint8_t kRateAndSpeed = 0xFF;
constexpr int kStrokeMark = 999;
constexpr int kIdleMessagesToStand = 3;
constexpr int kIdleCountLimit = 10;
constexpr uint32_t kSilenceMs = 1000;
// Each read of a message's rest waits up to the port's 100 ms; a message that
// has not come whole after this many empty reads is dropped.
constexpr int kMaxEmptyReads = 10;

struct RowerState {
    int idleMessages = 0;
    int peakPower = 0;
    LineWatch watch{kUnit, "Waterrower", kSilenceMs};
};
RowerState g_rower;

// Reads the rest of a message of `size` bytes after its type byte; the bytes
// of it that came.
int completeMessage(uint8_t* message, int size) {
    int have = 1;
    for (int empty = 0; have < size && empty < kMaxEmptyReads && g_ComStuff.bRunning;) {
        const int n = ReadPort(message + have, size - have);
        empty = n == 0 ? empty + 1 : 0;
        have += n;
    }
    return have;
}

void takeActivity(GenericLoop& loop, uint8_t activity) {
    if (activity != 0) {
        g_rower.idleMessages = 0;
        return;
    }
    if (g_rower.idleMessages < kIdleCountLimit) ++g_rower.idleMessages;
    if (g_rower.idleMessages > kIdleMessagesToStand) {
        // An idle rower has no power either: the power only comes with strokes.
        loop.speed = 0;
        loop.cadence = 0;
        loop.watts = 0;
    }
}

// A stroke's power samples rise to its peak; the first sample below the one
// before it ends the stroke, and the peak is its power.
void takePowerSamples(GenericLoop& loop, uint8_t first, uint8_t second) {
    if (loop.speed <= 0.1f) {
        loop.watts = 0;
        return;
    }
    if (second >= first) {
        if (second >= g_rower.peakPower) g_rower.peakPower = second;
    } else if (g_rower.peakPower > 0) {
        loop.watts = g_rower.peakPower;
        g_rower.peakPower = 0;
    }
}

// Bytes of a message with this type byte, the type byte included; 0 for a
// byte that starts no message.
int messageSize(uint8_t type) {
    switch (type) {
        case kRateAndSpeed:
        case kPowerSamples: return 3;
        case kActivity:
        case kHeartRate: return 2;
        case kStroke: return 1;
        default: return 0;
    }
}

// True when the message came whole.
bool takeMessage(GenericLoop& loop, uint8_t type) {
    uint8_t m[3] = {type, 0, 0};
    const int size = messageSize(type);
    if (const int have = completeMessage(m, size); have < size) {
        g_rower.watch.refused("an incomplete message", m, size_t(have));
        return false;
    }
    switch (type) {
        case kRateAndSpeed:
            if (m[1] <= 120) loop.cadence = m[1];
            if (m[2] < 91) loop.speed = static_cast<float>(m[2]) * 0.1f * 2.237f;
            break;
        case kActivity: takeActivity(loop, m[1]); break;
        case kPowerSamples: takePowerSamples(loop, m[1], m[2]); break;
        case kStroke: loop.gear = kStrokeMark; break;
        case kHeartRate:
            if (m[1] < 220 && g_ComStuff.nExtHRDevice == 0) loop.heartRate = m[1];
            break;
        default: break;
    }
    return true;
}

void loopStart() {
    g_rower = RowerState{};
    g_rower.watch.begin(libraryClock().milliseconds());
}

void pass(GenericLoop& loop) {
    // The stroke mark lasts until the next message.
    loop.gear = 0;
    uint8_t type = 0;
    const bool byteCame = ReadPort(&type, 1) == 1;
    const uint32_t now = libraryClock().milliseconds();
    if (byteCame && messageSize(type) == 0) {
        g_rower.watch.refused("a byte that starts no message", &type, 1);
    } else if (byteCame && takeMessage(loop, type)) {
        g_rower.watch.heard(now);
    }
    // Silence, or only noise, for a second: the rower stands.
    const bool quiet = g_rower.watch.quiet(now);
    if (quiet) {
        loop.speed = 0;
        loop.cadence = 0;
        loop.heartRate = 0;
        loop.watts = 0;
    }
    if (byteCame || quiet) StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
}

}  // namespace

const InlineMachine kWaterrowerSerialMachine = [] {
    InlineMachine m;
    m.name = "Waterrower";
    m.loopStart = loopStart;
    m.pass = pass;
    return m;
}();

}  // namespace ergolink
