#include "Ergolink/devices/hid/hid_sensor_set.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/heart_rate_ring.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_data_timeout.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/raw_steering.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/hid/hid_access.h"
#include "Ergolink/devices/peak/pulse_packet.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/hid_handles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace ergolink {

namespace {

constexpr const char* kUnit = "HidSensorSet";
constexpr uint32_t kReportWaitMs = 300;
constexpr uint16_t kNoSignalPeriod = 65000;
// Reports longer than this (64 bytes after the ID) are refused; the box's own are nine.
constexpr size_t kMaxReportLength = 65;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void logLine(const std::string& text, bool error) { DebugLog(text.c_str(), kUnit, __LINE__, error, 0); }

// The open refuses a box whose reports cannot hold the four values or would not fit.
bool reportLengthFits(uint16_t length) { return length >= kSensorSetReportLength && length <= kMaxReportLength; }

std::string lengthRefusal(uint16_t length) {
    return "USB Sensor set " + HidIdText(kSensorSetVendorId, kSensorSetProductId) + " sends reports of " +
           std::to_string(length) + " bytes; 9 to 64 are read";
}

// The reader of external steering device 3: its own handle on the box, used by the
// polling thread, and opened and closed by the host's thread while no loop runs.
struct SteeringReader {
    std::mutex mutex;
    Handle handle = kInvalidHandle;
    uint16_t reportLength = 0;
};

SteeringReader& steeringReader() {
    static SteeringReader reader;
    return reader;
}

struct LoopState {
    pulse::SpeedHistory smoothing;
    float speed = 0;
    int cadence = 0;
    int heartRate = 0;
    int turn = 0;
    bool shortReportNoted = false;
};

// A box pulled out mid-ride ends the session: the rider is shown standing still and
// the status text says why.
void reportUnplugged() {
    std::shared_ptr<mv2::hid::Device> device = mv2::hid::deviceFromHandle(g_ComStuff.hPort);
    logLine(device ? device->lastError() : "USB Sensor set: the device went away", true);
    SetComMsg("The USB Sensor set was disconnected; the session has stopped.");
    StoreStats(0.0f, 0, 0, 0, 0, 0);
}

void takeReport(LoopState& s, const SensorSetReport& report) {
    ComStuff& c = g_ComStuff;
    const float raw = sensorSetSpeedMph(report.wheelPeriodMs, c.fWheelCirc);
    // No signal reads 0 and leaves the history as it is.
    s.speed = raw > 0 ? s.smoothing.add(raw) : 0.0f;
    if (c.nExtHRDevice == 0) s.heartRate = pushHeartRate(sensorSetHeartRate(report.beatPeriodMs));
    s.cadence = sensorSetCadence(report.crankPeriodMs);
}

}  // namespace

std::optional<SensorSetReport> parseSensorSetReport(const uint8_t* report, size_t length) {
    if (!report || length < kSensorSetReportLength) return std::nullopt;
    SensorSetReport r;
    r.wheelPeriodMs = le16(report + 1);
    r.crankPeriodMs = le16(report + 3);
    r.beatPeriodMs = le16(report + 5);
    r.steeringRaw = le16(report + 7);
    return r;
}

float sensorSetSpeedMph(uint16_t p, float wheelCircMm) {
    if (p == 0 || p >= kNoSignalPeriod) return 0.0f;
    return wheelCircMm * 2.233f / float(p);
}

int sensorSetHeartRate(uint16_t q) {
    if (q <= 230 || q >= kNoSignalPeriod) return 0;
    const int hr = 60000 / q;
    return hr > 236 || hr < 30 ? 0 : hr;
}

int sensorSetCadence(uint16_t c) {
    if (c <= 300 || c >= kNoSignalPeriod) return 0;
    const int cadence = 60000 / c;
    return cadence > 200 || cadence < 10 ? 0 : cadence;
}

int sensorSetTurn(uint16_t raw) {
    g_nTurnRaw = raw;
    return turnFromRawSteering((int(raw) - 511) / 4);
}

int HidSensorSetOpen() {
    ComStuff& c = g_ComStuff;
    c.hPort = kInvalidHandle;
    c.nPollMs = 50;
    c.bHasHR = true;
    c.bHasCadence = c.nSport != 1;
    c.bHasPower = false;
    c.bButtonEvent = false;
    c.nNoDataTimeoutMs = wheelNoDataTimeoutMs(c.fWheelCirc);
    std::string why;
    if (!HidOpenDevice(kSensorSetVendorId, kSensorSetProductId, false, &why)) {
        logLine("USB Sensor set: " + why, true);
        noteConnectFailure(("USB Sensor set: " + why).c_str());
        return -1;
    }
    mv2::hid::Caps caps;
    if (!HidQueryCaps(caps, false) || !reportLengthFits(caps.inputReportByteLength)) {
        const std::string refusal = lengthRefusal(caps.inputReportByteLength);
        logLine(refusal, true);
        noteConnectFailure(refusal.c_str());
        HidCloseDevice();
        return -1;
    }
    return 0;
}

int HidSensorSetTest() { return HLDXOpenPort(); }

bool HidSensorSetStart() {
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return true;
}

void HidSensorSetLoop() {
    ComStuff& c = g_ComStuff;
    mv2::hid::Caps caps;
    const int reportLength =
        HidQueryCaps(caps, false) ? std::min<int>(caps.inputReportByteLength, kMaxReportLength) : 0;
    LoopState s;
    uint8_t report[kMaxReportLength];
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    while (c.bRunning) {
        // 1. and 2. Time, external steering and heart rate.
        int heartRate = s.heartRate;
        const int externalTurn = beginPass(heartRate);
        if (c.nExtHRDevice != 0) s.heartRate = heartRate;
        if (c.nExtSteeringDevice != 0 && c.bSteering) StoreStats(s.speed, s.cadence, s.heartRate, 0, externalTurn, 0);

        // 3. One report, waited for at most 300 ms.
        std::memset(report, 0, sizeof report);
        const int n = reportLength > 0 ? ReadPortOverlapped(report, reportLength, kReportWaitMs) : 0;
        if (n == 0 && HidDeviceGone(c.hPort)) {
            reportUnplugged();
            break;
        }
        const std::optional<SensorSetReport> r = parseSensorSetReport(report, size_t(n));
        if (n > 0 && !r && !std::exchange(s.shortReportNoted, true)) {
            logLine("USB Sensor set: report of " + std::to_string(n) + " bytes refused (9 expected)", true);
        }
        if (r) {
            // 4. to 7. Speed, heart rate, cadence and turn.
            takeReport(s, *r);
            if (!c.bSteering)
                s.turn = 0;
            else if (!c.bJoystickSteering)
                s.turn = sensorSetTurn(r->steeringRaw);
            else
                s.turn = externalTurn;
            // 8. Store.
            StoreStats(s.speed, s.cadence, s.heartRate, 0, s.turn, 0);
        }
        // 9. Sleep the poll period.
        libraryClock().sleepMs(uint32_t(c.nPollMs));
    }
    HidCloseDevice();
    c.bRunning = false;
    g_bLoopStopped = true;
}

bool HidSteeringOpen() {
    SteeringReader& reader = steeringReader();
    std::lock_guard lock(reader.mutex);
    CloseComPort(reader.handle);
    std::string why;
    std::shared_ptr<mv2::hid::Device> device = mv2::hid::openDevice(kSensorSetVendorId, kSensorSetProductId, &why);
    if (device && !reportLengthFits(device->caps().inputReportByteLength)) {
        why = lengthRefusal(device->caps().inputReportByteLength);
        device.reset();
    }
    if (!device) {
        // The ride goes on without it: the reader answers straight ahead.
        logLine("USB HID steering: " + why, true);
        return false;
    }
    reader.reportLength = device->caps().inputReportByteLength;
    reader.handle = mv2::hid::addHandle(device);
    // The record shows that a steering device is open, so the stop closes it.
    g_ComStuff.hExtSteering = reader.handle;
    return true;
}

int HidReadSteering(bool close) {
    SteeringReader& reader = steeringReader();
    std::lock_guard lock(reader.mutex);
    if (close) {
        CloseComPort(reader.handle);
        g_ComStuff.hExtSteering = kInvalidHandle;
        return 0;
    }
    if (!g_ComStuff.bRunning) return 0;
    std::shared_ptr<mv2::hid::Device> device = mv2::hid::deviceFromHandle(reader.handle);
    if (!device || device->gone()) return 0;
    uint8_t report[kMaxReportLength] = {};
    const int n = device->readInput(report, reader.reportLength, kReportWaitMs);
    if (n == mv2::hid::kFailed && device->gone()) {
        logLine(device->lastError(), true);
        SetComMsg("The USB HID steering was disconnected; steering is straight ahead.");
        return 0;
    }
    const std::optional<SensorSetReport> r = parseSensorSetReport(report, n > 0 ? size_t(n) : 0);
    return r ? sensorSetTurn(r->steeringRaw) : 0;
}

const DeviceModule kHidSensorSetModule = [] {
    DeviceModule m;
    m.name = "HidSensorSet";
    m.open = HidSensorSetOpen;
    m.test = [](int) { return HidSensorSetTest(); };
    m.start = [] { return int(HidSensorSetStart()); };
    m.loop = HidSensorSetLoop;
    // The loop closes the box when it ends; a box that was opened and tested but
    // never started is closed here, so that it is not left open for the next session.
    m.close = HidCloseDevice;
    m.closeKind = ModuleClose::Module;
    return m;
}();

}  // namespace ergolink
