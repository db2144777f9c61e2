/*
 * Drives the ergometer as an exchange of commands and echoed replies, and turns its run data into
 * speed, gear and load. DaumOpen forgets the old address, DaumTest learns the new one through
 * DaumTransact, and later commands carry it. DaumLoop then alternates: one pass asks for run data,
 * the next reads the reply, and takeRunData picks one of three ways to find the load. The result
 * passes through g_nDaumTargetWatts, which DaumSetLoad compares with what it already knows before
 * it sends a command.
 */
#include "Ergolink/devices/daum/daum_ergometer.h"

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
#include "Ergolink/core/profile_course.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"

#include <algorithm>

namespace ergolink {

uint8_t g_byDaumAddress = 0xFF;
int g_nDaumTargetWatts = 0;
int g_nDaumLastWatts = 0;
bool g_bCourseId17 = false;

namespace {

constexpr const char* kUnit = "Daum";
constexpr int kErgoLyps = 114;
constexpr uint8_t kUnknownAddress = 0xFF;
constexpr uint8_t kAddressQuery = 0x11;
constexpr uint8_t kStartStep1 = 0x12;
constexpr uint8_t kStartStep2 = 0x23;
constexpr uint8_t kStartStep3 = 0x21;
constexpr uint8_t kRunData = 0x40;
constexpr uint8_t kSetPower = 0x51;
constexpr uint8_t kGoodbye = 0x22;
constexpr int kRunDataSize = 19;
constexpr int kAttempts = 10;
constexpr uint32_t kReplyStepMs = 100;
// The least target outside the constant-power course; the most, so that the
// power divided by 5 always fits the command's byte.
constexpr int kMinWatts = 25;
constexpr int kMaxWatts = 800;
constexpr uint32_t kSilenceMs = 2000;

void sleepMs(uint32_t ms) { libraryClock().sleepMs(ms); }

void send(std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> command(bytes);
    WritePort(command.data(), static_cast<int>(command.size()));
}

struct DaumLoopState {
    // True when the next pass has to ask for run data, false when it has to read the reply.
    bool request = true;
    int gear = 1;
    float speed = 0;
    int cadence = 0, heartRate = 0, power = 0;
    // Kept between passes for AutoShiftGear, which is handed both on each call.
    uint32_t downCheck = 0, upCheck = 0;
    LineWatch watch{kUnit, "Daum ergometer", kSilenceMs};

    void store(int turn, int watts) const { StoreStats(speed, cadence, heartRate, watts, turn, gear); }
};

// Reads a run-data reply, its rest with up to ten more reads; false when it stays
// incomplete.
bool readRunData(uint8_t (&reply)[kRunDataSize], int& have) {
    have = ReadPort(reply, kRunDataSize);
    // Reads on only when something came. A first read of nothing ends at once, and readPass then
    // sees silence, not a broken reply.
    for (int more = 0; have > 0 && have < kRunDataSize && more < 10; ++more) {
        have += ReadPort(reply + have, kRunDataSize - have);
    }
    return have == kRunDataSize;
}

// Used for the bike outside the constant-power course. The speed comes from cadence and gear, and
// the machine's own speed and watts are not used.
void decodeVirtualGears(DaumLoopState& s) {
    ComStuff& c = g_ComStuff;
    const float grade = HLDXGetGradeValue(0);
    if (c.bHasGearButtons) {
        s.gear = HLDXGetGear(0);
        s.speed = SpeedFromCadence(s.cadence, s.gear);
        s.power = WattsFromSpeed(s.speed, grade, c.nWatts, c.dwElapsedMs, 20);
    } else {
        s.gear = AutoShiftGear(s.gear, s.cadence, c.dwNow, s.downCheck, s.upCheck);
        s.speed = SpeedFromCadence(s.cadence, s.gear);
        s.power = std::max(0, WattsFromCadence(s.gear, s.cadence, s.speed, grade));
    }
    // The order matters: DaumSetLoad skips a target equal to g_nDaumLastWatts, so the last value
    // may be updated only after the load call.
    g_nDaumTargetWatts = s.power;
    HLDXSetLoad();
    g_nDaumLastWatts = g_nDaumTargetWatts;
}

void takeRunData(DaumLoopState& s, const uint8_t* reply, int turn) {
    ComStuff& c = g_ComStuff;
    const DaumRunData data = decodeDaumRunData(reply);
    s.cadence = data.cadence;
    if (c.nExtHRDevice == 0) s.heartRate = data.heartRate;
    // Tested before the constant-power course, so a machine with code 114 takes its load from the
    // grade even when that course is set.
    if (c.nDeviceType == kErgoLyps) {
        // Converts km/h to miles per hour: 30 becomes 18.63.
        s.speed = static_cast<float>(data.speedKmh) * 0.621f;
        const int load = daumLypsLoad(HLDXGetGradeValue(0));
        s.power = load;
        s.store(turn, load);
        g_nDaumTargetWatts = load;
        HLDXSetLoad();
    } else if (g_bCourseId17) {
        s.speed = static_cast<float>(data.speedKmh) * 0.621f;
        s.power = data.watts;
        s.store(turn, data.watts);
        // The watts the machine reports become the target, so DaumSetLoad can compare them with
        // the watts wanted and stay silent when they agree.
        g_nDaumTargetWatts = data.watts;
        HLDXSetLoad();
    } else {
        decodeVirtualGears(s);
        s.store(turn, s.power);
    }
}

// A machine that stopped answering leaves no values behind.
void standStill(DaumLoopState& s, int turn) {
    s.speed = 0;
    s.cadence = 0;
    s.power = 0;
    if (g_ComStuff.nExtHRDevice == 0) s.heartRate = 0;
    s.store(turn, 0);
}

void readPass(DaumLoopState& s, int turn) {
    uint8_t reply[kRunDataSize] = {};
    int have = 0;
    const bool whole = readRunData(reply, have);
    // Whatever came, the next pass asks again.
    s.request = true;
    const uint32_t now = libraryClock().milliseconds();
    // Both echoed bytes must match before the data is used, so a late reply to another command is
    // not decoded as run data.
    if (whole && reply[0] == kRunData && reply[1] == g_byDaumAddress) {
        s.watch.heard(now);
        takeRunData(s, reply, turn);
        return;
    }
    // No bytes at all is plain silence, left to the watch; only bytes that cannot be used are
    // reported as refused.
    if (have > 0)
        s.watch.refused(whole ? "a run-data reply that is not its own" : "an incomplete run-data reply", reply,
                        size_t(have));
    if (s.watch.quiet(now)) standStill(s, turn);
}

}  // namespace

std::vector<uint8_t> daumSetPowerCommand(uint8_t address, int watts, bool constantPowerCourse) {
    const int least = constantPowerCourse ? 0 : kMinWatts;
    // The division drops the remainder: 133 W is sent as 26, which means 130 W. A target of 0
    // becomes 5 (25 W), or stays 0 on the constant-power course.
    return {kSetPower, address, static_cast<uint8_t>(std::clamp(watts, least, kMaxWatts) / 5)};
}

// 25 W per percent of grade, with ends that meet the fixed values: 4 % gives 200 W, 12 % gives 400
// W, -1 % gives 75 W and -3 % gives 25 W.
int daumLypsLoad(float grade) {
    if (grade == 0.0f) return 100;
    if (grade > 12.0f) return 400;
    if (grade > 0.0f) return 100 + clampedTrunc(grade * 25.0f, 0, 300);
    if (grade < -3.0f) return 25;
    return 25 + clampedTrunc((grade + 3.0f) * 25.0f, 0, 75);
}

DaumRunData decodeDaumRunData(const uint8_t* reply) {
    DaumRunData data;
    // The machine reports power in steps of 5 W, so a byte of 30 is 150 W.
    data.watts = reply[5] * 5;
    data.cadence = reply[6];
    data.speedKmh = reply[7];
    data.heartRate = reply[14];
    return data;
}

int DaumTransact(int length, int compare, int addressAt, std::vector<uint8_t> expected) {
    uint8_t reply[kRunDataSize] = {};
    // Keeps the reads inside the 19-byte buffer, whatever length is asked for.
    length = std::clamp(length, 1, kRunDataSize);
    int have = 0;
    // Waits up to ten steps of 100 ms for the first byte; the rest of the reply then gets up to
    // ten more, so a call can block for about two seconds.
    for (int attempt = 0; attempt < kAttempts && have == 0; ++attempt) {
        sleepMs(kReplyStepMs);
        have = ReadPort(reply, 1);
    }
    if (have == 0) return 1;
    for (int more = 0; have < length && more < 10; ++more) {
        sleepMs(kReplyStepMs);
        have += ReadPort(reply + have, length - have);
    }
    if (have < length) return 2;
    // The learned address is also written into expected, so the comparison below passes at that
    // place and tests the other bytes. An addressAt of -1 turns learning off.
    if (g_byDaumAddress == kUnknownAddress && addressAt >= 0 && addressAt < length) {
        g_byDaumAddress = reply[addressAt];
        if (addressAt < static_cast<int>(expected.size())) expected[size_t(addressAt)] = g_byDaumAddress;
    }
    // Held to the shortest of the three lengths. With compare at 0 nothing is compared, and any
    // complete reply gives 0.
    compare = std::min({compare, length, static_cast<int>(expected.size())});
    return std::equal(expected.begin(), expected.begin() + compare, reply) ? 0 : 1;
}

int DaumOpen() {
    ComStuff& c = g_ComStuff;
    LogDeviceInUse(kUnit);
    if (c.nDeviceType == 12 || c.nDeviceType == kErgoLyps) {
        // Each open starts with no address and no constant-power course; DaumTest sets both again.
        g_byDaumAddress = kUnknownAddress;
        g_bCourseId17 = false;
        if (g_nBaud == 0) {
            c.nPollMs = 10;
            g_nBaud = 9600;
            g_nParity = 0;
            g_nDataBits = 8;
            g_nStopBits = 1;
        }
        c.bHasCadence = true;
        c.bHasHR = true;
        c.bHasPower = true;
    }
    return static_cast<int>(OpenModulePort({0, 0, 100, 0, 100}));
}

int DaumTest(int /*arg*/) {
    if (const int opened = HLDXOpenPort(); opened != 0) return opened;
    send({kAddressQuery});
    // With the address unknown, only the echoed command byte decides, and the second byte is taken
    // as the address.
    int result = DaumTransact(2, 2, 1, {kAddressQuery, g_byDaumAddress});
    if (result == 0) {
        int course = 0;
        if (ReadProfileCourseId(course)) {
            if (course == kConstantPowerCourse) g_bCourseId17 = true;
        } else {
            DebugLog("the settings key cannot be opened for the rider's profile", kUnit, __LINE__, true, 0);
            result = 1;
        }
    } else {
        DebugLog("the Daum ergometer did not answer its address query", kUnit, __LINE__, true, result);
    }
    // A port opened here is closed again on failure, whether the machine was silent or the profile
    // could not be read.
    if (result != 0) HLDXClosePort();
    return result;
}

int DaumStart() {
    g_nDaumTargetWatts = 0;
    g_nDaumLastWatts = 0;
    const uint8_t a = g_byDaumAddress;
    send({kStartStep1, a});
    // Each step is sent only when the one before was echoed correctly. The second reply has four
    // bytes but only three are compared, and the third step's result is not used.
    if (DaumTransact(2, 2, 1, {kStartStep1, a}) == 0) {
        send({kStartStep2, a, 0x00});
        if (DaumTransact(4, 3, 1, {kStartStep2, a, 0x00}) == 0) {
            send({kStartStep3, a});
            DaumTransact(3, 2, 1, {kStartStep3, a});
        }
    }
    // The start always succeeds: the machine answered its address query.
    g_ComStuff.nGear = 1;
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return 1;
}

void DaumSetLoad() {
    int watts;
    if (g_bCourseId17) {
        // The grade value carries the watts on the constant-power course.
        watts = clampedTrunc(HLDXGetGradeValue(0), -100000, 100000);
        // Sends nothing when the machine already reports the wanted watts, or when the grade
        // carries none: 150 wanted and 150 reported is silent, 150 against 145 sends 150.
        if (watts == g_nDaumTargetWatts || watts <= 0) return;
    } else {
        if (g_nDaumTargetWatts == g_nDaumLastWatts) return;
        watts = g_nDaumTargetWatts;
    }
    const std::vector<uint8_t> command = daumSetPowerCommand(g_byDaumAddress, watts, g_bCourseId17);
    WritePort(command.data(), static_cast<int>(command.size()));
    // Takes the three-byte answer off the line without comparing it, so it does not get mixed into
    // the next run-data reply.
    DaumTransact(3, 0, -1, {});
}

void DaumLoop() {
    ComStuff& c = g_ComStuff;
    DaumLoopState s;
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    s.watch.begin(c.dwNow);
    while (c.bRunning) {
        const int turn = beginPass(s.heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering) s.store(turn, s.power);
        if (s.request) {
            s.request = false;
            // Drops leftover bytes before asking, so that the reply read in the next pass begins
            // with its command byte.
            PurgePort();
            send({kRunData, g_byDaumAddress});
        } else {
            readPass(s, turn);
        }
        libraryClock().sleepMs(static_cast<uint32_t>(c.nPollMs));
    }
    c.bRunning = false;
    g_bLoopStopped = true;
}

void DaumClose() {
    ComStuff& c = g_ComStuff;
    // Without an open port there is nobody to take leave of and nothing to close.
    if (c.hPort == kInvalidHandle) return;
    if (c.nDeviceType == 12 || c.nDeviceType == kErgoLyps) send({kGoodbye, g_byDaumAddress});
    PurgePort();
    CloseComPort(c.hPort);
    // Forgotten with the port, so the next machine's address is learned afresh.
    g_byDaumAddress = kUnknownAddress;
}

const DeviceModule kDaumModule = [] {
    DeviceModule module;
    module.name = "Daum";
    module.open = &DaumOpen;
    module.test = &DaumTest;
    module.start = &DaumStart;
    module.loop = &DaumLoop;
    module.setLoad = &DaumSetLoad;
    module.close = &DaumClose;
    return module;
}();

}  // namespace ergolink
