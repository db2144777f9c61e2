/*
 * Runs a USB bike through a driver library bound at run time: it polls the bike in a loop, drives
 * its resistance where it has one, and stores the readings as live values. Opening binds the
 * library, checks server, device and type, and settles by capability how the loop gets the speed:
 * worked out from cadence and gear, or read from the bike. One shared Module carries the bound
 * functions, the resistance range and the load between the steps. Open must succeed and start must
 * set the running flag before the loop does any work; the loop closes the library itself when it
 * ends.
 */
#include "Ergolink/devices/zavrik/zavrik_bike.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/zavrik/zavrik_api.h"
#include "platform/dynlib/dynlib.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace ergolink {

namespace {

constexpr const char* kUnit = "Zavrik";
constexpr uint32_t kShiftPollMs = 250;
constexpr uint32_t kDeviceCheckMs = 1000;
constexpr int kExtraMassLb = 20;
constexpr double kMaxPedalSpeed = 50.0;
constexpr int kMaxWatts = 100000;
constexpr int kNoGear = -1;

constexpr const char* kNotPluggedBox =
    "The Zavrik bike does not appear to be plugged into the USB port.  Please check the USB connection and try again.";
constexpr const char* kNotPluggedText = "Cannot connect to the Zavrik bike on the USB port.";
constexpr const char* kNotABike = "The Zavrik device is not a bike!";
constexpr const char* kErrorCaption = "Movantris Communication Error";

// Assigning a fresh Library{} clears the handle and every pointer together, so a null pointer
// means no library is bound; ZavrikSetLoad and the loop's condition test for exactly that.
struct Library {
    mv2::DynLib lib;
    zavrik::IntOutFn serverStatus = nullptr, deviceStatus = nullptr, deviceType = nullptr, direction = nullptr,
                     shiftStatus = nullptr;
    zavrik::IsSupportedFn supported = nullptr;
    zavrik::DoubleOutFn cadence = nullptr, resistance = nullptr, minResistance = nullptr, maxResistance = nullptr,
                        heartRate = nullptr, speed = nullptr;
    zavrik::SetResistanceFn setResistance = nullptr;
};

struct Module {
    Library library;
    double minimum = 0, maximum = 0;  // the resistance range; 0..0 without resistance control
    bool shiftButtons = false;
    int wattsToLoad = 0;
    // The load after limiting, as last sent; ZavrikSetLoad compares with it to leave out repeats.
    int lastWattsLoaded = 0;
};

Module& module() {
    static Module m;
    return m;
}

void logLine(const std::string& text, bool error) { DebugLog(text.c_str(), kUnit, __LINE__, error, 0); }

// One of the open's messages: in a box with dialogs, else as the status text.
int failOpen(const char* box, const char* text) {
    const DialogServices& dialogs = optionalServices().dialogs;
    if (g_ComStuff.bShowDialogs && dialogs.messageBox) {
        dialogs.messageBox(g_ComStuff.hParentWnd, box, kErrorCaption);
    } else {
        SetComMsg(text);
    }
    noteConnectFailure(text);
    logLine(text, true);
    // Dropping the library leaves serverStatus null, so a loop started after a failed open ends at
    // once.
    module().library = Library{};
    return 2;
}

// The call's own result is ignored; a call that writes nothing reads as 0, which the status and
// type checks in ZavrikOpen take as a failure.
int readInt(zavrik::IntOutFn f) {
    int value = 0;
    f(&value);
    return value;
}

double readDouble(zavrik::DoubleOutFn f) {
    double value = 0;
    f(&value);
    return std::isfinite(value) ? value : 0.0;
}

bool loadLibrary(Library& l) {
    if (!l.lib.open(
            zavrik::kLibrary,
            {"Zavrik_GetServerStatus", "Zavrik_GetDeviceStatus", "Zavrik_GetDeviceType", "Zavrik_IsFunctionSupported",
             "Zavrik_GetPedalCadence", "Zavrik_GetPedalResistance", "Zavrik_SetPedalResistance",
             "Zavrik_GetMinPedalResistance", "Zavrik_GetMaxPedalResistance", "Zavrik_GetPedalDirection",
             "Zavrik_GetHeartRate", "Zavrik_GetPedalSpeed", "Zavrik_GetPedalShiftStatus"})) {
        logLine("Zavrik driver library: " + l.lib.error(), true);
        return false;
    }
    l.serverStatus = l.lib.function<zavrik::IntOutFn>("Zavrik_GetServerStatus");
    l.deviceStatus = l.lib.function<zavrik::IntOutFn>("Zavrik_GetDeviceStatus");
    l.deviceType = l.lib.function<zavrik::IntOutFn>("Zavrik_GetDeviceType");
    l.supported = l.lib.function<zavrik::IsSupportedFn>("Zavrik_IsFunctionSupported");
    l.cadence = l.lib.function<zavrik::DoubleOutFn>("Zavrik_GetPedalCadence");
    l.resistance = l.lib.function<zavrik::DoubleOutFn>("Zavrik_GetPedalResistance");
    l.setResistance = l.lib.function<zavrik::SetResistanceFn>("Zavrik_SetPedalResistance");
    l.minResistance = l.lib.function<zavrik::DoubleOutFn>("Zavrik_GetMinPedalResistance");
    l.maxResistance = l.lib.function<zavrik::DoubleOutFn>("Zavrik_GetMaxPedalResistance");
    l.direction = l.lib.function<zavrik::IntOutFn>("Zavrik_GetPedalDirection");
    l.heartRate = l.lib.function<zavrik::DoubleOutFn>("Zavrik_GetHeartRate");
    l.speed = l.lib.function<zavrik::DoubleOutFn>("Zavrik_GetPedalSpeed");
    l.shiftStatus = l.lib.function<zavrik::IntOutFn>("Zavrik_GetPedalShiftStatus");
    return true;
}

bool deviceConnected(const Library& l) {
    const int status = readInt(l.deviceStatus);
    return status == 1 || status == 2;
}

struct LoopState {
    float speed = 0;
    int cadence = 0, heartRate = 0, watts = 0;
    // Stays -1 when the loop takes the bike's own speed; driveResistance replaces it with gear 1
    // on its first pass.
    int gear = kNoGear;
    uint32_t lastDownShift = 0, lastUpShift = 0;
    uint32_t lastShiftPoll = 0;
    uint32_t lastDeviceCheck = 0;
    bool unplugged = false;
};

// The load of a pass with resistance control (step 4).
void driveResistance(LoopState& s) {
    ComStuff& c = g_ComStuff;
    Module& m = module();
    if (s.gear == kNoGear) s.gear = 1;
    const float grade = HLDXGetGradeValue(0);
    if (c.bHasGearButtons) {
        s.gear = c.nGear;
        s.speed = SpeedFromCadence(s.cadence, s.gear);
        int previous;
        {
            std::lock_guard<std::mutex> guard(g_csStats);
            previous = c.nWatts;
        }
        m.wattsToLoad = WattsFromSpeed(s.speed, grade, previous, c.dwElapsedMs, kExtraMassLb);
    } else {
        s.gear = AutoShiftGear(s.gear, s.cadence, c.dwNow, s.lastDownShift, s.lastUpShift);
        s.speed = SpeedFromCadence(s.cadence, s.gear);
        m.wattsToLoad = std::max(WattsFromCadence(s.gear, s.cadence, s.speed, grade), 0);
    }
    // The bike has no port, so the load goes to the module's own set-load step.
    ZavrikSetLoad();
    // What is stored as watts is the resistance the bike reports, not wattsToLoad, so it can
    // differ from the load asked for.
    s.watts = clampedTrunc(readDouble(m.library.resistance), 0, kMaxWatts);
}

void pollShiftButtons(LoopState& s) {
    ComStuff& c = g_ComStuff;
    Module& m = module();
    // The unsigned difference stays right when the millisecond counter wraps. At 250 ms since the
    // last poll it still returns; at 251 it polls.
    if (!m.shiftButtons || c.dwNow - s.lastShiftPoll <= kShiftPollMs) return;
    int bits = 0;
    if (m.library.shiftStatus(&bits) != 0) {
        // Bit 0x02 is looked at first, so a reading with both bits set (0x03) presses button 32
        // only.
        if (bits & 0x02) {
            HLDXSetButton(32, 0);
            c.bButtonEvent = true;
        } else if (bits & 0x01) {
            HLDXSetButton(64, 0);
            c.bButtonEvent = true;
        }
    }
    s.lastShiftPoll = c.dwNow;
}

// A bike that is unplugged mid-ride stands until it is back; it is told once.
bool checkDevice(LoopState& s) {
    ComStuff& c = g_ComStuff;
    // Between checks the last known answer stands: 999 ms after a check it is reused, at 1000 ms
    // the bike is asked again.
    if (c.dwNow - s.lastDeviceCheck < kDeviceCheckMs) return !s.unplugged;
    s.lastDeviceCheck = c.dwNow;
    const bool connected = deviceConnected(module().library);
    // Only the change from connected to unplugged reports and stores zeros; while the bike stays
    // away, later checks find the flag set and stay silent.
    if (!connected && !s.unplugged) {
        SetComMsg(kNotPluggedText);
        logLine("the Zavrik bike is no longer connected: its values are 0 until it is back", true);
        StoreStats(0.0f, 0, 0, 0, 0, -1);
    } else if (connected && s.unplugged) {
        logLine("the Zavrik bike is connected again", false);
    }
    s.unplugged = !connected;
    return connected;
}

}  // namespace

// Limits are rounded inwards so that the whole-watt result does not pass them: with a range of
// 25.5 to 249.7, 10 watts becomes 26 and 300 becomes 249, while 100 is returned unchanged.
int zavrikLoadWithinRange(int watts, double minimum, double maximum) {
    if (double(watts) < minimum) return clampedTrunc(std::ceil(minimum), 0, kMaxWatts);
    if (double(watts) > maximum) return clampedTrunc(std::floor(maximum), 0, kMaxWatts);
    return watts;
}

int ZavrikOpen() {
    ComStuff& c = g_ComStuff;
    Module& m = module();
    c.nPollMs = 50;
    c.bHasPower = c.bHasHR = c.bHasCadence = c.bButtonEvent = true;
    m.library = Library{};
    if (!loadLibrary(m.library)) return failOpen(kNotPluggedBox, kNotPluggedText);
    const Library& l = m.library;
    if (readInt(l.serverStatus) != 1) return failOpen(kNotPluggedBox, kNotPluggedText);
    if (!deviceConnected(l)) return failOpen(kNotPluggedBox, kNotPluggedText);
    // Bit 0 of the type marks a bike: type 3 passes, type 2 is refused.
    if ((readInt(l.deviceType) & 1) == 0) return failOpen(kNotABike, kNotABike);

    m.minimum = m.maximum = 0;
    if (l.supported(zavrik::kResistanceFunction)) {
        m.minimum = readDouble(l.minResistance);
        m.maximum = readDouble(l.maxResistance);
    }
    // Catches a bike without resistance control (0..0) and a reversed range such as 200..100; a
    // maximum of 0 is also what makes ZavrikSetLoad do nothing.
    if (m.maximum == 0.0 || m.maximum < m.minimum) {
        // No range to drive: the bike's own speed is taken instead.
        m.minimum = m.maximum = 0;
        c.bHasPower = false;
        c.bButtonEvent = false;
    }
    if (!l.supported(zavrik::kHeartRateFunction)) c.bHasHR = false;
    m.shiftButtons = l.supported(zavrik::kShiftFunction) != 0;
    if (!m.shiftButtons) {
        // With this flag off, driveResistance picks the gear by AutoShiftGear instead of taking it
        // from nGear.
        c.bHasGearButtons = false;
        c.bButtonEvent = false;
    }
    return 0;
}

int ZavrikTest(int open) { return open ? HLDXOpenPort() : 0; }

bool ZavrikStart() {
    Module& m = module();
    // Forgetting the last load lets a new ride send its first one even when it equals the old:
    // after a ride that ended at 150 watts, a first load of 150 would otherwise be skipped.
    m.wattsToLoad = m.lastWattsLoaded = 0;
    g_ComStuff.bOKToStartCountdown = true;
    g_ComStuff.bRunning = true;
    return true;
}

void ZavrikSetLoad() {
    Module& m = module();
    if (!m.library.setResistance || m.maximum == 0.0) return;
    // A load beyond the bike's range is sent as its nearest limit, not dropped: the
    // rider keeps the hardest (or lightest) the bike can give.
    const int watts = zavrikLoadWithinRange(m.wattsToLoad, m.minimum, m.maximum);
    // Compared after limiting: with a maximum of 400, wishes of 450 and then 500 both become 400,
    // and the second is not sent.
    if (watts == m.lastWattsLoaded) return;
    m.library.setResistance(double(watts));
    m.lastWattsLoaded = watts;
}

void ZavrikClose() {
    g_ComStuff.bRunning = false;
    module().library = Library{};
}

void ZavrikLoop() {
    ComStuff& c = g_ComStuff;
    Module& m = module();
    const Library& l = m.library;
    LoopState s;
    if (m.shiftButtons) c.bHasGearButtons = true;
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    while (c.bRunning && l.serverStatus) {
        // 1. Time and external inputs.
        const int turn = beginPass(s.heartRate);
        if (c.nExtSteeringDevice != 0 && c.bSteering)
            StoreStats(s.speed, s.cadence, s.heartRate, s.watts, turn, s.gear);
        // An unplugged bike is not read or loaded in this pass, but the pass still sleeps, so the
        // loop goes on waiting without spinning until a device check succeeds.
        if (!checkDevice(s)) {
            libraryClock().sleepMs(uint32_t(c.nPollMs));
            continue;
        }
        // 2. Cadence, forwards only.
        s.cadence = readInt(l.direction) == 1 ? clampedTrunc(readDouble(l.cadence), 0, 1000) : 0;
        // 3. Heart rate.
        if (c.bHasHR) s.heartRate = clampedTrunc(readDouble(l.heartRate), 0, 1000);
        if (c.bHasPower) {
            driveResistance(s);
        } else {
            // 5. The bike's own speed, within reason.
            const double speed = readDouble(l.speed);
            // Any direction but forwards has already made the cadence 0, and so makes the speed 0.
            // A reading counts only below 50 in size: 49.9 is kept, 50 becomes 0.
            s.speed = s.cadence != 0 && std::fabs(speed) < kMaxPedalSpeed ? float(speed) : 0.0f;
        }
        // 6. Shift buttons.
        pollShiftButtons(s);
        // 7. Store, then the speed starts again from 0.
        StoreStats(s.speed, s.cadence, s.heartRate, s.watts, turn, s.gear);
        s.speed = 0;
        libraryClock().sleepMs(uint32_t(c.nPollMs));
    }
    // The library is released before g_bLoopStopped is raised, so a thread that sees the flag no
    // longer finds the loop using it.
    ZavrikClose();
    c.bRunning = false;
    g_bLoopStopped = true;
}

const DeviceModule kZavrikModule = [] {
    DeviceModule m;
    m.name = "Zavrik";
    m.open = ZavrikOpen;
    m.test = ZavrikTest;
    m.start = [] { return int(ZavrikStart()); };
    m.loop = ZavrikLoop;
    m.setLoad = ZavrikSetLoad;
    m.close = ZavrikClose;
    return m;
}();

}  // namespace ergolink
