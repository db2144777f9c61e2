#include "Ergolink/devices/wheelpulse/wheel_pulse_sensor.h"

#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/inline_serial.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"
#include "platform/serial/port_handles.h"

#include <algorithm>

namespace ergolink {

namespace {

constexpr const char* kPulseUnit = "PulseSensor";
constexpr int kWheelPulseCode = 1;
// Characters read away per pass; the sensor sends one per revolution, so a
// pass never meets more than a few.
constexpr int kDrainLimit = 256;

// Whether characters came since the last pass. They are all read away, so
// that the port is not still readable at the next pass: a burst is one pulse.
bool pulseArrived() {
    mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    if (!port || !port->waitForInput(0)) return false;
    // Only what is waiting is read: a read of more would wait out the port's time-out.
    uint8_t bytes[32];
    for (int read = 0; read < kDrainLimit && port->waitForInput(0);) {
        const int waiting = static_cast<int>(std::min<size_t>(std::max<size_t>(port->bytesWaiting(), 1), sizeof bytes));
        const int n = ReadPort(bytes, waiting);
        if (n <= 0) break;
        read += n;
    }
    return true;
}

}  // namespace

float pulseSpeedMph(float wheelCircMm, uint32_t periodMs, uint32_t timeoutMs) {
    if (periodMs == 0 || periodMs >= timeoutMs) return 0.0f;
    return wheelCircMm * 2.233f / static_cast<float>(periodMs);
}

int PulseSensorOpen() {
    ComStuff& c = g_ComStuff;
    if (g_nBaud == 0) {
        c.nPollMs = 30;
        g_nBaud = 9600;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    c.bHasPower = false;
    c.bHasHR = false;
    c.bHasCadence = false;
    c.bButtonEvent = false;
    c.nNoDataTimeoutMs = WheelNoDataTimeoutMs();
    return static_cast<int>(OpenModulePort({0, 0, 100, 0, 100}));
}

int PulseSensorTest(int open) { return open ? HLDXOpenPort() : 0; }

int PulseSensorStart() {
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    // Revolutions from before the start are no speed.
    DrainPort(kDrainLimit);
    return 1;
}

void PulseSensorLoop() {
    ComStuff& c = g_ComStuff;
    mv2::Clock& clock = libraryClock();
    MachineNotices notices(kPulseUnit, "wheel sensor");
    c.dwNow = c.dwLastPass = clock.milliseconds();
    const uint32_t loopStartMs = c.dwNow;
    uint32_t lastPulseMs = 0;
    bool pulseSeen = false;
    float speed = 0.0f;
    int heartRate = 0;
    const auto store = [&](int turn) { StoreStats(speed, 0, heartRate, 0, turn, 0); };

    while (c.bRunning && c.nDeviceType == kWheelPulseCode) {
        const int turn = beginPass(heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) store(turn);
        c.dwNow = clock.milliseconds();
        const uint32_t timeout = static_cast<uint32_t>(c.nNoDataTimeoutMs);
        if (pulseArrived()) {
            if (!pulseSeen) lastPulseMs = c.dwNow;
            speed = pulseSpeedMph(c.fWheelCirc, c.dwNow - lastPulseMs, timeout);
            lastPulseMs = c.dwNow;
            pulseSeen = true;
            notices.heard();
            store(turn);
        } else if (c.dwNow - lastPulseMs > timeout) {
            speed = 0.0f;
            store(turn);
            // The wheel stands, or the sensor is not there: say so once.
            const uint32_t silent = c.dwNow - (pulseSeen ? lastPulseMs : loopStartMs);
            if (silent > timeout) notices.silent(silent);
        }
        clock.sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kWheelPulseModule = [] {
    DeviceModule m;
    m.name = "wheel-pulse sensor";
    m.open = PulseSensorOpen;
    m.test = PulseSensorTest;
    m.start = PulseSensorStart;
    m.loop = PulseSensorLoop;
    // No load; the close is the generic port close.
    return m;
}();

}  // namespace ergolink
