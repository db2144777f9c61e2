#include "Ergolink/devices/trelvan/trelvan_sensors.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "platform/serial/port_handles.h"

#include <cstring>

namespace ergolink {

namespace {

constexpr const char* kTrelvanUnit = "TrelvanSensors";
constexpr int kReplyReads = 25;
constexpr uint32_t kReplyReadGapMs = 20;
constexpr int kLineReads = 50;
// How long one byte of a line may take; the box sends at 19200 baud.
constexpr uint32_t kLineByteWaitMs = 20;
// Between passes with nothing to read, the loop waits for the next byte at
// most this long instead of spinning.
constexpr uint32_t kIdleWaitMs = 10;
constexpr uint32_t kWheelStaleMs = 1000, kHeartRateStaleMs = 2000, kCadenceStaleMs = 1000;
constexpr size_t kMaxLine = 64;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

bool send(const char* command) {
    const int length = static_cast<int>(std::strlen(command));
    return WritePort(command, length) == length;
}

// The reply to a command: single bytes, 20 ms apart, until a line feed or 25
// reads. True when the line came whole.
bool waitReply(std::string& reply) {
    reply.clear();
    for (int i = 0; i < kReplyReads; ++i) {
        sleepMs(kReplyReadGapMs);
        char byte = 0;
        if (ReadPort(&byte, 1) != 1) continue;
        reply += byte;
        if (byte == '\n') return true;
    }
    return false;
}

// A command of the set-up and its answer; false (and a log line) without one.
bool command(const char* text, std::string& reply) {
    send(text);
    if (waitReply(reply)) return true;
    const std::string line = std::string("the box does not answer \"") + text + "\"";
    DebugLog(line.c_str(), kTrelvanUnit, __LINE__, true, 0);
    return false;
}

mv2::serial::SerialPort* port() { return mv2::serial::PortFromHandle(g_ComStuff.hPort); }

// One byte of the line, waiting for it at most `ms`.
bool readByte(char& byte, uint32_t ms) {
    if (ReadPort(&byte, 1) == 1) return true;
    mv2::serial::SerialPort* p = port();
    if (!p || !p->waitForInput(ms)) return false;
    return ReadPort(&byte, 1) == 1;
}

struct LoopState {
    float speed = 0;
    int cadence = 0;
    int heartRate = 0;
    uint32_t wheelAt = 0, heartAt = 0, cadenceAt = 0;
};

// A channel past its silence time reads 0; true when a value went to 0.
bool applyStaleRules(LoopState& s) {
    const uint32_t now = g_ComStuff.dwNow;
    bool changed = false;
    if (now - s.wheelAt > kWheelStaleMs && s.speed != 0.0f) {
        s.speed = 0;
        changed = true;
    }
    if (g_ComStuff.nExtHRDevice == 0 && now - s.heartAt > kHeartRateStaleMs && s.heartRate != 0) {
        s.heartRate = 0;
        changed = true;
    }
    if (now - s.cadenceAt > kCadenceStaleMs && s.cadence != 0) {
        s.cadence = 0;
        changed = true;
    }
    return changed;
}

void take(const TrelvanMeasurement& m, LoopState& s) {
    const uint32_t now = g_ComStuff.dwNow;
    switch (m.channel) {
        case 0:
            s.speed = m.value > 0 ? g_ComStuff.fWheelCirc * 2.233f / static_cast<float>(m.value) : 0.0f;
            s.wheelAt = now;
            break;
        case 1:
            if (g_ComStuff.nExtHRDevice == 0) {
                s.heartRate = static_cast<int>(m.value);
                s.heartAt = now;
            }
            break;
        case 2:
            s.cadence = static_cast<int>(m.value);
            s.cadenceAt = now;
            break;
        default: break;
    }
}

// The rest of a line whose "A" has come; empty when it did not end in time.
std::string readLine() {
    std::string line = "A";
    for (int i = 0; i < kLineReads && line.size() < kMaxLine; ++i) {
        char byte = 0;
        if (!readByte(byte, kLineByteWaitMs)) {
            if (g_ComStuff.nPollMs > 0) sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
            continue;
        }
        line += byte;
        if (byte == '\n') return line;
    }
    return {};
}

void pause() {
    if (g_ComStuff.nPollMs > 0) {
        sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    } else if (mv2::serial::SerialPort* p = port()) {
        p->waitForInput(kIdleWaitMs);
    }
}

}  // namespace

std::optional<TrelvanMeasurement> trelvanMeasurement(const std::string& line) {
    if (line.size() < 3 || line[0] != 'A' || line.back() != '\n') return std::nullopt;
    if (line[1] < '0' || line[1] > '9') return std::nullopt;
    TrelvanMeasurement m;
    m.channel = line[1] - '0';
    const size_t colon = line.rfind(':');
    if (colon == std::string::npos) return m;
    long value = 0;
    for (size_t i = colon + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
        if (value > 1000000000L) return std::nullopt;  // no box sends such a number
    }
    m.value = value;
    return m;
}

int TrelvanSensorsOpen() {
    if (g_nBaud == 0) {
        g_ComStuff.nPollMs = 0;
        g_nBaud = 19200;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    g_ComStuff.bHasPower = true;
    g_ComStuff.bHasHR = true;
    g_ComStuff.bHasCadence = g_ComStuff.nSport != 1;
    g_ComStuff.bButtonEvent = false;
    g_ComStuff.nNoDataTimeoutMs = clampedTrunc(g_ComStuff.fWheelCirc * 2.3f, 0, 1000000);
    return static_cast<int>(OpenModulePort(mv2::serial::CommTimeouts::returnAtOnce(0, 100)));
}

int TrelvanSensorsTest(int /*open*/) {
    const int opened = HLDXOpenPort();
    if (opened != 0) return opened;
    std::string reply;
    bool answered = command("R", reply);
    if (answered && reply.size() > 1 && reply[1] == '1') answered = command("R0", reply);
    if (answered) answered = command("A", reply);
    if (answered && reply.size() > 1 && reply[1] == '1') answered = command("A0", reply);
    const bool run = g_ComStuff.nDeviceType == 123;
    for (const char* setUp : {"C0,2,0,1000", "C1,1,0,0,3000", run ? "C2,0" : "C2,1,0,0,3000"}) {
        if (answered) answered = command(setUp, reply);
    }
    // Without its answers the box is not there, and any port would pass for it.
    if (!answered) {
        HLDXClosePort();
        return 1;
    }
    return 0;
}

int TrelvanSensorsStart() {
    if (g_ComStuff.hPort == kInvalidHandle) return 0;
    std::string reply;
    send("R1");
    waitReply(reply);
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void TrelvanSensorsLoop() {
    mv2::Clock& clock = libraryClock();
    LoopState s;
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = clock.milliseconds();
    while (g_ComStuff.bRunning) {
        const int turn = beginPass(s.heartRate);
        if (g_ComStuff.nExtSteeringDevice != 0 && g_ComStuff.bSteering) {
            StoreStats(s.speed, s.cadence, s.heartRate, 0, turn, 0);
        }
        char first = 0;
        bool store = false;
        if (ReadPort(&first, 1) == 1 && first == 'A') {
            if (const std::optional<TrelvanMeasurement> m = trelvanMeasurement(readLine())) {
                take(*m, s);
                store = true;
            }
        }
        // A channel that has gone quiet reads 0 even while the box sends nothing at all.
        if (applyStaleRules(s)) store = true;
        if (store) StoreStats(s.speed, s.cadence, s.heartRate, 0, turn, 0);
        pause();
    }
    g_ComStuff.bRunning = false;
    g_bLoopStopped = true;
}

void TrelvanSensorsClose() {
    g_ComStuff.bRunning = false;
    if (g_ComStuff.hPort == kInvalidHandle) return;
    std::string reply;
    send("R0");
    waitReply(reply);
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
}

const DeviceModule kTrelvanSensorsModule = [] {
    DeviceModule module;
    module.name = "Trelvan USB Sensors";
    module.open = &TrelvanSensorsOpen;
    module.test = &TrelvanSensorsTest;
    module.start = &TrelvanSensorsStart;
    module.loop = &TrelvanSensorsLoop;
    module.close = &TrelvanSensorsClose;
    module.genericLoopAfter = true;
    return module;
}();

}  // namespace ergolink
