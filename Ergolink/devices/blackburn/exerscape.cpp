/*
 * Polls the trainer in two-pass turns: one pass sends the request, the next reads the five-byte
 * reply. A good reply goes to takeReply, which updates speed and heart rate by validity bit; a
 * missing or malformed one goes to noReply, which holds the last values until too many misses in a
 * row set them to zero. The values live in the loop's own ExerscapeLoop, so a new run starts from
 * zero. BlackburnStart has to run first, because the loop ends at once unless bRunning is set.
 */
#include "Ergolink/devices/blackburn/exerscape.h"

#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/heart_rate_ring.h"
#include "Ergolink/core/inline_serial.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/peak/pulse_packet.h"
#include "platform/serial/port_handles.h"

namespace ergolink {

namespace {

constexpr const char* kBlackburnUnit = "Blackburn";
constexpr int kExerscapeCode = 23;
constexpr int kReplySize = 5;
// The last speed is held through eight replies without the wheel bit; the ninth in a row sets it
// to zero.
constexpr int kMaxWheelMisses = 8;
// Requests in a row without a reply before the trainer counts as silent.
constexpr int kMaxUnanswered = 8;
constexpr uint8_t kHeartValid = 1;
constexpr uint8_t kWheelValid = 2;

struct ExerscapeLoop {
    bool request = true;
    int wheelMisses = 0;
    int unanswered = 0;
    uint32_t lastReplyMs = 0;
    float speed = 0.0f;
    int heartRate = 0;
    MachineNotices notices{kBlackburnUnit, "Exerscape trainer"};

    void store(int turn) const { StoreStats(speed, 0, heartRate, 0, turn, 0); }
};

void sendRequest() {
    // Bytes of an earlier reply that came late would shift this one.
    if (auto* port = mv2::serial::PortFromHandle(g_ComStuff.hPort)) port->purge(false, true);
    // The purge has to stay ahead of this write, since after it the purge could drop the new
    // reply.
    WritePort(&kExerscapeRequest, 1);
}

// The two bits are judged separately, so a reply may renew one value and leave the other. Wheel
// bytes 0 and 233 with the wheel bit set give 4659.09 / 233, about 20.0 mph.
void takeReply(ExerscapeLoop& s, const uint8_t* reply, int turn) {
    const uint8_t validity = reply[4];
    if (validity & kWheelValid) {
        s.speed = exerscapeSpeedMph(reply[2] * 256 + reply[3]);
        s.wheelMisses = 0;
    } else if (++s.wheelMisses > kMaxWheelMisses) {
        s.speed = 0.0f;
    }
    if ((validity & kHeartValid) && g_ComStuff.nExtHRDevice == 0) {
        s.heartRate = pushHeartRate(pulse::heartRateFromPeriod(reply[0] * 256 + reply[1]));
    }
    s.store(turn);
}

// The trainer answers no more: the rider stands.
void noReply(ExerscapeLoop& s, int turn) {
    if (++s.unanswered <= kMaxUnanswered) return;
    // Pinned at nine, the counter cannot overflow, and each further miss stores the zeros and
    // reports the silence again.
    s.unanswered = kMaxUnanswered + 1;
    s.speed = 0.0f;
    if (g_ComStuff.nExtHRDevice == 0) s.heartRate = 0;
    s.store(turn);
    s.notices.silent(g_ComStuff.dwNow - s.lastReplyMs);
}

}  // namespace

int BlackburnOpen() {
    DeviceSerialDefaults(kExerscapeCode);
    return static_cast<int>(OpenInlineSerialPort(kExerscapeCode));
}

int BlackburnTest(int open) {
    clearCaptureBuffers();
    return open ? HLDXOpenPort() : 0;
}

int BlackburnStart() {
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void BlackburnLoop() {
    ComStuff& c = g_ComStuff;
    mv2::Clock& clock = libraryClock();
    c.dwNow = c.dwLastPass = clock.milliseconds();
    ExerscapeLoop s;
    // Until a first reply comes, silence is measured from the start of the loop.
    s.lastReplyMs = c.dwNow;

    while (c.bRunning && c.nDeviceType == kExerscapeCode) {
        const int turn = beginPass(s.heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) s.store(turn);
        if (s.request) {
            sendRequest();
            s.request = false;
        } else {
            uint8_t reply[kReplySize] = {};
            const int got = ReadPort(reply, kReplySize);
            // Set before the reply is judged, so a failed read is followed by a new request and
            // not by a second read.
            s.request = true;
            // A validity above 3 has bits outside the two known ones, so the whole reply counts as
            // a miss.
            if (got == kReplySize && reply[4] <= (kHeartValid | kWheelValid)) {
                s.unanswered = 0;
                s.lastReplyMs = c.dwNow;
                s.notices.heard();
                takeReply(s, reply, turn);
            } else {
                if (got == kReplySize) {
                    s.notices.refused("a reply with validity " + std::to_string(reply[4]) + ": " +
                                      describeBytes(reply, got));
                } else if (got > 0) {
                    s.notices.refused("a reply cut off after " + describeBytes(reply, got));
                }
                noReply(s, turn);
            }
        }
        clock.sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kBlackburnModule = [] {
    DeviceModule m;
    m.name = "Blackburn Exerscape";
    m.open = BlackburnOpen;
    m.test = BlackburnTest;
    m.start = BlackburnStart;
    m.loop = BlackburnLoop;
    // No load; the close is the generic port close.
    return m;
}();

}  // namespace ergolink
