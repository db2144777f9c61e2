/*
 * Turns a stream of pulse-timing packets into live stats for two machines that differ only in the
 * flags of a SensorKind. One open routine and one loop serve both: each pass tries to read a
 * packet, and SensorLoop either takes it or checks how long the line has been silent. The exported
 * functions merely pick the kind, and the module tables hand them to the library. The start must
 * set bRunning before the loop runs, since the loop ends as soon as it is false.
 */
#include "Ergolink/devices/kinetics/pulse_timing_sensors.h"

#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/heart_rate_ring.h"
#include "Ergolink/core/inline_serial.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/raw_steering.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/peak/peak_sensors.h"
#include "Ergolink/devices/peak/pulse_packet.h"
#include "platform/serial/port_handles.h"

#include <algorithm>

namespace ergolink {

namespace {

constexpr int kSteeringCentre = 127;
// With no poll time of its own the loop reads as fast as packets come; on a
// quiet line it waits this long for the next byte instead of spinning.
constexpr uint32_t kQuietWaitMs = 20;

// What tells the two machines apart.
struct SensorKind {
    const char* unit;
    const char* machine;
    bool power;           // power from the trainer's curve
    bool steering;        // steering from the packet
    bool raiseLines;      // DTR and RTS raised at open
    bool cadenceWhenRun;  // cadence is reported in the run sport too
};

// The flags follow the field order: power, steering, raiseLines, cadenceWhenRun.
constexpr SensorKind kKinetics{"Kinetics", "Kinetics trainer", true, true, false, false};
constexpr SensorKind kRemvaro{"Remvaro", "Remvaro ergometer", false, false, true, true};

int openSensor(const SensorKind& kind) {
    ComStuff& c = g_ComStuff;
    // A baud rate already set leaves the poll time alone too. Otherwise the poll time becomes 0,
    // which makes pause() wait for bytes instead of sleeping.
    if (g_nBaud == 0) {
        c.nPollMs = 0;
        g_nBaud = 2400;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    c.bHasPower = kind.power;
    c.bHasHR = true;
    // In sport 1 only the kind with cadenceWhenRun still reports cadence.
    c.bHasCadence = kind.cadenceWhenRun || c.nSport != 1;
    c.bButtonEvent = false;
    c.nNoDataTimeoutMs = WheelNoDataTimeoutMs();
    uint32_t error = OpenModulePort(mv2::serial::CommTimeouts::returnAtOnce(0, 100));
    if (error == 0 && kind.raiseLines) {
        mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(c.hPort);
        error = port ? port->setDtr(true) : 6;
        if (error == 0) error = port->setRts(true);
        // A line that cannot be raised fails the whole open, and the port is closed so that a
        // failed open leaves nothing behind.
        if (error != 0) CloseComPort(c.hPort);
    }
    return static_cast<int>(error);
}

int startSensor() {
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

// The pause after a pass: the poll time, or with none, until a byte comes.
void pause(bool quiet) {
    const ComStuff& c = g_ComStuff;
    // With no poll time and a pass that was not quiet this sleeps 0 ms, so waiting packets are
    // read without delay.
    if (c.nPollMs > 0 || !quiet) {
        libraryClock().sleepMs(static_cast<uint32_t>(c.nPollMs));
        return;
    }
    mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(c.hPort);
    if (port) {
        port->waitForInput(kQuietWaitMs);
    } else {
        // Without a port there is nothing to wait on, and the sleep keeps the loop from spinning.
        libraryClock().sleepMs(kQuietWaitMs);
    }
}

struct SensorLoop {
    const SensorKind& kind;
    pulse::PacketReader reader;
    pulse::SpeedHistory speeds;
    MachineNotices notices;
    uint32_t lastPacketMs = 0;
    float speed = 0.0f;
    int cadence = 0, heartRate = 0, power = 0;

    explicit SensorLoop(const SensorKind& k) : kind(k), notices(k.unit, k.machine) {}

    void take(const pulse::Packet& packet, int passTurn) {
        ComStuff& c = g_ComStuff;
        lastPacketMs = c.dwNow;
        notices.heard();
        const int wheel = packet.wheelPeriodMs();
        if (wheel > 0) {
            speed = speeds.add(pulse::wheelSpeedMph(c.fWheelCirc, wheel));
            if (kind.power) power = pulse::kineticsCurveWatts(speed);
        } else {
            speed = 0.0f;
        }
        // A speed below 1 mph is shown as standing still. The power above was already worked out
        // from the speed before this cut.
        if (speed < 1.0f) speed = 0.0f;
        // With an external heart-rate device the packet's value is ignored and heartRate stays as
        // it is.
        if (c.nExtHRDevice == 0) heartRate = pushHeartRate(pulse::heartRateFromPeriod(packet.heartPeriodMs()));
        cadence = pulse::cadenceFromPeriod(packet.crankPeriodMs());
        c.bButtonEvent = false;
        StoreStats(speed, cadence, heartRate, power, turn(packet, passTurn), 0);
    }

    // The order of the tests decides the source: a kind without packet steering passes on the
    // loop's turn, steering switched off gives 0, and joystick steering wins over the packet. Only
    // the last case updates g_nTurnRaw; a raw value of 137 is 10 from the centre.
    int turn(const pulse::Packet& packet, int passTurn) const {
        const ComStuff& c = g_ComStuff;
        if (!kind.steering) return passTurn;
        if (!c.bSteering) return 0;
        if (c.bJoystickSteering) return passTurn;
        g_nTurnRaw = packet.steeringRaw();
        return turnFromRawSteering(g_nTurnRaw - kSteeringCentre);
    }

    // Without packets there is nothing to show: the rider stands.
    void checkSilence(int passTurn) {
        const ComStuff& c = g_ComStuff;
        // Unsigned subtraction stays right when the millisecond clock wraps: a packet at
        // 4294967196 and a pass at 100 are 200 ms apart.
        const uint32_t silent = c.dwNow - lastPacketMs;
        if (silent <= peakSilenceMs()) return;
        // Speeds from before the gap must not colour the first one after it.
        speeds.reset();
        speed = 0.0f;
        cadence = 0;
        power = 0;
        if (c.nExtHRDevice == 0) heartRate = 0;
        // Steering that comes from the packet has no source now, so it is centred; any other
        // source keeps its turn.
        StoreStats(0.0f, 0, heartRate, 0, kind.steering && !c.bJoystickSteering ? 0 : passTurn, 0);
        notices.silent(silent);
    }
};

void runSensorLoop(const SensorKind& kind) {
    ComStuff& c = g_ComStuff;
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    SensorLoop s(kind);
    // Silence is measured from the start of the loop until the first packet arrives.
    s.lastPacketMs = c.dwNow;

    while (c.bRunning) {
        const int turn = beginPass(s.heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) StoreStats(s.speed, s.cadence, s.heartRate, s.power, turn, 0);
        pulse::Packet packet;
        const pulse::ReadResult read = s.reader.read(packet);
        if (read == pulse::ReadResult::Packet) {
            s.take(packet, turn);
        } else {
            // A refused packet does not renew lastPacketMs, so a stream of nothing but damaged
            // packets ends up treated as silence.
            if (read == pulse::ReadResult::Refused) s.notices.refused(s.reader.refusal());
            s.checkSilence(turn);
        }
        // Only a pass that read nothing counts as quiet; after a refusal the loop goes straight on
        // to the next bytes.
        pause(read == pulse::ReadResult::Nothing);
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

}  // namespace

int KineticsOpen() { return openSensor(kKinetics); }
// Opening the port is the whole test: its result is returned as it is, and no packet is waited
// for.
int KineticsTest(int /*open*/) { return HLDXOpenPort(); }
int KineticsStart() { return startSensor(); }
void KineticsLoop() { runSensorLoop(kKinetics); }

int RemvaroOpen() { return openSensor(kRemvaro); }
int RemvaroTest(int /*open*/) { return HLDXOpenPort(); }
int RemvaroStart() { return startSensor(); }
void RemvaroLoop() { runSensorLoop(kRemvaro); }

const DeviceModule kKineticsModule = [] {
    DeviceModule m;
    m.name = "Kinetics";
    m.open = KineticsOpen;
    m.test = KineticsTest;
    m.start = KineticsStart;
    m.loop = KineticsLoop;
    // No load; the close is the generic port close.
    return m;
}();

// As with Kinetics, setLoad and close keep the defaults of DeviceModule.
const DeviceModule kRemvaroModule = [] {
    DeviceModule m;
    m.name = "Remvaro";
    m.open = RemvaroOpen;
    m.test = RemvaroTest;
    m.start = RemvaroStart;
    m.loop = RemvaroLoop;
    return m;
}();

}  // namespace ergolink
