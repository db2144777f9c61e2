#include "Ergolink/devices/concept2/pm2.h"

#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ergolink {

namespace {

constexpr const char* kUnit = "PM2";
constexpr uint8_t kCommands[3] = {0xB0, 0xB1, 0xB2};
constexpr int kReplySizes[3] = {5, 5, 2};
constexpr int kStrokeMark = 999;
constexpr int kMissesToRestart = 20;
constexpr int kEmptyReadsToGiveUp = 20;
constexpr uint32_t kMovingCheckMs = 500;
constexpr uint32_t kSilenceMs = 2000;

struct Pm2Loop {
    int step = 0;
    bool request = true;
    bool moving = false;
    uint32_t lastMovingValue = 0;  // the status value's bits
    uint32_t lastCheckMs = 0;
    int misses = 0;
    float speed = 0;
    int strokeRate = 0, heartRate = 0, power = 0, strokeMark = 0;
    LineWatch watch{kUnit, "PM2+", kSilenceMs};

    void store(int turn) const { StoreStats(speed, strokeRate, heartRate, power, turn, strokeMark); }
};

uint32_t littleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

float floatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Each a single character, as the monitor takes them.
void sendCommand(uint8_t command) {
    const uint8_t nul = 0;
    WritePort(&command, 1);
    WritePort(&nul, 1);
}

// The rest of a reply after its first byte, one byte at a time; the bytes of it that came.
int readRest(uint8_t* reply, int size) {
    int have = 1;
    for (int empty = 0; have < size && empty < kEmptyReadsToGiveUp && g_ComStuff.bRunning;) {
        const int n = ReadPort(reply + have, 1);
        empty = n == 0 ? empty + 1 : 0;
        have += n;
    }
    return have;
}

void takeStatus(Pm2Loop& s, const uint8_t* reply) {
    s.strokeMark = (reply[0] & 0x02) ? kStrokeMark : 0;
    const uint32_t now = g_ComStuff.dwNow;
    if (now - s.lastCheckMs > kMovingCheckMs) {
        const uint32_t value = littleEndian32(reply + 1);
        s.moving = value != s.lastMovingValue;
        s.lastMovingValue = value;
        s.lastCheckMs = now;
    }
}

void takePace(Pm2Loop& s, const uint8_t* reply) {
    if (!s.moving) {
        s.speed = 0;
        s.power = 0;
        s.strokeRate = 0;
        return;
    }
    const Pm2Pace values = pm2PaceValues(floatOf(littleEndian32(reply + 1)));
    s.speed = values.speed;
    s.power = values.watts;
    s.strokeRate = reply[0];
}

// A monitor that stops answering leaves no values behind.
void standStill(Pm2Loop& s, int turn) {
    s.speed = 0;
    s.power = 0;
    s.strokeRate = 0;
    s.strokeMark = 0;
    if (g_ComStuff.nExtHRDevice == 0) s.heartRate = 0;
    s.store(turn);
}

void readReply(Pm2Loop& s, int turn) {
    uint8_t reply[5] = {};
    if (ReadPort(reply, 1) != 1) {
        if (++s.misses >= kMissesToRestart) {
            s.step = 0;
            s.request = true;
            s.misses = 0;
        }
        if (s.watch.quiet(g_ComStuff.dwNow)) standStill(s, turn);
        return;
    }
    s.misses = 0;
    const int size = kReplySizes[s.step];
    const int have = readRest(reply, size);
    if (have == size) {
        s.watch.heard(g_ComStuff.dwNow);
        if (s.step == 0) takeStatus(s, reply);
        if (s.step == 1) takePace(s, reply);
        if (s.step == 2 && g_ComStuff.nExtHRDevice == 0) s.heartRate = pm2HeartRate(uint16_t(reply[0] | reply[1] << 8));
    } else {
        // An incomplete reply leaves the values of its step as they were, but
        // replies that never come whole are no readings either.
        s.watch.refused("an incomplete reply", reply, size_t(have));
        // Timed from the pass's start: the wait for the missing bytes is the
        // loop's own, so one cut reply keeps the values and only a run of them
        // stands the rower.
        if (s.watch.quiet(g_ComStuff.dwNow)) standStill(s, turn);
    }
    s.step = (s.step + 1) % 3;
    s.store(turn);
    s.strokeMark = 0;
    s.request = true;
}

}  // namespace

Pm2Pace pm2PaceValues(float pace) {
    Pm2Pace values;
    if (!(pace > 0.07f)) return values;
    const double p = pace;
    const double watts = 2.8 / (p * p * p);
    // The float pace is off its decimal value by up to 2^-24 of it, which the
    // cube triples; four float epsilons cover that.
    const double precision = watts * 4.0 * std::numeric_limits<float>::epsilon();
    values.watts = clampedTrunc(static_cast<float>(std::min(watts + precision, 100000.0)), 0, 100000);
    values.speed = 2.237f / pace;
    return values;
}

int pm2HeartRate(uint16_t period) { return period > 0 ? 576000 / period : 0; }

int PM2Open() {
    ComStuff& c = g_ComStuff;
    if (g_nBaud == 0) {
        c.nPollMs = 20;
        g_nBaud = 9600;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    c.bHasPower = true;
    c.bHasHR = true;
    c.bHasCadence = true;
    c.bButtonEvent = false;
    return static_cast<int>(OpenModulePort({0, 0, 100, 0, 100}));
}

// The monitor has no hand-shake: it counts as connected once its port opens.
int PM2Test(int open) {
    clearCaptureBuffers();
    return open ? HLDXOpenPort() : 0;
}

int PM2Start() {
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void PM2Loop() {
    ComStuff& c = g_ComStuff;
    Pm2Loop s;
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    s.watch.begin(c.dwNow);
    while (c.bRunning && c.nDeviceType == 301) {
        const int turn = beginPass(s.heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) s.store(turn);
        if (s.request) {
            PurgePort();
            sendCommand(kCommands[s.step]);
            s.request = false;
        } else {
            readReply(s, turn);
        }
        libraryClock().sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kPm2Module = [] {
    DeviceModule module;
    module.name = "PM2";
    module.open = &PM2Open;
    module.test = &PM2Test;
    module.start = &PM2Start;
    module.loop = &PM2Loop;
    return module;
}();

}  // namespace ergolink
