/*
 * Turns the packets of a PEAK sensor box into the speed, power, cadence, heart rate and turn of
 * the generic loop. startLoop resets g_peak, then each pass reads at most one packet: a whole one
 * goes through takePacket into the loop and StoreStats, anything else leads to checkSilence, which
 * zeroes the values once the silence limit has passed. Settings and the current time come from
 * g_ComStuff.
 */
#include "Ergolink/devices/peak/peak_sensors.h"

#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/heart_rate_ring.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/raw_steering.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/peak/pulse_packet.h"

#include <algorithm>

namespace ergolink {

namespace {

constexpr const char* kPeakUnit = "PEAK";
constexpr int kKineticsWithPeak = 44;
constexpr uint32_t kMinSilenceMs = 1500;
constexpr int kSteeringCentre = 127;
constexpr int kMaxWatts = 9999;

struct PeakLoop {
    pulse::PacketReader reader;
    pulse::SpeedHistory speeds;
    uint32_t lastPacketMs = 0;
    MachineNotices notices{kPeakUnit, "PEAK sensors"};
};

// One generic loop runs at a time; its start resets this.
PeakLoop g_peak;

void startLoop() {
    g_peak = PeakLoop{};
    // Silence counts from the start of the loop, so the first packet gets the full time-out.
    g_peak.lastPacketMs = g_ComStuff.dwNow;
}

float packetSpeed(const pulse::Packet& packet, GenericLoop& loop) {
    const ComStuff& c = g_ComStuff;
    const int wheel = packet.wheelPeriodMs();
    if (wheel == 0) return 0.0f;
    // For a 2100 mm wheel and a 200 ms period the raw speed is 2100 x 2.233 / 200 = 23.4 mph. A
    // period of 0 has returned before this, so it never enters the history.
    const float speed = g_peak.speeds.add(pulse::wheelSpeedMph(c.fWheelCirc, wheel));
    if (loop.code == kKineticsWithPeak) {
        loop.watts = pulse::kineticsCurveWatts(speed);
    } else if (c.nPeakCalibration >= 1) {
        loop.watts = peakCalibratedWatts(speed, c.fWheelCirc);
    }
    return speed;
}

int packetTurn(const pulse::Packet& packet, const GenericLoop& loop) {
    const ComStuff& c = g_ComStuff;
    if (!c.bSteering) return 0;
    if (c.bJoystickSteering) return loop.turn;
    // The reading is stored before centring; a raw 127 passes 0 on.
    g_nTurnRaw = packet.steeringRaw();
    return turnFromRawSteering(g_nTurnRaw - kSteeringCentre);
}

void takePacket(GenericLoop& loop, const pulse::Packet& packet) {
    ComStuff& c = g_ComStuff;
    g_peak.lastPacketMs = c.dwNow;
    g_peak.notices.heard();

    float speed = packetSpeed(packet, loop);
    if (speed < 1.0f || (c.nSport == 0 && speed < 2.2f)) speed = 0.0f;
    if (c.nExtHRDevice == 0) loop.heartRate = pushHeartRate(pulse::heartRateFromPeriod(packet.heartPeriodMs()));
    loop.cadence = pulse::cadenceFromPeriod(packet.crankPeriodMs());
    c.bButtonEvent = false;
    loop.turn = packetTurn(packet, loop);
    // A running sensor on a long stride reads slow strides as noise.
    if (c.nSport == 1 && c.fWheelCirc > 4999.0f && speed < 3.0f) speed = 0.0f;
    loop.speed = speed;
    StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
}

// Without packets there is nothing to show: the rider stands.
void checkSilence(GenericLoop& loop) {
    const ComStuff& c = g_ComStuff;
    const uint32_t silent = c.dwNow - g_peak.lastPacketMs;
    if (silent <= peakSilenceMs()) return;
    // Speeds from before the gap must not be averaged with those after it.
    g_peak.speeds.reset();
    loop.speed = 0.0f;
    loop.cadence = 0;
    loop.watts = 0;
    if (c.nExtHRDevice == 0) loop.heartRate = 0;
    const int turn = c.bSteering && c.bJoystickSteering ? loop.turn : 0;
    StoreStats(0.0f, 0, loop.heartRate, 0, turn, loop.gear);
    g_peak.notices.silent(silent);
}

void pass(GenericLoop& loop) {
    pulse::Packet packet;
    switch (g_peak.reader.read(packet)) {
        case pulse::ReadResult::Packet: takePacket(loop, packet); return;
        // Refused bytes do not renew lastPacketMs, so a line that sends just garbage still runs
        // into the silence limit.
        case pulse::ReadResult::Refused: g_peak.notices.refused(g_peak.reader.refusal()); break;
        case pulse::ReadResult::Nothing: break;
    }
    checkSilence(loop);
}

}  // namespace

int peakCalibratedWatts(float speedMph, float wheelCircMm) {
    const int tenths = clampedTrunc(speedMph * 10.0f, 0, 1000);
    // Rounds to whole mph and keeps the table index within 0 to 10: 17.5 mph gives 175 tenths, 17
    // + 1 = 18, entry 3. The speed factor below is capped at 25 too.
    const int rounded = std::clamp(tenths / 10 + (tenths % 10 >= 5 ? 1 : 0), 15, 25);
    if (wheelCircMm <= 30.0f) return 0;
    const float watts =
        static_cast<float>(PeakLoadTable[rounded - 15]) * std::min(speedMph, 25.0f) * 12.5f / wheelCircMm;
    return clampedTrunc(watts, 0, kMaxWatts);
}

uint32_t peakSilenceMs() {
    // A negative time-out is raised to 0 first, as the cast to unsigned would turn it into a huge
    // limit.
    return std::max<uint32_t>(kMinSilenceMs, static_cast<uint32_t>(std::max(g_ComStuff.nNoDataTimeoutMs, 0)));
}

const InlineMachine kPeakMachine = [] {
    InlineMachine m;
    m.name = "PEAK sensors";
    m.loopStart = startLoop;
    m.pass = pass;
    return m;
}();

}  // namespace ergolink
