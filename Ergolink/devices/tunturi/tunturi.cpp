/*
 * Polls an exercise machine over a framed serial protocol and sets its load in watts. The loop
 * sends a poll, reads the reply in a later pass, turns it into heart rate, power, cadence and key,
 * and then sets the load. In constant-power mode the wanted watts come from the grade value;
 * otherwise they are computed from cadence, gear and grade. TunturiSetLoad relies on file-level
 * variables that the loop fills just before the call, and TunturiStart must have set bRunning or
 * the loop ends at once.
 */
#include "Ergolink/devices/tunturi/tunturi.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/profile_course.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"

#include <algorithm>
#include <string>

namespace ergolink {

using namespace csafe;

namespace {

constexpr const char* kTunturiUnit = "Tunturi";
constexpr int kTypeT8 = 37;
constexpr uint32_t kRepollAfterMs = 1500;

bool g_constantPower = false;
// Has two meanings: the power the machine last reported in constant-power mode, and the computed
// watts otherwise.
int g_targetPower = 0;
// The last computed target, taken before the 25 W floor and the upper cap of TunturiSetLoad, so it
// can differ from the number on the wire.
int g_lastPowerSent = 0;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

bool send(const Bytes& frame) {
    return WritePort(frame.data(), static_cast<int>(frame.size())) == static_cast<int>(frame.size());
}

// Reads the rider profile; false when the settings key cannot be opened.
bool readProfile() {
    int course = 0;
    if (!ReadProfileCourseId(course)) return false;
    // Only sets the flag; clearing it is up to TunturiOpen, which does so for codes 36 and 37.
    if (course == kConstantPowerCourse) g_constantPower = true;
    return true;
}

struct TunturiReading {
    int heartRate = 0, power = 0, cadence = 0, key = 0;
};

std::optional<TunturiReading> parseReading(const Bytes& frame) {
    // Index 6 must exist, and the check also rejects the four-byte acknowledgements that
    // TunturiTransact waits for. The power comes high byte first: 1 and 44 give 300.
    if (frame.size() < 9) return std::nullopt;
    TunturiReading reading;
    reading.heartRate = frame[2];
    reading.power = frame[3] * 256 + frame[4];
    reading.cadence = frame[5];
    reading.key = frame[6];
    return reading;
}

}  // namespace

// 300 W goes out as 0x01 0x2C; the clamp keeps a value out of range from wrapping in its two
// bytes.
Bytes tunturiLoadFrame(int watts) {
    const int p = std::clamp(watts, 0, 0xFFFF);
    return buildFrame({0x09, 0x03, 0x00, 0x00, static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p & 0xFF)});
}

bool tunturiConstantPower() { return g_constantPower; }

int TunturiOpen() {
    const int code = g_ComStuff.nDeviceType;
    LogDeviceInUse(kTunturiUnit);
    if (code == 36 || code == kTypeT8) {
        g_constantPower = false;
        if (g_nBaud == 0) {
            g_nBaud = 9600;
            g_nParity = 0;
            g_nDataBits = 8;
            g_nStopBits = 1;
            g_ComStuff.nPollMs = 10;
        }
    }
    g_ComStuff.bHasCadence = true;
    g_ComStuff.bHasHR = true;
    g_ComStuff.bHasPower = true;
    g_ComStuff.bButtonEvent = true;
    return static_cast<int>(OpenModulePort({0, 0, 100, 0, 100}));
}

// Collects one reply byte by byte and returns 0 for a good one, 1 for none or a malformed one, and
// 2 for one that did not finish in time. The first byte has ten tries 20 ms apart, about 200 ms,
// and the rest ten further reads, so at most 11 bytes are taken. A length of 0 accepts any length
// and ends at the first stop flag.
int TunturiTransact(int length, bool unstuff) {
    uint8_t buffer[31] = {};
    int held = 0;
    bool slow = false;
    for (int round = 0; round < 10 && held == 0; ++round) {
        sleepMs(20);
        held = ReadPort(buffer, 1);
        if (held == 0) continue;
        int attempts = 0;
        while ((held < length || buffer[held - 1] != kStopFlag) && held < static_cast<int>(sizeof buffer)) {
            if (++attempts > 10) {
                slow = true;
                break;
            }
            sleepMs(20);
            held += ReadPort(buffer + held, 1);
        }
    }
    if (held == 0) return 1;
    if (slow) return 2;
    if (unstuff) {
        const size_t length2 = CSAFEUnstuff(buffer, static_cast<size_t>(held));
        return length2 != 0 && static_cast<int>(length2) == length ? 0 : 1;
    }
    // With length 4 the stop flag must stand at index 3, so a longer reply fails even if it ends
    // in one.
    const int last = length == 0 ? held - 1 : length - 1;
    return last >= 0 && last < held && buffer[last] == kStopFlag ? 0 : 1;
}

int TunturiTest(int /*arg*/) {
    const int opened = HLDXOpenPort();
    if (opened != 0) {
        HLDXClosePort();
        return opened;
    }
    send(buildFrame({0x01}));
    // A machine that does not answer is not there.
    if (TunturiTransact(0, false) != 0) {
        HLDXClosePort();
        return 1;
    }
    if (!readProfile()) {
        HLDXClosePort();
        return 1;
    }
    return 0;
}

int TunturiStart() {
    const uint8_t high = static_cast<uint8_t>(g_ComStuff.nTargetHigh & 0xFF);
    const uint8_t low = static_cast<uint8_t>(g_ComStuff.nTargetLow & 0xFF);
    const uint8_t mode = g_ComStuff.nPeakCalibration != 0 ? 3 : 4;
    send(buildFrame({0x05, high, low, 0x00, mode}));
    // A start that the machine did not acknowledge is no start.
    if (TunturiTransact(4, false) != 0) return 0;
    // Both start equal, so in the computed mode nothing is sent until a target other than 0 comes
    // up.
    g_targetPower = 0;
    g_lastPowerSent = 0;
    g_ComStuff.nGear = 1;
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void TunturiSetLoad() {
    int power;
    if (g_constantPower) {
        power = clampedTrunc(HLDXGetGradeValue(0), 0, 600);
        // Nothing to do when the machine already reports the wanted power or none is wanted; while
        // they differ, the command goes out again after each reading.
        if (power == g_targetPower || power <= 0) return;
    } else {
        if (g_targetPower == g_lastPowerSent) return;
        power = std::max(g_targetPower, 25);
    }
    power = std::min(power, g_ComStuff.nDeviceType == kTypeT8 ? 600 : 400);
    send(tunturiLoadFrame(power));
    // Takes the acknowledgement off the port so that the loop's next read does not meet it; a
    // missing one is not treated as an error.
    TunturiTransact(4, false);
}

void TunturiLoop() {
    bool sendPoll = true;
    uint32_t lastKeyMs = 0;
    uint32_t lastPollMs = 0;
    float speed = 0;
    int cadence = 0, heartRate = 0, power = 0, passes = 0;
    Bytes pending;
    mv2::Clock& clock = libraryClock();
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = clock.milliseconds();

    while (g_ComStuff.bRunning) {
        if (++passes > 65000) passes = 1;
        const int turn = beginPass(heartRate);
        if (g_ComStuff.nExtSteeringDevice != 0 && g_ComStuff.bSteering) {
            StoreStats(speed, cadence, heartRate, power, turn, -1);
        }
        // A poll that got no reply at all is repeated after a while.
        if (!sendPoll && g_ComStuff.dwNow - lastPollMs > kRepollAfterMs) sendPoll = true;

        if (sendPoll) {
            sendPoll = false;
            PurgePort();
            send(buildFrame({0x0A, 0x00}));
            lastPollMs = g_ComStuff.dwNow;
        } else {
            uint8_t chunk[15];
            int n = ReadPort(chunk, 15);
            if (n > 0) {
                sendPoll = true;
                pending.assign(chunk, chunk + n);
                // A reply may arrive in pieces: up to ten single reads complete it, so pending
                // holds at most 25 bytes.
                for (int extra = 0; extra < 10 && pending.back() != kStopFlag; ++extra) {
                    uint8_t byte;
                    if (ReadPort(&byte, 1) == 1) pending.push_back(byte);
                }
                // A late acknowledgement may come first; the reading is the frame that parses.
                std::optional<TunturiReading> reading;
                while (!reading) {
                    std::optional<Bytes> frame = takeFrame(pending);
                    if (!frame) break;
                    reading = parseReading(*frame);
                }
                if (reading) {
                    if (g_ComStuff.nExtHRDevice == 0) heartRate = reading->heartRate;
                    power = reading->power;
                    cadence = reading->cadence;
                    // Ignores a key within 250 ms of the last one accepted, so a key held down
                    // acts less than four times a second.
                    if (reading->key != 0 && g_ComStuff.dwNow - lastKeyMs > 250) {
                        if (reading->key == 5) HLDXSetButton(0x20, 0);
                        if (reading->key == 4) HLDXSetButton(0x40, 0);
                        lastKeyMs = g_ComStuff.dwNow;
                    }
                    if (g_constantPower) {
                        speed = SpeedFromCadence(cadence, 10);
                        StoreStats(speed, cadence, heartRate, power, turn, 0);
                        // Set before the call, since TunturiSetLoad compares the wanted power with
                        // what the machine reports.
                        g_targetPower = power;
                        HLDXSetLoad();
                    } else {
                        const float grade = HLDXGetGradeValue(0);
                        speed = SpeedFromCadence(cadence, g_ComStuff.nGear);
                        g_targetPower = WattsFromSpeed(speed, grade, g_ComStuff.nWatts, g_ComStuff.dwElapsedMs, 20);
                        HLDXSetLoad();
                        // Must follow HLDXSetLoad: updated earlier, the two would be equal and
                        // TunturiSetLoad would send nothing.
                        g_lastPowerSent = g_targetPower;
                        StoreStats(speed, cadence, heartRate, g_targetPower, turn, -1);
                    }
                } else {
                    // A broken or unfinished reply: the rider is standing.
                    speed = 0;
                    cadence = 0;
                    power = 0;
                    if (g_ComStuff.nExtHRDevice == 0) heartRate = 0;
                    StoreStats(0, 0, heartRate, 0, 0, -1);
                }
            }
        }
        clock.sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    }
    g_ComStuff.bRunning = false;
    // Raised last, when the loop has made its final port access.
    g_bLoopStopped = true;
}

void TunturiClose() {
    PurgePort();
    CloseComPort(g_ComStuff.hPort);
}

const DeviceModule kTunturiModule = [] {
    DeviceModule module;
    module.name = "Tunturi";
    module.open = &TunturiOpen;
    module.test = &TunturiTest;
    module.start = &TunturiStart;
    module.loop = &TunturiLoop;
    module.setLoad = &TunturiSetLoad;
    module.close = &TunturiClose;
    return module;
}();

}  // namespace ergolink
