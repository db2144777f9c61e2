/*
 * Runs a trainer session from one loop that reads a frame at a time, turns it into rider values
 * and sends back a power target. CycleOpsLoop owns a TrainerLoop for the length of the session:
 * readFrame collects a frame, takeFrame hands it to the status, speed or key handler, and loadStep
 * sends the start request or asks for a changed target to be sent. The target travels through the
 * global g_nCycleOpsWatts, which takeSpeed writes and CycleOpsSetLoad reads. CycleOpsStart has to
 * run before the loop, because the loop ends as soon as bRunning is false.
 */
#include "Ergolink/devices/cycleops/cycleops_trainer.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"
#include "platform/serial/port_handles.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <mutex>

namespace ergolink {

int g_nCycleOpsWatts = 1;

namespace {

constexpr const char* kUnit = "CycleOps";
constexpr int kCycleOpsCode = 10;
constexpr uint8_t kFrameStart = 0xF1;
constexpr uint8_t kFrameEnd = 0xF2;
constexpr uint8_t kPower = 0x33;
constexpr uint8_t kStatus = 0xA0;
constexpr uint8_t kSpeed = 0xA5;
constexpr uint8_t kCadence = 0xA7;
constexpr uint8_t kHeartRate = 0xB0;
constexpr uint8_t kKey = 0xD2;
constexpr size_t kMinFrame = 4;
// The longest frame of the protocol is 12 bytes; a longer one is noise.
constexpr size_t kMaxFrame = 32;
// Once a frame has begun, each of its bytes is waited for at most this long.
constexpr uint32_t kFrameByteWaitMs = 50;
constexpr uint32_t kLostAfterMs = 20000;
constexpr uint32_t kLoadPeriodMs = 250;
constexpr uint32_t kModelPeriodMs = 500;
constexpr uint32_t kSilenceMs = 2000;
constexpr float kSpeedLimit = 50.01f;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

void send(const std::vector<uint8_t>& frame) { WritePort(frame.data(), static_cast<int>(frame.size())); }

// The state of one session, made afresh by each CycleOpsLoop call, so pauses, counts and logged
// codes do not carry over to the next.
struct TrainerLoop {
    int mode = 0;  // 0 paused, 1..3 running
    // Bits 2 and 3 of the last pause status, 0 to 3. takeKey resumes on 0, ends the session on 2
    // or 3 and does nothing on 1.
    int pauseKind = 0;
    bool started = false;
    bool pauseAnnounced = false;
    bool initialised = false;  // the start request went out
    // Raised by takeSpeed and kept until loadStep has asked for the load, so a change between two
    // load periods is not lost.
    bool targetChanged = false;
    // Counts passes, not milliseconds; the loop multiplies it by the pass time to get the length
    // of the silence.
    uint32_t lostCount = 0;
    uint32_t loadCount = 0;
    uint32_t modelMs = 0;
    float speed = 0;
    int cadence = 0, heartRate = 0, power = 0;
    std::bitset<256> unknownCodesLogged, unknownKeysLogged;
    LineWatch watch{kUnit, "CycleOps trainer", kSilenceMs};

    void store(int turn) const { StoreStats(speed, cadence, heartRate, power, turn, 0); }
};

// Waits for the trainer's next byte instead of asking the port again and
// again: an idle session sleeps in the wait.
bool readByte(uint8_t& byte, uint32_t waitMs) {
    const mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    if (port && !port->waitForInput(waitMs)) return false;
    // Without a port object the whole wait is slept, so the calling loop does not spin.
    if (!port) sleepMs(waitMs);
    return ReadPort(&byte, 1) == 1;
}

// The rest of a frame after its F1, up to its F2.
bool readFrame(TrainerLoop& s, std::vector<uint8_t>& frame) {
    // The loop has already consumed the F1. Putting it back keeps the code at frame[1] and the
    // data from frame[2], and the frame is never empty when its last byte is checked.
    frame.assign(1, kFrameStart);
    uint8_t byte = 0;
    while (g_ComStuff.bRunning) {
        if (!readByte(byte, kFrameByteWaitMs)) {
            s.watch.refused("a frame cut off", frame.data(), frame.size());
            return false;
        }
        frame.push_back(byte);
        if (byte == kFrameEnd) break;
        if (frame.size() >= kMaxFrame) {
            s.watch.refused("a frame without its end", frame.data(), frame.size());
            return false;
        }
    }
    // Without an F2 here, bRunning went false in mid-frame; the partial frame is dropped and not
    // reported.
    if (frame.back() != kFrameEnd) return false;
    // takeFrame reads frame[2] and frame[3] without checking the size, so four bytes are the least
    // it can be given.
    if (frame.size() < kMinFrame) {
        s.watch.refused("a frame too short", frame.data(), frame.size());
        return false;
    }
    return true;
}

void orButton(uint8_t bits) {
    // The OR reads and writes back byButton, so it needs the lock to keep bits that another thread
    // sets at the same time.
    std::lock_guard<std::mutex> guard(g_csStats);
    g_ComStuff.byButton |= bits;
}

// Bit 4 of the status marks a pause, bits 2 and 3 its kind, bits 0 and 1 the running mode. So 0x18
// is a pause of kind 2, 0x01 runs in mode 2, and low bits of 3 leave the mode as it was.
void takeStatus(TrainerLoop& s, uint8_t bits) {
    ComStuff& c = g_ComStuff;
    if (bits & 0x10) {
        // A pause before the start is the trainer waiting for it.
        if (!s.started) return;
        s.mode = 0;
        HLDXSetButton(2, 0);
        s.pauseKind = (bits & 0x0C) >> 2;
        // Done once per pause. While cycleOpsPrivate is 1, takeSpeed ignores the reported speed
        // and holds speed 0 and power 1.
        if (!s.pauseAnnounced) {
            s.pauseAnnounced = true;
            c.cycleOpsPrivate = 1;
        }
        return;
    }
    HLDXSetButton(0, 0);
    const int modes[4] = {1, 2, 3, s.mode};
    s.mode = modes[bits & 0x03];
    // Running again, however the pause ended: its speed of 0 ends with it.
    c.cycleOpsPrivate = 0;
    s.pauseAnnounced = false;
}

void takeSpeed(TrainerLoop& s, uint8_t high, uint8_t low) {
    ComStuff& c = g_ComStuff;
    if (c.cycleOpsPrivate) {
        s.speed = 0;
        s.power = 1;
    } else {
        // The speed comes in hundredths, high byte first: 0x07 0xD0 is 2000, so 20.00.
        const float speed = static_cast<float>(high * 256 + low) * 0.01f;
        // A reading at or above the limit is dropped, and the earlier speed and power stand.
        if (speed < kSpeedLimit) {
            s.speed = speed;
            // The speed is taken from each accepted frame, but the power is computed again only
            // after more than 500 ms. The unsigned difference stays right when the millisecond
            // counter wraps.
            if (c.dwNow - s.modelMs > kModelPeriodMs) {
                // The load moves at twice its gap per second of the time since the
                // last computation, not per pass.
                const uint32_t since = c.dwNow - s.modelMs;
                s.power = std::max(1, WattsFromSpeed(s.speed, HLDXGetGradeValue(0), c.nWatts, since, 20));
                s.modelMs = c.dwNow;
            }
        }
    }
    // Only a power that differs from the current target raises the flag, so an unchanged target is
    // not sent again.
    if (g_nCycleOpsWatts != s.power) {
        g_nCycleOpsWatts = s.power;
        s.targetChanged = true;
    }
}

// Sets button 1 twelve times, 250 ms apart, which keeps it up for 3 seconds before bRunning ends
// the loop. No frame is read meanwhile.
void endSession() {
    for (int i = 0; i < 12; ++i) {
        HLDXSetButton(1, 0);
        sleepMs(250);
    }
    g_ComStuff.bRunning = false;
}

void takeKey(TrainerLoop& s, uint8_t key) {
    ComStuff& c = g_ComStuff;
    // While paused only key 0x01 counts. It returns after resuming, so the same press does not
    // also start the countdown; that takes another 0x01 once the mode is 1 to 3.
    if (s.mode == 0) {
        if (key != 0x01) return;
        if (s.pauseKind == 0) {
            HLDXSetButton(0, 0);
            c.cycleOpsPrivate = 0;
            s.mode = 1;
            s.pauseAnnounced = false;
        } else if (s.pauseKind >= 2) {
            endSession();
        }
        return;
    }
    switch (key) {
        case 0x00: HLDXSetButton(0, 0); break;
        case 0x01:
            // Later presses of this key do nothing, so the countdown is released once per session.
            if (!s.started) {
                HLDXSetButton(4, 0);
                s.started = true;
                c.bOKToStartCountdown = true;
            }
            break;
        case 0x04: orButton(8); break;
        case 0x08: orButton(0x10); break;
        case 0x80: break;
        default:
            // Each unknown key once: a console that keeps sending it does not fill the log.
            if (!s.unknownKeysLogged.test(key)) {
                s.unknownKeysLogged.set(key);
                char line[64];
                std::snprintf(line, sizeof line, "--> Unknown key press response from trainer: %x", key);
                ERGOLINK_LOG(kUnit, line);
            }
            break;
    }
}

void logUnknownMessage(TrainerLoop& s, const std::vector<uint8_t>& frame) {
    if (s.unknownCodesLogged.test(frame[1])) return;
    s.unknownCodesLogged.set(frame[1]);
    uint8_t b[10] = {};
    // Shorter frames are padded with zeros: F1 99 05 F2 is logged as f1 99 5 f2 followed by six
    // zeros.
    std::copy_n(frame.begin(), std::min<size_t>(frame.size(), 10), b);
    char line[128];
    std::snprintf(line, sizeof line, "--> Unknown msg from trainer: %x %x %x %x %x %x %x %x %x %x", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9]);
    ERGOLINK_LOG(kUnit, line);
}

void takeFrame(TrainerLoop& s, const std::vector<uint8_t>& frame) {
    ComStuff& c = g_ComStuff;
    const uint8_t b2 = frame[2], b3 = frame[3];
    switch (frame[1]) {
        case kPower: s.power = b2 * 256 + b3; break;
        case kStatus:
            // With an external steering device the status is ignored, pauses included, and the
            // mode then changes only through takeKey.
            if (c.nExtSteeringDevice == 0) takeStatus(s, b2);
            break;
        case kSpeed: takeSpeed(s, b2, b3); break;
        case kCadence: s.cadence = b2; break;
        case kHeartRate:
            if (c.nExtHRDevice == 0) s.heartRate = b2;
            break;
        case kKey: takeKey(s, b2); break;
        // Known codes with nothing to take from them, listed so that they are not logged as
        // unknown.
        case 0xA1:
        case 0xA3:
        case 0xB4:
        case 0xD3:
        case 0xD4:
        case 0xD5: break;
        default: logUnknownMessage(s, frame); break;
    }
}

// Nothing readable for a while: the rider stands until the trainer speaks again.
void standStill(TrainerLoop& s) {
    s.speed = 0;
    s.cadence = 0;
    s.power = 0;
    if (g_ComStuff.nExtHRDevice == 0) s.heartRate = 0;
}

void loadStep(TrainerLoop& s) {
    ComStuff& c = g_ComStuff;
    if (s.initialised) {
        // Passes times pass time gives the period: at 50 ms a pass the sixth pass (300 ms) is the
        // first above 250. The 64-bit factor keeps the product from overflowing.
        if (++s.loadCount * static_cast<uint64_t>(c.dwElapsedMs) > kLoadPeriodMs) {
            s.loadCount = 0;
            if (s.targetChanged) {
                HLDXSetLoad();
                s.targetChanged = false;
            }
        }
        return;
    }
    // The start request goes out on the first pass, and again after the loop clears initialised
    // because of a long silence. The stored values are zeroed with it.
    send({kFrameStart, 0xA0, 0x01, kFrameEnd});
    s.lostCount = 0;
    s.initialised = true;
    StoreStats(0, 0, 0, 0, 0, 0);
    sleepMs(500);
}

}  // namespace

std::vector<uint8_t> cycleOpsPowerFrame(int watts) {
    // The clamp keeps the value within the two bytes: 300 W becomes 01 2C, and a negative target
    // is sent as 0.
    const int w = std::clamp(watts, 0, 0xFFFF);
    return {kFrameStart, 0xB4, static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w & 0xFF), kFrameEnd};
}

int CycleOpsOpen() {
    ComStuff& c = g_ComStuff;
    LogDeviceInUse(kUnit);
    c.bButtonEvent = false;
    // The defaults apply as a set. With a baud rate already given, the parity, data bits, stop
    // bits and poll interval are left alone too.
    if (g_nBaud == 0) {
        c.nPollMs = 10;
        g_nBaud = 9600;
        g_nParity = 0;
        g_nDataBits = 8;
        g_nStopBits = 1;
    }
    c.bHasPower = true;
    c.bHasHR = true;
    c.bHasCadence = true;
    return static_cast<int>(OpenModulePort(mv2::serial::CommTimeouts::returnAtOnce(0, 100)));
}

// No hand-shake: the trainer counts as connected once its port opens; a silent
// one is found by the loop and asked again.
int CycleOpsTest(int open) {
    clearCaptureBuffers();
    // With open at 0 the port is not opened and the result is 0, the value for success.
    return open ? HLDXOpenPort() : 0;
}

int CycleOpsStart() {
    g_nCycleOpsWatts = 1;
    g_ComStuff.bRunning = true;
    return 1;
}

void CycleOpsSetLoad() { send(cycleOpsPowerFrame(g_nCycleOpsWatts)); }

void CycleOpsLoop() {
    ComStuff& c = g_ComStuff;
    TrainerLoop s;
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    s.watch.begin(c.dwNow);
    std::vector<uint8_t> frame;
    // A change of device type ends the loop as well as a cleared bRunning.
    while (c.bRunning && c.nDeviceType == kCycleOpsCode) {
        const int turn = beginPass(s.heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) s.store(turn);

        uint8_t byte = 0;
        bool gotFrame = false;
        if (readByte(byte, kCycleOpsIdleWaitMs)) {
            s.lostCount = 0;
            // Any byte other than F1 is dropped, one per pass, until a frame start turns up; this
            // is how the loop finds its place again after noise.
            gotFrame = byte == kFrameStart && readFrame(s, frame);
            // Noise leaves the count at 1, since the byte has just reset it, so only passes
            // without a byte can build up to the lost limit.
            if (!gotFrame) ++s.lostCount;
        } else if (s.initialised) {
            // At 50 ms a pass, 401 counted passes (20050 ms) exceed the limit. loadStep then sends
            // the start request again in this same pass.
            if (c.dwElapsedMs * static_cast<uint64_t>(s.lostCount) > kLostAfterMs) {
                s.initialised = false;
            } else {
                ++s.lostCount;
            }
        }
        const uint32_t now = libraryClock().milliseconds();
        if (gotFrame) {
            s.watch.heard(now);
            takeFrame(s, frame);
        } else if (s.watch.quiet(now)) {
            standStill(s);
        }
        // Before the start key, readings are kept in the loop state but not stored here.
        if (s.started) s.store(turn);
        loadStep(s);
    }
    c.bRunning = false;
    // Set after the last pass, when the loop no longer touches the port or the live record.
    g_bLoopStopped = true;
}

const DeviceModule kCycleOpsModule = [] {
    DeviceModule module;
    module.name = "CycleOps";
    module.open = &CycleOpsOpen;
    module.test = &CycleOpsTest;
    module.start = &CycleOpsStart;
    module.loop = &CycleOpsLoop;
    module.setLoad = &CycleOpsSetLoad;
    return module;
}();

}  // namespace ergolink
