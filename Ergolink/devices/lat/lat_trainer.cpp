/*
 * Runs a ride on a CSAFE bicycle trainer by switching between passes that send and passes that
 * read. LATTest opens the port and steers the trainer toward Idle; LATStart, which needs Idle,
 * sends the rider set-up and the list of report items and raises bRunning. LATLoop then brings the
 * trainer into use, queries it through sendPass and lets readPass decode the replies into LatLoop
 * and store them. A new load takes a detour: LATSetLoad leaves it in g_pendingGrade, and a later
 * send pass transmits it ahead of the query.
 */
#include "Ergolink/devices/lat/lat_trainer.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/external_inputs.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/csafe/csafe_module.h"

namespace ergolink {

using namespace csafe;

namespace {

constexpr const char* kLatUnit = "LAT";
constexpr uint8_t kGetGear = 0xA9;
constexpr uint8_t kGetExtras = 0xBE;
constexpr uint8_t kSetLeadDistance = 0x2C;
constexpr uint32_t kLongPressMs = 3000;
constexpr size_t kMinReport = 20;

// Written by the load step, sent by the loop.
int g_pendingGrade = 0;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

// Weight goes low byte first, followed by a unit byte that must match the field chosen: 300 lb is
// 0x012C and is sent as 2C 01 07, while 80 kg is sent as 50 00 27.
Bytes userSetUpFrame() {
    const bool kg = g_ComStuff.bWeightInKg;
    const int weight = kg ? g_ComStuff.nWeightKg : g_ComStuff.nWeightLb;
    return longCommand(kSetUserInfo,
                       {static_cast<uint8_t>(weight & 0xFF), static_cast<uint8_t>((weight >> 8) & 0xFF),
                        static_cast<uint8_t>(kg ? 0x27 : 0x07), static_cast<uint8_t>(g_ComStuff.nAge & 0xFF),
                        static_cast<uint8_t>(g_ComStuff.nGender != 0 ? 1 : 2)});
}

// decodeReport walks the fields in this same order, so a change here must be made there too.
Bytes requestListFrame() {
    return longCommand(kSetUploadList, {kGetSpeed, kGetCadence, kGetHeartRate, kGetPower, kGetGear, kGetExtras});
}

Bytes leadDistanceFrame(int distance) {
    return longCommand(kSetLeadDistance,
                       {static_cast<uint8_t>(distance & 0xFF), static_cast<uint8_t>((distance >> 8) & 0xFF), 0x26});
}

int leadRiderDistance() {
    std::lock_guard<std::mutex> guard(g_csStats);
    return g_ComStuff.nLeadRiderDist;
}

bool isStandingState(int state) {
    return state == kReady || state == kIdle || state == kHaveId || state == kFinished || state == kOffline;
}

// The index of the first field with this code at or after `from`, or -1.
int fieldIndex(const Reply& reply, uint8_t code, size_t from) {
    for (size_t i = from; i < reply.fields.size(); ++i) {
        if (reply.fields[i].code == code) return static_cast<int>(i);
    }
    return -1;
}

// The state of one ride, local to LATLoop, so a new ride starts from these defaults. sendFlag
// picks the kind of pass: sendPass lowers it, and readPass raises it again once bytes arrive.
struct LatLoop {
    float speed = 0;
    int cadence = 0, heartRate = 0, power = 0, gear = 0, turn = 0;
    bool started = false;
    uint32_t pressMs = 0;
    // Starts at 0 as g_pendingGrade does, so a level grade is not sent until another grade has
    // gone out.
    int lastGradeSent = 0;
    // Equal to lastLeadSent at first, so no distance is sent before readPass has fetched one.
    int pendingLead = 0xFFFF;
    int lastLeadSent = 0xFFFF;
    uint32_t windows = 0;
    bool sendFlag = true;
    Bytes received;

    void store() const { StoreStats(speed, cadence, heartRate, power, turn, gear); }
};

// The machine's button: a short press releases the countdown (4), a press
// held past three seconds reports 0xFF once.
void readButton(LatLoop& loop, uint8_t buttons) {
    // A release sets button 4 only if the press lasted under 3000 ms: 1200 ms does, 3500 ms does
    // not, as long presses are reported while the button is down.
    if ((buttons & 1) == 0) {
        if (loop.pressMs != 0 && g_ComStuff.dwNow - loop.pressMs < kLongPressMs) HLDXSetButton(4, 0);
        loop.pressMs = 0;
        return;
    }
    if (loop.pressMs == 0) loop.pressMs = g_ComStuff.dwNow;
    if (HLDXGetButton(0) != 0xFF && g_ComStuff.dwNow - loop.pressMs > kLongPressMs) HLDXSetButton(0xFF, 0);
}

void readExtras(LatLoop& loop, const Field& extras) {
    const std::span<const uint8_t> data = extras.data;
    if (data.empty()) return;
    readButton(loop, data[0]);
    // 128 gives 0, 118 gives -10 and 138 gives 10. This replaces the external steering value
    // LATLoop put in turn earlier in the pass.
    if (data.size() > 1) loop.turn = data[1] - 128;
    if (data.size() > 2) g_ComStuff.nUserPosition = data[2];
    if (data.size() > 3) g_ComStuff.nPedalingEfficiency = data[3];
    if (data.size() > 4) g_ComStuff.nPowerRatio = data[4];
}

// The items of a report in the order they were requested; a missing one ends
// the decoding, and without the speed nothing is stored.
void decodeReport(LatLoop& loop, const Reply& reply) {
    int at = fieldIndex(reply, kGetSpeed, 0);
    if (at < 0) return;
    const Field& speed = reply.fields[static_cast<size_t>(at)];
    if (speed.data.size() >= 3) {
        // An unknown unit leaves the last speed in place rather than storing a number on the wrong
        // scale.
        if (const std::optional<float> mph = latSpeedMph(fieldValue16(speed).value_or(0), speed.data[2])) {
            loop.speed = *mph;
        }
    }
    const uint8_t order[] = {kGetCadence, kGetHeartRate, kGetPower, kGetGear, kGetExtras};
    for (uint8_t code : order) {
        // The search resumes just past the last match. If cadence is absent, the loop ends there
        // and heart rate, power, gear and extras are left as they were, though the values are
        // still stored.
        at = fieldIndex(reply, code, static_cast<size_t>(at) + 1);
        if (at < 0) break;
        const Field& field = reply.fields[static_cast<size_t>(at)];
        switch (code) {
            case kGetCadence: loop.cadence = fieldValue16(field).value_or(loop.cadence); break;
            case kGetHeartRate:
                if (g_ComStuff.nExtHRDevice == 0 && !field.data.empty()) {
                    loop.heartRate = field.data[0] > 240 ? 0 : field.data[0];
                }
                break;
            case kGetPower: loop.power = fieldValue16(field).value_or(loop.power); break;
            case kGetGear:
                if (field.data.size() >= 2) loop.gear = field.data[1];
                break;
            case kGetExtras: readExtras(loop, field); break;
            default: break;
        }
    }
    loop.store();
}

void handleReport(LatLoop& loop, const Reply& reply) {
    if (isStandingState(reply.state())) {
        HLDXSetButton(1, 0);
        loop.speed = 0;
    }
    // Until the rider presses the button, reports serve to watch for that press and none is
    // decoded. The report carrying the press is spent on releasing the countdown; decoding begins
    // with the next one.
    if (!loop.started) {
        const Field* extras = reply.find(kGetExtras);
        if (extras && !extras->data.empty() && (extras->data[0] & 1)) {
            HLDXSetButton(4, 0);
            loop.started = true;
            g_ComStuff.bOKToStartCountdown = true;
        }
        return;
    }
    decodeReport(loop, reply);
}

void sendPass(LatLoop& loop) {
    if (loop.pendingLead != loop.lastLeadSent) {
        loop.lastLeadSent = loop.pendingLead;
        csafeSendAndSkipReply(leadDistanceFrame(loop.pendingLead), 0);
    }
    const int grade = g_pendingGrade;
    if (grade != loop.lastGradeSent) {
        loop.lastGradeSent = grade;
        csafeSendAndSkipReply(latGradeFrame(grade), 0);
    }
    loop.sendFlag = false;
    // Purging after the settings and right before the query keeps leftover bytes from being read
    // as the start of its reply.
    PurgePort();
    csafeSend(shortCommand(kGetUploadData));
}

void readPass(LatLoop& loop) {
    uint8_t chunk[40];
    const int n = ReadPort(chunk, 40);
    if (n > 0) {
        g_ComStuff.dwNow = g_ComStuff.dwLastPass = libraryClock().milliseconds();
        loop.sendFlag = true;
        loop.received.insert(loop.received.end(), chunk, chunk + n);
        // Measured before takeFrame, which may take bytes out of the buffer. A frame obtained with
        // fewer than 20 bytes waiting is not parsed.
        const size_t waiting = loop.received.size();
        if (std::optional<Bytes> frame = takeFrame(loop.received); frame && waiting >= kMinReport) {
            if (std::optional<Reply> reply = parseReply(*frame)) handleReport(loop, *reply);
        }
    }
    // The count of read passes times the latest elapsed time approximates the time since the last
    // load step: at 50 ms, five passes give 250, which is not enough, and the sixth gives 300. The
    // 64-bit product cannot wrap.
    if (++loop.windows * static_cast<uint64_t>(g_ComStuff.dwElapsedMs) > 250) {
        loop.windows = 0;
        HLDXSetLoad();
        loop.pendingLead = leadRiderDistance();
    }
}

}  // namespace

// A negative grade survives the cast: -15 (-1.5 %) becomes 0xFFF1 and is sent as F1 FF 4C.
Bytes latGradeFrame(int tenths) {
    const uint16_t value = static_cast<uint16_t>(tenths);
    return longCommand(kSetGrade, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8), 0x4C});
}

// In the 0x10 and 0x30 groups the low digit sets the decimal shift, and the 0x30 group is
// converted from km/h: 250 is 25.0 mph with unit 0x11 and about 15.5 mph with 0x31.
std::optional<float> latSpeedMph(int value, uint8_t unit) {
    const float v = static_cast<float>(value);
    switch (unit) {
        case 0x10: return v;
        case 0x11: return v * 0.1f;
        case 0x12: return v * 0.01f;
        case 0x30: return v * 0.6213f;
        case 0x31: return v * 0.06213f;
        case 0x32: return v * 0.006213f;
        case 0x3A: return v * 0.1f;
        default: return std::nullopt;
    }
}

int LATOpen() {
    beginCsafeOpen(kLatUnit);
    useCsafeSerialDefaults();
    g_ComStuff.bHasCadence = true;
    g_ComStuff.bHasHR = true;
    g_ComStuff.bHasPower = true;
    g_ComStuff.bTakesLoad = true;
    return openCsafePort();
}

// Returns 0 once the port is open, even if ten seconds pass without reaching Idle; LATStart checks
// the state itself.
int LATTest(int /*arg*/) {
    g_nCsafeIdMode = 2;
    const int opened = HLDXOpenPort();
    if (opened != 0) {
        HLDXClosePort();
        return opened;
    }
    // Drive the trainer toward Idle for up to ten seconds.
    mv2::Clock& clock = libraryClock();
    const uint32_t start = clock.milliseconds();
    // Unsigned subtraction keeps the limit right when the millisecond counter wraps.
    while (clock.milliseconds() - start < 10000) {
        const int state = CSAFEGetStatus();
        if (state == kIdle) break;
        if (state == kReady) {
            CSAFEGotoState(2);
        } else if (state != kInUse) {
            CSAFEGotoState(1);
        }
        sleepMs(100);
    }
    return 0;
}

// Success is 1 here, while LATTest reports it as 0. The state is read again after the set-up
// frames, and a trainer that has left Idle gets no ride.
int LATStart() {
    g_pendingGrade = 0;
    g_nCsafeIdMode = 2;
    if (CSAFEGetStatus() != kIdle) return 0;
    csafeSendAndSkipReply(userSetUpFrame(), 0);
    csafeSendAndSkipReply(requestListFrame(), 0);
    g_nCsafeState = CSAFEGetStatus();
    if (g_nCsafeState != kIdle) {
        HLDXClosePort();
        return 0;
    }
    g_ComStuff.bRunning = true;
    return 1;
}

// Writes nothing to the port, so a load step cannot put a command between a query and its reply. A
// grade of 2.5 % becomes 25.
void LATSetLoad() { g_pendingGrade = clampedTrunc(HLDXGetGradeValue(0) * 10.0f, -1000, 1000); }

void LATLoop() {
    LatLoop loop;
    int passes = 0;
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = libraryClock().milliseconds();
    while (g_ComStuff.bRunning) {
        if (++passes > 65000) passes = 1;
        mv2::Clock& clock = libraryClock();
        g_ComStuff.dwNow = clock.milliseconds();
        g_ComStuff.dwElapsedMs = g_ComStuff.dwNow - g_ComStuff.dwLastPass;
        g_ComStuff.dwLastPass = g_ComStuff.dwNow;

        // No report is requested before the trainer is in use. This branch repeats, reading the
        // state and asking for the change, until kInUse is reached or the ride is given up.
        if (g_nCsafeState != kInUse) {
            g_nCsafeState = CSAFEGetStatus();
            if (g_nCsafeState == kIdle || g_nCsafeState == kHaveId) {
                g_nCsafeState = CSAFEGotoState(kInUse);
            } else if (g_nCsafeState != kInUse) {
                // The trainer fell back before the ride began.
                HLDXSetButton(1, 0);
                sleepMs(250);
                g_ComStuff.bRunning = false;
            }
            continue;
        }

        loop.turn = ReadExternalSteering();
        // With external steering the values are stored on every pass, so a turn need not wait for
        // the next report.
        if (g_ComStuff.nExtSteeringDevice != 0 && g_ComStuff.bSteering) loop.store();
        if (g_ComStuff.nExtHRDevice != 0) loop.heartRate = ReadExternalHR();

        if (loop.sendFlag) {
            sendPass(loop);
        } else {
            readPass(loop);
        }
        sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    }
    g_ComStuff.bRunning = false;
    g_bLoopStopped = true;
}

// The trainer ends its exercise as every CSAFE machine does (Finished when in use, else reset).
void LATClose() { CSAFEClose(); }

const DeviceModule kLatModule = [] {
    DeviceModule module;
    module.name = "LAT";
    module.open = &LATOpen;
    module.test = &LATTest;
    module.start = &LATStart;
    module.loop = &LATLoop;
    module.setLoad = &LATSetLoad;
    module.close = &LATClose;
    return module;
}();

}  // namespace ergolink
