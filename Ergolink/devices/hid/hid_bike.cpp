/*
 * Drives a USB bike or treadmill by sending text frames in HID reports and reading the answers.
 * The open resets the module state, the test checks the report sizes and identifies the machine,
 * the start sends the weight and needs an ACK, and the loop then alternates between one request
 * and reads until a reply arrives. A data reply updates the ride's values and, on a bike, the
 * grade to send back. Report lengths, held bytes and grades stay in one Module shared by these
 * steps, so their order matters.
 */
#include "Ergolink/devices/hid/hid_bike.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_data_timeout.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/raw_steering.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/hid/hid_access.h"
#include "Ergolink/devices/hid/hid_bike_frames.h"
#include "Ergolink/devices/reference/reference_frames.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/hid_handles.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ergolink {

namespace {

constexpr const char* kUnit = "UsbHidBike";
constexpr int kTreadmillCode = 117;
constexpr uint32_t kAnswerWaitMs = 10000;
constexpr uint32_t kReadStepMs = 100;
constexpr uint32_t kReadWaitMs = 300;
constexpr size_t kAnswerBytes = 12;
constexpr uint32_t kAskAgainMs = 250;
constexpr uint32_t kSilenceMs = 2000;
constexpr uint32_t kLoadPeriodMs = 250;
constexpr uint32_t kButtonWindowMs = 300;
constexpr float kMaxBikeGrade = 18.0f;
constexpr int kExtraMassLb = 20;
// Frames go whole into one report each way: the longest sent is 12 bytes after the
// two header bytes, the data reply 23 after the report ID. Reports of more than 64
// bytes after their ID are not read.
constexpr uint16_t kMinOutputReport = 14;
constexpr uint16_t kMinInputReport = 24;
constexpr uint16_t kMaxReport = 65;
constexpr size_t kReceiveCapacity = 4 * kMaxReport;

// Outlives a single call: the test fills in the report lengths that the start, loop and close use,
// and the load setter leaves grades here for the loop.
struct Module {
    // Tenths of a percent: what the next set-grade command carries, and what went last.
    int gradeToSend = 0;
    int lastGradeSent = 0;
    float targetGrade = 0;
    uint16_t inputLength = 0;
    // Stays 0 until the test accepts the report sizes; until then sendFrame writes nothing.
    uint16_t outputLength = 0;
    std::vector<uint8_t> held;  // bytes read and not yet used
};

Module& module() {
    static Module m;
    return m;
}

struct LoopState {
    bool sendNext = true;
    // Limits set-grade commands to one per load period; true at first, so a changed grade can go
    // at once.
    bool gradeDue = true;
    bool started = false;
    bool buttonsArmed = true;
    float virtualSpeed = 0;
    float measuredSpeed = 0;
    int heartRate = 0;
    int cadence = 0;
    int power = 0;
    int gear = 1;
    uint32_t emptyReads = 0;
    uint32_t passes = 0;
    uint32_t lastDownShift = 0;
    uint32_t lastUpShift = 0;
};

bool isTreadmill() { return g_ComStuff.nDeviceType == kTreadmillCode; }

// The speed the record gets: the treadmill's belt, the bike's virtual speed.
float storedSpeed(const LoopState& s) { return isTreadmill() ? s.measuredSpeed : s.virtualSpeed; }

uint32_t now() { return libraryClock().milliseconds(); }

void logLine(const std::string& text, bool error) { DebugLog(text.c_str(), kUnit, __LINE__, error, 0); }

void sendFrame(const std::string& frame) {
    const std::vector<uint8_t> report = hidBikeOutputReport(frame, module().outputLength);
    if (!report.empty()) WriteHidPort(report.data(), int(report.size()));
}

// One read of an input report, appended to what is held. False when the device went
// away.
bool readAppend() {
    Module& m = module();
    uint8_t report[kMaxReport] = {};
    const int n = ReadPortOverlapped(report, m.inputLength, kReadWaitMs);
    // No bytes can mean that the wait ran out or that the device is gone; only the second is a
    // failure.
    if (n == 0) return !HidDeviceGone(g_ComStuff.hPort);
    // What cannot be taken into a frame within the buffer is given up.
    if (m.held.size() + size_t(n) > kReceiveCapacity) m.held.clear();
    // The report ID is kept, so after a clear the first report's ID is at held[0] and an ACK or
    // NAK at held[1].
    m.held.insert(m.held.end(), report, report + n);
    return true;
}

// Reads every 100 ms, for at most 10 s, until at least 12 bytes are held.
bool collectAnswer() {
    Module& m = module();
    m.held.clear();
    const uint32_t start = now();
    while (m.held.size() < kAnswerBytes && now() - start < kAnswerWaitMs) {
        libraryClock().sleepMs(kReadStepMs);
        if (!readAppend()) return false;
    }
    return m.held.size() >= kAnswerBytes;
}

void applyIdentify() {
    ComStuff& c = g_ComStuff;
    const Module& m = module();
    const std::optional<HidBikeCapabilities> caps = parseHidBikeIdentify(m.held.data(), m.held.size());
    if (!caps) {
        // An answer that is no identify reply says nothing of the machine: the
        // defaults of the open stay.
        logLine("identify reply not understood; the capabilities of the open are kept", true);
        return;
    }
    c.bHasPower = caps->power;
    c.bHasCadence = caps->cadence;
    c.bHasHR = caps->heartRate;
    // The reply can switch steering off but not on; with steering wanted and present, the poll
    // period drops to 25 ms.
    if (!caps->steering) c.bSteering = false;
    if (caps->steering && c.bSteering) c.nPollMs = 25;
}

void reportUnplugged() {
    // Has to run before the handles are closed, since the error text comes from the device behind
    // hPort.
    std::shared_ptr<mv2::hid::Device> device = mv2::hid::deviceFromHandle(g_ComStuff.hPort);
    logLine(device ? device->lastError() : "the USB machine went away", true);
    SetComMsg("The USB machine was disconnected; the session has stopped.");
    StoreStats(0.0f, 0, 0, 0, 0, -1);
}

void takeButtons(LoopState& s, uint8_t bits) {
    ComStuff& c = g_ComStuff;
    if (!s.buttonsArmed) {
        // Counts data replies since the press, not passes. With dwElapsedMs at 60, the fifth gives
        // 300, which is not above the limit, and the sixth gives 360 and rearms.
        ++c.nButtonTimer;
        if (uint64_t(c.dwElapsedMs) * c.nButtonTimer > kButtonWindowMs) {
            c.nButtonTimer = 0;
            s.buttonsArmed = true;
        }
    }
    if (!s.buttonsArmed) return;
    uint8_t code = 0;
    if ((bits & 0x03) == 0x03) {
        code = 255;
        s.buttonsArmed = false;
    } else {
        // In this order, each later bit overriding: 2, 8, 4, then 1.
        if (bits & 0x02) {
            c.bButtonToggle = !c.bButtonToggle;
            code = c.bButtonToggle ? 2 : 1;
            s.buttonsArmed = false;
        }
        // Bits 0x0C give 64 first and then 32, so 32 is the code passed on. A match also clears
        // the toggle, even one just flipped for 0x02.
        for (const auto& [bit, value] : {std::pair{0x08, 64}, {0x04, 32}, {0x01, 4}}) {
            if (bits & bit) {
                code = uint8_t(value);
                c.bButtonToggle = false;
                s.buttonsArmed = false;
            }
        }
    }
    HLDXSetButton(code, 0);
}

void takeData(LoopState& s, const HidBikeData& d, int turn) {
    ComStuff& c = g_ComStuff;
    Module& m = module();
    // A reading of 320 is 32.0 km/h, and 320 * 0.06213 gives about 19.88 mph.
    s.measuredSpeed = float(d.speedTenthsKmh) * kTenthKmhToMph;
    s.power = d.power;
    s.cadence = d.cadence;
    s.heartRate = d.heartRate;
    // The machine's own steering is used only without an external device; otherwise the turn
    // handed in by the pass stands.
    if (c.nExtSteeringDevice == 0 && c.bSteering) {
        g_nTurnRaw = d.steeringRaw;
        turn = turnFromRawSteering(d.steeringRaw - 127);
    }
    if (c.bCourseLoaded) takeButtons(s, d.buttons);
    float speed = s.measuredSpeed;
    if (!isTreadmill()) {
        s.gear =
            c.bHasGearButtons ? c.nGear : AutoShiftGear(s.gear, s.cadence, c.dwNow, s.lastDownShift, s.lastUpShift);
        s.virtualSpeed = SpeedFromCadence(s.cadence, s.gear);
        // The grade sent to a bike is computed from the measured speed, the virtual speed and the
        // target grade. The cap of 18 % is 180 in tenths, so the upper limit of 255 below is not
        // reached.
        const float grade =
            std::min(GradeFromSpeeds(s.measuredSpeed, s.virtualSpeed, m.targetGrade, kExtraMassLb), kMaxBikeGrade);
        m.gradeToSend = clampedTrunc(grade * 10.0f, -255, 255);
        speed = s.virtualSpeed;
    }
    StoreStats(speed, s.cadence, s.heartRate, s.power, turn, s.gear);
}

// Step 3 of a pass: the next request, a changed grade when one is due.
void sendRequest(LoopState& s) {
    Module& m = module();
    // A grade takes the place of the data request in this pass, and gradeDue holds back further
    // ones until the loop's load period sets it again.
    if (m.gradeToSend != m.lastGradeSent && s.gradeDue) {
        sendFrame(ReferenceSetGradeFrame(m.gradeToSend));
        m.lastGradeSent = m.gradeToSend;
        s.gradeDue = false;
    } else {
        sendFrame(ReferenceRequestDataFrame());
    }
    s.sendNext = false;
    // The next answer has to start at index 0, where takeHeld expects the report ID.
    m.held.clear();
}

void countSilence(LoopState& s) {
    // An estimate: the present pass time multiplied by the empty reads so far. At 350 ms the first
    // empty read already asks again, and the sixth, at 2100 ms, counts as silence. Repeated
    // requests do not reset the count.
    const uint32_t silent = g_ComStuff.dwElapsedMs * ++s.emptyReads;
    if (silent > kAskAgainMs) s.sendNext = true;
    if (silent > kSilenceMs) {
        s.emptyReads = 0;
        if (int(storedSpeed(s)) + s.cadence + s.heartRate + s.power > 0) {
            // A silent machine stands, steering centred.
            StoreStats(0.0f, 0, 0, 0, 0, s.gear);
        }
        s.virtualSpeed = s.measuredSpeed = 0;
        s.cadence = s.heartRate = s.power = 0;
    }
}

// Steps 5 and 6: what the held bytes say.
void takeHeld(LoopState& s, int turn) {
    ComStuff& c = g_ComStuff;
    Module& m = module();
    // Either answer frees the next request. The bytes can stay, since sendRequest clears them
    // before the next read.
    if (m.held.size() > 1 && (m.held[1] == kAck || m.held[1] == kNak)) {
        s.sendNext = true;
        s.emptyReads = 0;
        return;
    }
    const std::optional<std::string> frame = takeHidBikeFrame(m.held);
    if (!frame) {
        // An unfinished frame waits for more reports. Past the limit it is dropped, and with
        // emptyReads still high the next empty read goes to countSilence, which asks again.
        if (uint64_t(c.dwElapsedMs) * ++s.emptyReads > kSilenceMs) m.held.clear();
        return;
    }
    s.sendNext = true;
    s.emptyReads = 0;
    if (!s.started) {
        // The first frame after the start only says that the machine runs.
        HLDXSetButton(4, 0);
        c.bOKToStartCountdown = true;
        s.started = true;
        return;
    }
    if (!hidBikeFrameIs(*frame, kRefRequestData)) return;
    if (const std::optional<HidBikeData> data = parseHidBikeData(*frame)) {
        takeData(s, *data, turn);
    } else {
        logLine("data reply refused (too short or not hexadecimal)", true);
    }
}

}  // namespace

int UsbHidBikeOpen() {
    ComStuff& c = g_ComStuff;
    Module& m = module();
    // Grades, report lengths and bytes of an earlier session must not carry over.
    m = Module{};
    if (isTreadmill()) {
        // Differs from lastGradeSent, so a grade goes out on the loop's first pass unless the load
        // is set to 0 before that.
        m.gradeToSend = -9;
        m.targetGrade = -9.0f;
    }
    c.hPort = c.hHidWrite = kInvalidHandle;
    c.nPollMs = 50;
    c.bHasPower = false;
    c.bHasHR = true;
    c.bHasCadence = c.nSport != 1;
    c.bButtonEvent = true;
    c.nNoDataTimeoutMs = wheelNoDataTimeoutMs(c.fWheelCirc);
    c.nGear = 1;
    std::string why;
    if (!HidOpenDevice(kUsbHidBikeVendorId, kUsbHidBikeProductId, true, &why)) {
        logLine("USB machine: " + why, true);
        noteConnectFailure(("USB machine: " + why).c_str());
        return -1;
    }
    return 0;
}

int UsbHidBikeTest() {
    const int opened = HLDXOpenPort();
    if (opened != 0) return opened;
    Module& m = module();
    mv2::hid::Caps caps;
    const bool known = HidQueryCaps(caps, true);
    // The upper limit on input matters for readAppend, whose buffer holds 65 bytes and which asks
    // for inputLength bytes at a time.
    if (!known || caps.inputReportByteLength < kMinInputReport || caps.inputReportByteLength > kMaxReport ||
        caps.outputReportByteLength < kMinOutputReport || caps.outputReportByteLength > kMaxReport) {
        const std::string refusal = "USB machine " + HidIdText(kUsbHidBikeVendorId, kUsbHidBikeProductId) +
                                    " has reports of " + std::to_string(caps.inputReportByteLength) + " bytes in and " +
                                    std::to_string(caps.outputReportByteLength) +
                                    " out; a frame needs 24 in and 14 out, at most 64";
        logLine(refusal, true);
        noteConnectFailure(refusal.c_str());
        HLDXClosePort();
        return -1;
    }
    m.inputLength = caps.inputReportByteLength;
    m.outputLength = caps.outputReportByteLength;
    sendFrame(ReferenceIdentifyFrame());
    if (!collectAnswer()) {
        logLine("no answer to identify within 10 s", true);
        noteConnectFailure("The USB machine did not answer.");
        HLDXClosePort();
        return -1;
    }
    applyIdentify();
    return 0;
}

bool UsbHidBikeStart() {
    ComStuff& c = g_ComStuff;
    sendFrame(ReferenceStartFrame(ReferenceStartWeight(c.nWeightLb, c.nWeightKg, c.bWeightInKg), c.bWeightInKg));
    const bool answered = collectAnswer();
    // The 12 bytes that collectAnswer waits for make held[1] valid. A NAK fails in the same way as
    // no answer.
    if (answered && module().held[1] == kAck) {
        c.bRunning = true;
        return true;
    }
    logLine("the start was not acknowledged within 10 s", true);
    noteConnectFailure("The USB machine did not acknowledge the start.");
    HLDXClosePort();
    return false;
}

void UsbHidBikeSetLoad() {
    Module& m = module();
    m.targetGrade = HLDXGetGradeValue(0);
    // A treadmill takes the target as its incline, 2.5 % becoming 25; for a bike takeData works
    // out the grade from it.
    if (isTreadmill()) m.gradeToSend = clampedTrunc(m.targetGrade * 10.0f, -255, 255);
}

void UsbHidBikeClose() {
    ComStuff& c = g_ComStuff;
    // The stop has to go out before the handles close; a second call finds hPort invalid and sends
    // nothing.
    if (c.hPort != kInvalidHandle) sendFrame(ReferenceStopFrame());
    HidCloseDevice();
}

void UsbHidBikeLoop() {
    ComStuff& c = g_ComStuff;
    LoopState s;
    c.dwNow = c.dwLastPass = now();
    while (c.bRunning) {
        // 1. and 2. Time, external steering and heart rate.
        const int turn = beginPass(s.heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) {
            StoreStats(storedSpeed(s), s.cadence, s.heartRate, s.power, turn, s.gear);
        }
        // A pass sends or reads, not both, so a data reply takes at least two passes, 100 ms at a
        // 50 ms poll period.
        if (s.sendNext) {
            sendRequest(s);
        } else if (!readAppend()) {
            reportUnplugged();
            break;
        } else if (module().held.empty()) {
            countSilence(s);
        } else {
            takeHeld(s, turn);
        }
        // 7. The load every 250 ms, then the poll period.
        if (uint64_t(c.dwElapsedMs) * ++s.passes > kLoadPeriodMs) {
            s.passes = 0;
            HLDXSetLoad();
            s.gradeDue = true;
        }
        libraryClock().sleepMs(uint32_t(c.nPollMs));
    }
    UsbHidBikeClose();
    c.bRunning = false;
    // Set last, after the device is closed and bRunning is down.
    g_bLoopStopped = true;
}

const DeviceModule kUsbHidBikeModule = [] {
    DeviceModule m;
    m.name = "UsbHidBike";
    m.open = UsbHidBikeOpen;
    m.test = [](int) { return UsbHidBikeTest(); };
    m.start = [] { return int(UsbHidBikeStart()); };
    m.loop = UsbHidBikeLoop;
    m.setLoad = UsbHidBikeSetLoad;
    m.close = UsbHidBikeClose;
    return m;
}();

}  // namespace ergolink
