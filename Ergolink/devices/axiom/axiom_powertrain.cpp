#include "Ergolink/devices/axiom/axiom_powertrain.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/console/csafe_id_form.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/external_inputs.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/axiom/axiom_brake_tables.h"

#include <algorithm>

namespace ergolink {

namespace {

constexpr const char* kUnit = "Axiom";
constexpr int kPowerTrain = 3;
constexpr int kPowerTrain3 = 34;
constexpr uint8_t kButton10 = 0x01;
constexpr uint8_t kButton8 = 0x02;
constexpr uint8_t kButton4 = 0x04;  // also the start signal
constexpr uint8_t kToggleButton = 0x08;
constexpr uint8_t kCrankPulse = 0x10;
constexpr uint8_t kHeartBeat = 0x20;
constexpr uint8_t kWheelPulse = 0x40;
constexpr uint8_t kHandshakeAsk = 0x01;
constexpr uint8_t kHandshakeAnswer = 0x02;
constexpr int kHandshakeAnswers = 3;
constexpr uint32_t kHandshakeLimitMs = 5000;
constexpr int kBatchMin = 10;
constexpr int kReadChunk = 30;
constexpr int kHeldMax = kBatchMin - 1 + kReadChunk;
constexpr uint32_t kByteSpacingMs = 10;
constexpr uint32_t kButtonWindowMs = 100;
constexpr uint32_t kPowerPeriodMs = 100;
constexpr uint32_t kModelPeriodMs = 500;
constexpr uint32_t kWheelTimeoutMs = 1500;
constexpr uint32_t kCrankTimeoutMs = 2000;
constexpr uint32_t kBeatTimeoutMs = 1500;
constexpr int kHeartRateLimit = 215;
constexpr int kPowerCap = 900;
constexpr float kLowestLookupSpeed = 1.31f;
constexpr uint32_t kSilenceMs = 2000;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

// The trainer's pulse times and the loop's values; cleared by the start.
struct AxiomLoopState {
    uint32_t wheelMs = 0, crankMs = 0, beatMs = 0, powerMs = 0;
    bool started = false;
    bool buttonWindowOpen = true;
    uint8_t held[kHeldMax] = {};
    int heldCount = 0;
    uint32_t powerPasses = 0;
    float lastSpeed = -1.0f, lastGrade = 0.0f;
    float speed = 0;
    int cadence = 0, heartRate = 0, power = 0;
    uint8_t brake = 20;
    LineWatch watch{kUnit, "Axiom PowerTrain", kSilenceMs};

    void store(int turn) const { StoreStats(speed, cadence, heartRate, power, turn, 0); }
};
AxiomLoopState g_axiom;

// What one batch of status bytes holds.
struct BatchScan {
    uint8_t bits = 0;  // every bit that occurs
    int wheelPulses = 0, lastWheel = -1;
    int crankPulses = 0, lastCrank = -1;
    int firstBeat = -1;
};

BatchScan scanBatch(const uint8_t* bytes, int n) {
    BatchScan scan;
    for (int i = 0; i < n; ++i) {
        scan.bits |= bytes[i];
        if (bytes[i] & kWheelPulse) ++scan.wheelPulses, scan.lastWheel = i;
        if (bytes[i] & kCrankPulse) ++scan.crankPulses, scan.lastCrank = i;
        if ((bytes[i] & kHeartBeat) && scan.firstBeat < 0) scan.firstBeat = i;
    }
    return scan;
}

// The button window reopens 100 ms after a press: counted every pass, so that
// its length is 100 ms of passes and not of batches (one every ten bytes).
void countButtonWindow(AxiomLoopState& s) {
    ComStuff& c = g_ComStuff;
    if (s.buttonWindowOpen || !s.started || !c.bCourseLoaded) return;
    ++c.nButtonTimer;
    if (static_cast<uint64_t>(c.dwElapsedMs) * c.nButtonTimer > kButtonWindowMs) {
        c.nButtonTimer = 0;
        s.buttonWindowOpen = true;
    }
}

// The buttons of a batch, while the window is open; a press closes it.
void takeButtons(AxiomLoopState& s, uint8_t bits) {
    ComStuff& c = g_ComStuff;
    if (!s.buttonWindowOpen) return;
    int code = -1;
    if (bits & kButton4) code = 4, c.bButtonToggle = false;
    if (bits & kButton10) code = 0x10, c.bButtonToggle = false;
    if (bits & kButton8) code = 8, c.bButtonToggle = false;
    if (bits & kToggleButton) {
        c.bButtonToggle = !c.bButtonToggle;
        code = c.bButtonToggle ? 2 : 1;
    }
    if (code >= 0) s.buttonWindowOpen = false;
    HLDXSetButton(static_cast<uint8_t>(code >= 0 ? code : 0), 0);
}

// A pulse's interval from the last one; none when the date is not later.
bool pulseInterval(uint32_t date, uint32_t& last, uint32_t& interval) {
    if (date == last || static_cast<int32_t>(date - last) <= 0) return false;
    interval = date - last;
    last = date;
    return true;
}

void takePulses(AxiomLoopState& s, const BatchScan& scan, int n) {
    ComStuff& c = g_ComStuff;
    // Byte i of a batch of n came (n - i) x 10 ms before the newest.
    auto dateOf = [&](int i) { return c.dwNow - static_cast<uint32_t>(n - i) * kByteSpacingMs; };
    uint32_t interval = 0;
    if (scan.wheelPulses > 0 && pulseInterval(dateOf(scan.lastWheel), s.wheelMs, interval)) {
        const float perPulse = c.nDeviceType == kPowerTrain ? 561.5f : 421.7f;
        pushSample(g_fLast10Speeds, static_cast<float>(scan.wheelPulses) * perPulse / static_cast<float>(interval));
        s.speed = AverageOfTenSpeeds(g_fLast10Speeds);
    }
    if (scan.crankPulses > 0 && pulseInterval(dateOf(scan.lastCrank), s.crankMs, interval)) {
        pushSample(g_nLast10Cadences, static_cast<int>(scan.crankPulses * 60000 / interval));
        s.cadence = AverageOfTenInts(g_nLast10Cadences);
    }
    if (scan.firstBeat >= 0) {
        const uint32_t date = dateOf(scan.firstBeat);
        if (date != s.beatMs && static_cast<int32_t>(date - s.beatMs) > 0) {
            const int rate = static_cast<int>(60000 / (date - s.beatMs));
            // Beats closer than a heart can beat are noise and leave the last beat.
            if (rate < kHeartRateLimit && c.nExtHRDevice == 0) {
                pushSample(g_nLast10HRs, rate);
                s.heartRate = AverageOfTenInts(g_nLast10HRs);
                s.beatMs = date;
            }
        }
    }
}

void takeBatch(AxiomLoopState& s, int n) {
    ComStuff& c = g_ComStuff;
    const BatchScan scan = scanBatch(s.held, n);
    if (!s.started) {
        if (scan.bits & kButton4) {
            HLDXSetButton(4, 0);
            s.started = true;
            c.bOKToStartCountdown = true;
        }
        return;
    }
    takeButtons(s, scan.bits);
    takePulses(s, scan, n);
}

void applyTimeouts(AxiomLoopState& s) {
    const uint32_t now = g_ComStuff.dwNow;
    if (now - s.wheelMs > kWheelTimeoutMs) s.speed = 0;
    if (now - s.crankMs > kCrankTimeoutMs) s.cadence = 0;
    if (g_ComStuff.nExtHRDevice == 0 && now - s.beatMs > kBeatTimeoutMs) s.heartRate = 0;
}

void powerAndBrake(AxiomLoopState& s, int turn) {
    ComStuff& c = g_ComStuff;
    if (++s.powerPasses * static_cast<uint64_t>(c.dwElapsedMs) <= kPowerPeriodMs) return;
    s.powerPasses = 0;
    const float grade = HLDXGetGradeValue(0);
    if (s.speed != s.lastSpeed || grade != s.lastGrade) {
        const bool moving = s.speed > 0;
        // Until the model is due, a change waits for a later pass rather than being
        // taken as done: at a speed that holds, a new grade would never reach the brake.
        if (!moving || c.dwNow - s.powerMs > kModelPeriodMs) {
            s.lastSpeed = s.speed;
            s.lastGrade = grade;
            if (moving) {
                // The load moves at twice its gap per second of the time since the
                // last computation, not per pass of 5 ms.
                s.power = WattsFromSpeed(s.speed, grade, c.nWatts, c.dwNow - s.powerMs, 20);
                s.powerMs = c.dwNow;
            } else {
                s.power = 0;
            }
        }
        s.brake = axiomBrakeByte(c.nDeviceType, s.speed, s.power);
    }
    s.store(turn);
}

}  // namespace

float AverageOfTenSpeeds(const float (&ring)[10]) {
    float sum = 0;
    int count = 0;
    for (float v : ring) {
        if (v > -1.0f) sum += v, ++count;
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

int AverageOfTenInts(const int (&ring)[10]) {
    int sum = 0, count = 0;
    for (int v : ring) {
        if (v >= 0) sum += v, ++count;
    }
    return count > 0 ? sum / count : 0;
}

int axiomRow(int code, float speed) {
    if (code == kPowerTrain3) return clampedTrunc((speed * 1.609344f - 2.5f) * 0.2f, 0, kAxiom3Rows - 1);
    const float row = code == kPowerTrain ? (speed * 16.09344f - 87.5f) * 0.04f
                                          : (speed * 160.9344f - 656.0f) * 0.005319148936170213f;
    return clampedTrunc(row, 0, kAxiomRows - 1);
}

uint8_t axiomBrakeByte(int code, float speed, int watts) {
    const int wanted = std::min(watts, kPowerCap);
    int level = kAxiomLevels;
    // Bounded: a speed lowered from the rows without a free level (the lowest
    // ones) reaches 1.31 mph in a few hundred steps.
    float lookup = speed;
    for (int step = 0; step < 1000; ++step) {
        const int row = axiomRow(code, lookup);
        const int* levels = code == kPowerTrain3 ? Axiom3BrakeTable[row] : AxiomBrakeTable[row];
        level =
            static_cast<int>(std::find_if(levels, levels + kAxiomLevels, [&](int w) { return w >= wanted; }) - levels);
        if (level < kAxiomLevels || !(lookup > 0)) break;
        lookup -= 0.1f;
        if (lookup < kLowestLookupSpeed) break;
    }
    return static_cast<uint8_t>(std::min(level * 10 + 20, 255));
}

int AxiomOpen() {
    ComStuff& c = g_ComStuff;
    LogDeviceInUse(kUnit);
    c.bButtonEvent = false;
    if (g_nBaud == 0) {
        c.nPollMs = 5;
        g_nBaud = 9600;
        g_nParity = 2;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    c.bHasPower = true;
    c.bHasCadence = true;
    c.bHasHR = true;
    return static_cast<int>(OpenModulePort(mv2::serial::CommTimeouts::returnAtOnce(0, 100)));
}

int AxiomTest(int open) {
    clearCaptureBuffers();
    if (open) {
        if (const int opened = HLDXOpenPort(); opened != 0) return opened;
    }
    mv2::Clock& clock = libraryClock();
    const uint32_t start = clock.milliseconds();
    WritePort(&kHandshakeAsk, 1);
    int answers = 0;
    // Each answer is waited for (never asked for in a spin), for five seconds in all.
    while (answers < kHandshakeAnswers) {
        const uint32_t spent = clock.milliseconds() - start;
        if (spent > kHandshakeLimitMs) break;
        uint8_t byte = 0;
        if (ReadPortOverlapped(&byte, 1, std::min<uint32_t>(kHandshakeLimitMs - spent + 1, 100)) != 1) continue;
        if (byte != kHandshakeAnswer) continue;
        ++answers;
        sleepMs(10);
        WritePort(&kHandshakeAsk, 1);
    }
    if (answers == kHandshakeAnswers) {
        PurgePort();
        return 0;
    }
    DebugLog("the Axiom PowerTrain did not answer its hand-shake", kUnit, __LINE__, true, answers);
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
    return -1;
}

int AxiomStart() {
    g_axiom = AxiomLoopState{};
    PurgePort();
    g_ComStuff.bRunning = true;
    return 1;
}

void AxiomSetLoad(uint8_t brake) { WritePort(&brake, 1); }

void AxiomLoop() {
    ComStuff& c = g_ComStuff;
    AxiomLoopState& s = g_axiom;
    mv2::Clock& clock = libraryClock();
    c.dwNow = c.dwLastPass = clock.milliseconds();
    s.wheelMs = s.crankMs = s.beatMs = s.powerMs = c.dwNow;
    s.watch.begin(c.dwNow);
    int turn = ReadExternalSteering();
    if (c.nExtSteeringDevice != 0 && c.bSteering) s.store(turn);
    if (c.nExtHRDevice != 0) s.heartRate = ReadExternalHR();
    while (c.bRunning) {
        turn = beginPass(s.heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) s.store(turn);

        countButtonWindow(s);
        const int n = ReadPort(s.held + s.heldCount, kReadChunk);
        s.heldCount += n;
        c.dwNow = clock.milliseconds();
        if (n > 0) s.watch.heard(c.dwNow);
        if (s.heldCount >= kBatchMin && c.bCourseLoaded) takeBatch(s, s.heldCount);
        applyTimeouts(s);
        if (s.heldCount >= kBatchMin) {
            s.heldCount = 0;
            AxiomSetLoad(s.brake);
        }
        if (s.watch.quiet(c.dwNow)) {
            s.speed = 0;
            s.cadence = 0;
            if (c.nExtHRDevice == 0) s.heartRate = 0;
        }
        powerAndBrake(s, turn);
        clock.sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

// The trainer needs four seconds to let go: the disconnect form with dialogs,
// else the status text and the wait.
void AxiomClose() { AxiomDisconnectWait(); }

const DeviceModule kAxiomModule = [] {
    DeviceModule module;
    module.name = "Axiom";
    module.open = &AxiomOpen;
    module.test = &AxiomTest;
    module.start = &AxiomStart;
    module.loop = &AxiomLoop;
    // The loop sends its brake byte with every batch; the load dispatcher has nothing to do.
    module.close = &AxiomClose;
    module.closeKind = ModuleClose::PortThenModule;
    return module;
}();

}  // namespace ergolink
