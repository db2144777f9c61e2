#include "Ergolink/devices/reference/reference_machine.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/device_module.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/external_inputs.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/reference/reference_frames.h"
#include "platform/serial/port_handles.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace ergolink {

int g_nBikeRefGrade = 0;
bool g_bBikeRefMetric = false;
int g_nRunRefGrade = 0;
bool g_bRunRefMetric = false;

namespace {

constexpr int kReceiveBufferSize = 40;
constexpr int kIdentifyReplyMin = 12;
constexpr uint32_t kIdentifyWaitMs = 10000;
constexpr uint32_t kAckWaitMs = 3000;
constexpr uint32_t kReadStepMs = 100;
constexpr uint32_t kAskAgainMs = 250;
constexpr uint32_t kSilenceMs = 2000;
constexpr uint32_t kGradePeriodMs = 250;
constexpr uint32_t kButtonWindowMs = 1000;

uint32_t now() { return libraryClock().milliseconds(); }
void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

// Whether the bytes held are a whole answer: ACK or NAK alone, or a frame
// from its STX to the two digits after its ETX.
bool isWholeAnswer(const char* buffer, int fill) {
    if (fill == 1) return uint8_t(buffer[0]) == kAck || uint8_t(buffer[0]) == kNak;
    const std::string_view held(buffer, size_t(fill));
    const size_t stx = held.find(kStx);
    return stx != std::string_view::npos && IsCompleteReferenceFrame(held.substr(stx));
}

}  // namespace

struct ReferenceMachine::LoopState {
    bool request = true;
    bool gradeAllowed = true;
    bool started = false;
    bool buttonWindowOpen = true;
    int lastGradeSent = 0;
    uint32_t noDataCount = 0;  // passes holding an incomplete frame
    uint32_t lastHeardMs = 0;
    uint32_t lastGradeMs = 0;  // when a grade last went out
    uint32_t passDueMs = 0;    // when the next pass is due
    char buffer[kReceiveBufferSize] = {};
    int fill = 0;
    float speed = 0;
    int cadence = 0, heartRate = 0, power = 0, gear = 0;
};

void ReferenceMachine::LogRefusedFrame(const std::string& frame) const {
    std::string text = "refused frame (checksum or length): ";
    for (char c : frame) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            text += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", u);
            text += hex;
        }
    }
    DebugLog(text.c_str(), unit_, __LINE__, false, 0);
}

void ReferenceMachine::CollectAnswer(LoopState& s, uint32_t withinMs) {
    mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    if (!port) {
        sleepMs(withinMs);
        return;
    }
    // The answer is read as it arrives; the next pass takes what came at once.
    const uint32_t until = now() + withinMs;
    for (uint32_t left = withinMs; left > 0 && s.fill < kReceiveBufferSize;) {
        if (!port->waitForInput(left)) return;
        s.fill += ReadPort(s.buffer + s.fill, kReceiveBufferSize - s.fill);
        if (isWholeAnswer(s.buffer, s.fill)) return;
        const uint32_t t = now();
        left = int32_t(until - t) > 0 ? until - t : 0;
    }
}

void ReferenceMachine::Send(const std::string& frame) { WritePort(frame.data(), int(frame.size())); }

int ReferenceMachine::Open() {
    ComStuff& c = g_ComStuff;
    char line[64];
    std::snprintf(line, sizeof line, "Device in use is: %d (sport: %d)", c.nDeviceType, c.nSport);
    DebugLog(line, unit_, __LINE__, false, 0);
    if (g_nBaud == 0) {
        c.nPollMs = 50;
        g_nBaud = 9600;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    c.bHasCadence = c.bHasHR = c.bHasPower = true;
    c.bTakesLoad = true;
    metric_ = false;
    uint32_t err = OpenComPort(c.nComPort, c.hPort);
    if (err) return int(err);
    auto* port = mv2::serial::PortFromHandle(c.hPort);
    err = port->setLineSettings(SessionLineSettings());
    // Reads return at once with what has arrived; writes have no time-out of their own.
    if (!err) err = port->setTimeouts(mv2::serial::CommTimeouts::returnAtOnce(0, 0));
    if (err) CloseComPort(c.hPort);
    return int(err);
}

int ReferenceMachine::Test() {
    int result = HLDXOpenPort();
    if (result != 0) {
        HLDXClosePort();
        return result;
    }
    Send(ReferenceIdentifyFrame());
    ReadIdentifyReply();
    // The machine counts as connected once its port is open, answer or not.
    return 0;
}

void ReferenceMachine::ReadIdentifyReply() {
    ComStuff& c = g_ComStuff;
    std::string reply;
    char chunk[kReceiveBufferSize];
    const uint32_t start = now();
    // A reply is at least 12 bytes; take more while the frame is not yet complete.
    while (now() - start < kIdentifyWaitMs) {
        sleepMs(kReadStepMs);
        int want = kIdentifyReplyMin - int(reply.size());
        if (want <= 0) want = kReceiveBufferSize - int(reply.size());
        if (want <= 0) break;
        int n = ReadPort(chunk, want);
        reply.append(chunk, size_t(n));
        size_t stx = reply.find(kStx);
        if (stx == std::string::npos) {
            reply.clear();
            continue;
        }
        reply.erase(0, stx);
        if (reply.size() >= kIdentifyReplyMin && IsCompleteReferenceFrame(reply)) break;
    }
    auto identify = ParseReferenceIdentifyReply(reply);
    if (!identify) return;
    c.bHasPower = identify->hasPower;
    c.bHasCadence = identify->hasCadence;
    c.bHasHR = identify->hasHeartRate;
    if (!identify->hasSteering) c.bSteering = false;
    if (identify->hasSteering && c.bSteering) c.nPollMs = 25;
    if (identify->metric) metric_ = true;
}

bool ReferenceMachine::Start() {
    ComStuff& c = g_ComStuff;
    Send(ReferenceStartFrame(ReferenceStartWeight(c.nWeightLb, c.nWeightKg, c.bWeightInKg), c.bWeightInKg));
    uint8_t answer = 0;
    bool got = false;
    const uint32_t start = now();
    while (!got && now() - start < kAckWaitMs) {
        sleepMs(kReadStepMs);
        got = ReadPort(&answer, 1) == 1;
    }
    if (got && answer == kAck) {
        c.bRunning = true;
        return true;
    }
    HLDXClosePort();
    return false;
}

// The set-grade command carries at most 25.5 % either way.
void ReferenceMachine::SetLoad() { grade_ = clampedTrunc(HLDXGetGradeValue(0) * 10.0f, -255, 255); }

int ReferenceMachine::Close() {
    ComStuff& c = g_ComStuff;
    if (c.hPort == kInvalidHandle) return -1;
    Send(ReferenceStopFrame());
    PurgePort();
    CloseComPort(c.hPort);
    return 0;
}

int ReferenceMachine::ScaleSteering(int raw) const {
    ComStuff& c = g_ComStuff;
    g_nTurnRaw = raw;
    int turn = raw - 127;
    if (c.nSteerOffset == 999) c.nSteerOffset = -turn;
    turn += c.nSteerOffset;
    turn = applyDeadZone(turn, c.nDeadZone);
    turn = int(float(turn) * c.fTurnMultiplier);
    return c.bReverseSteering ? -turn : turn;
}

void ReferenceMachine::TakeButtons(LoopState& s, uint8_t status) {
    ComStuff& c = g_ComStuff;
    if (!s.buttonWindowOpen) {
        ++c.nButtonTimer;
        if (c.dwElapsedMs * c.nButtonTimer > kButtonWindowMs) {
            c.nButtonTimer = 0;
            s.buttonWindowOpen = true;
        }
    }
    if (!s.buttonWindowOpen) return;
    int code = 0;
    if ((status & 0x03) == 0x03) {
        code = 0xFF;
    } else {
        // Later bits override earlier ones; B reports 2 and 1 in turn.
        if (status & 0x02) {
            c.bButtonToggle = !c.bButtonToggle;
            code = c.bButtonToggle ? 2 : 1;
        }
        if (status & 0x08) code = 0x10, c.bButtonToggle = false;
        if (status & 0x04) code = 8, c.bButtonToggle = false;
        if (status & 0x01) code = 4, c.bButtonToggle = false;
    }
    if (code) s.buttonWindowOpen = false;
    HLDXSetButton(uint8_t(code), 0);
}

void ReferenceMachine::TakeDataReply(LoopState& s, const std::string& frame, int& turn) {
    ComStuff& c = g_ComStuff;
    auto data = ParseReferenceDataReply(frame);
    if (!data) {
        // Damaged or short: no value is taken from it, and the log says so once.
        LogRefusedFrame(frame);
        return;
    }
    if (!s.started) {
        if (data->status & 0x01) {
            HLDXSetButton(4, 0);
            s.started = true;
            c.bOKToStartCountdown = true;
        }
        return;
    }
    s.speed = float(data->speedRaw) * (metric_ ? 0.06213f : 0.1f);
    s.power = data->power;
    s.cadence = data->cadence;
    s.heartRate = data->heartRate;
    if (c.nExtSteeringDevice == 0 && c.bSteering) turn = ScaleSteering(data->steeringRaw);
    if (c.bCourseLoaded) TakeButtons(s, data->status);
    StoreStats(s.speed, s.cadence, s.heartRate, s.power, turn, s.gear);
}

void ReferenceMachine::Loop() {
    ComStuff& c = g_ComStuff;
    LoopState s;
    uint32_t passes = 0;
    c.dwNow = c.dwLastPass = now();
    s.lastHeardMs = c.dwNow;
    s.passDueMs = c.dwNow;
    s.lastGradeMs = c.dwNow - kGradePeriodMs;
    while (c.bRunning) {
        // 1. Pass start.
        if (++passes > 65000) passes = 1;
        int turn = beginPass(s.heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering)
            StoreStats(s.speed, s.cadence, s.heartRate, s.power, turn, s.gear);

        const bool requestPass = s.request;
        if (requestPass) {
            // 2. Ask: a changed grade when its period allows, else for data. The
            // grade is taken fresh for every request, so it goes out on time.
            s.fill = 0;
            std::memset(s.buffer, 0, sizeof s.buffer);
            s.request = false;
            HLDXSetLoad();
            if (c.dwNow - s.lastGradeMs >= kGradePeriodMs) s.gradeAllowed = true;
            if (grade_ != s.lastGradeSent && s.gradeAllowed) {
                s.gradeAllowed = false;
                s.lastGradeSent = grade_;
                s.lastGradeMs = c.dwNow;
                Send(ReferenceSetGradeFrame(grade_));
            } else {
                Send(ReferenceRequestDataFrame());
            }
        } else {
            // 3. Collect the answer.
            int n = ReadPort(s.buffer + s.fill, kReceiveBufferSize - s.fill);
            s.fill += n;
            if (s.fill > 0) c.dwNow = c.dwLastPass = now();
            if (s.fill > 0) s.lastHeardMs = c.dwNow;
            if (s.fill == 0) {
                // Silence is timed from the last byte heard, across the passes that
                // ask again, so that two seconds of it are two seconds.
                const uint32_t silent = c.dwNow - s.lastHeardMs;
                if (silent > kAskAgainMs) s.request = true;
                if (silent > kSilenceMs) {
                    s.lastHeardMs = c.dwNow;
                    if (int(s.speed) + s.cadence + s.heartRate + s.power > 0)
                        StoreStats(0.0f, 0, 0, 0, 0, s.gear);  // a silent machine stands, steering centred
                    s.speed = 0;
                    s.cadence = s.heartRate = s.power = 0;
                }
            } else if (s.fill == 1 && (uint8_t(s.buffer[0]) == kAck || uint8_t(s.buffer[0]) == kNak)) {
                s.request = true;
                s.noDataCount = 0;
            } else {
                // Noise before the STX goes; a frame split over reads is joined.
                int drop = 0;
                while (drop < s.fill && s.buffer[drop] != kStx) ++drop;
                std::memmove(s.buffer, s.buffer + drop, size_t(s.fill - drop));
                s.fill -= drop;
                std::memset(s.buffer + s.fill, 0, size_t(kReceiveBufferSize - s.fill));
                const std::string held(s.buffer, size_t(s.fill));
                if (s.fill >= 2 && IsCompleteReferenceFrame(held)) {
                    s.request = true;
                    s.noDataCount = 0;
                    // 4. and 5. A data reply gives values; another answer only repeats them.
                    if (ReferenceFrameCommand(held) == kRefRequestData)
                        TakeDataReply(s, held, turn);
                    else if (s.started)
                        StoreStats(s.speed, s.cadence, s.heartRate, s.power, turn, s.gear);
                } else {
                    ++s.noDataCount;
                    if (c.dwElapsedMs * s.noDataCount > kSilenceMs || s.fill == kReceiveBufferSize) {
                        s.noDataCount = 0;
                        s.fill = 0;
                    }
                }
            }
        }
        // 6. and 7. Passes keep their cadence of one every nPollMs. After a request
        // the wait ends as soon as the answer arrives, and the next pass reads it
        // then; the pass after that sleeps out what is left of both.
        s.passDueMs += uint32_t(c.nPollMs);
        const uint32_t now = libraryClock().milliseconds();
        const uint32_t left = int32_t(s.passDueMs - now) > 0 ? s.passDueMs - now : 0;
        if (requestPass) {
            CollectAnswer(s, left);
        } else if (left > 0) {
            sleepMs(left);
        } else {
            s.passDueMs = now;  // behind: start the cadence again from here
        }
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

ReferenceMachine& BikeReference() {
    static ReferenceMachine machine("BikeReference", g_nBikeRefGrade, g_bBikeRefMetric);
    return machine;
}

ReferenceMachine& RunReference() {
    static ReferenceMachine machine("RunReference", g_nRunRefGrade, g_bRunRefMetric);
    return machine;
}

int BikeReferenceOpen() { return BikeReference().Open(); }
int BikeReferenceTest() { return BikeReference().Test(); }
bool BikeReferenceStart() { return BikeReference().Start(); }
void BikeReferenceLoop() { BikeReference().Loop(); }
void BikeReferenceSetLoad() { BikeReference().SetLoad(); }
int BikeReferenceClose() { return BikeReference().Close(); }

int RunReferenceOpen() { return RunReference().Open(); }
int RunReferenceTest() { return RunReference().Test(); }
bool RunReferenceStart() { return RunReference().Start(); }
void RunReferenceLoop() { RunReference().Loop(); }
void RunReferenceSetLoad() { RunReference().SetLoad(); }
int RunReferenceClose() { return RunReference().Close(); }

namespace {
DeviceModule referenceModule(const char* name, int (*open)(), int (*test)(int), int (*start)(), void (*loop)(),
                             void (*setLoad)(), void (*close)()) {
    DeviceModule m;
    m.name = name;
    m.open = open;
    m.test = test;
    m.start = start;
    m.loop = loop;
    m.setLoad = setLoad;
    m.close = close;
    // After the module loop the generic loop keeps the external inputs read until
    // the session stops.
    m.genericLoopAfter = true;
    return m;
}
}  // namespace

const DeviceModule kBikeReferenceModule = referenceModule(
    "BikeReference", BikeReferenceOpen, [](int) { return BikeReferenceTest(); },
    [] { return int(BikeReferenceStart()); }, BikeReferenceLoop, BikeReferenceSetLoad, [] { BikeReferenceClose(); });

const DeviceModule kRunReferenceModule = referenceModule(
    "RunReference", RunReferenceOpen, [](int) { return RunReferenceTest(); }, [] { return int(RunReferenceStart()); },
    RunReferenceLoop, RunReferenceSetLoad, [] { RunReferenceClose(); });

}  // namespace ergolink
