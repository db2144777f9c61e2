/*
 * Runs a motor brake through a vendor library loaded at run time. Opening loads the library, looks
 * up four of its functions, allocates a brake number and reads one trial record. The loop then
 * polls records, turns them into rider values, answers with a resisting force and stores the
 * values. The library handle, function pointers and brake number sit in one shared object that
 * open, loop and close all use. Start must set the running flag before the loop is entered, or the
 * loop ends at once.
 */
#include "Ergolink/devices/tacx/tacx_fortius.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/line_watch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_data_timeout.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/raw_steering.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/tacx/tacx_imagic.h"
#include "Ergolink/devices/tacx/tacx_usb_api.h"
#include "platform/dynlib/dynlib.h"

#include <cstring>
#include <string>
#include <utility>

namespace ergolink {

namespace {

constexpr const char* kUnit = "TacxFortius";
constexpr int kPollMs = 100;
constexpr uint32_t kBrakeSettleMs = 1200;
constexpr uint32_t kCloseSettleMs = 500;
constexpr uint32_t kButtonWindowMs = 1000;
constexpr uint32_t kSilenceMs = 2000;
constexpr int kExtraMassLb = 20;
// Lies outside the range isBrake accepts, so a cleared number counts as no brake.
constexpr uint16_t kNoBrake = 0;

struct Library {
    mv2::DynLib lib;
    tacxusb::AllocBrakeFn allocBrake = nullptr;
    tacxusb::GetBrakeDataFn getBrakeData = nullptr;
    tacxusb::SetBrakeForceFn setBrakeForce = nullptr;
    tacxusb::FreeBrakeFn freeBrake = nullptr;
    uint16_t brake = kNoBrake;
};

Library& library() {
    static Library l;
    return l;
}

bool isBrake(uint16_t number) { return number >= 1 && number <= 20; }

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void logLine(const std::string& text, bool error) { DebugLog(text.c_str(), kUnit, __LINE__, error, 0); }

// Clearing the number afterwards makes a second call do nothing.
void releaseBrake() {
    Library& l = library();
    if (isBrake(l.brake) && l.freeBrake) l.freeBrake(l.brake);
    l.brake = kNoBrake;
}

// The library is let go with its brake, so that one installed after a failed start
// is found by the next.
void releaseLibrary() {
    Library& l = library();
    // The brake goes first, because the assignment below clears the pointer to the function that
    // frees it.
    releaseBrake();
    l = Library{};
}

// The library did not load: its reason, where Windows showed the system's text.
void tellLoadFailure(const std::string& reason) {
    logLine(reason, true);
    const DialogServices& dialogs = optionalServices().dialogs;
    if (g_ComStuff.bShowDialogs && dialogs.messageBox)
        dialogs.messageBox(g_ComStuff.hParentWnd, reason.c_str(), "GetLastError");
}

// Shared exit for each failed step of the open. It releases whatever was obtained so far, and the
// failure is noted whether the user got a box or the status text.
int failOpen() {
    releaseLibrary();
    const DialogServices& dialogs = optionalServices().dialogs;
    if (g_ComStuff.bShowDialogs && dialogs.messageBox) {
        dialogs.messageBox(g_ComStuff.hParentWnd, kTacxNotPluggedBox, kTacxErrorCaption);
    } else {
        SetComMsg(kTacxNotPluggedText);
    }
    noteConnectFailure(kTacxNotPluggedText);
    return -1;
}

// Lives for one run of the loop, so a new run waits for the start button again.
struct LoopState {
    float speed = 0;
    int cadence = 0, heartRate = 0, power = 0;
    bool started = false;
    bool buttonsArmed = true;
};

// Turns the button bits into one code. A press disarms sampling, so a held button repeats about
// once a second instead of on each pass; with fixed watts set, the bits are looked at even while
// disarmed.
void takeButtons(LoopState& s, uint16_t bits) {
    ComStuff& c = g_ComStuff;
    if (!s.buttonsArmed) {
        ++c.nButtonTimer;
        // The window is counted in passes: at 100 ms a pass, ten give 1000, which is not yet above
        // the limit, and the eleventh re-arms. The bits of that same pass are then sampled.
        if (uint64_t(c.dwElapsedMs) * c.nButtonTimer > kButtonWindowMs) {
            c.nButtonTimer = 0;
            s.buttonsArmed = true;
        }
    }
    const bool sampling = s.buttonsArmed;
    if (!sampling && c.nFixedWatts == 0) return;
    uint8_t code = 0;
    // Both bits together are a code of their own, so this test has to come before the single bits.
    if ((bits & 0x90) == 0x90) {
        code = 255;
        s.buttonsArmed = false;
    } else {
        // In this order, each later bit overriding: 0x80, 0x40, 0x20, then 0x10.
        if (bits & 0x80) {
            // Successive presses alternate between 2 and 1, starting with 2 when the toggle was
            // false.
            c.bButtonToggle = !c.bButtonToggle;
            code = c.bButtonToggle ? 2 : 1;
            s.buttonsArmed = false;
        }
        for (const auto& [bit, value] : {std::pair{0x40, 16}, {0x20, 8}, {0x10, 4}}) {
            if (bits & bit) {
                code = uint8_t(value);
                // Another button restarts the alternation, so the next 0x80 press gives 2.
                c.bButtonToggle = false;
                s.buttonsArmed = false;
            }
        }
    }
    // A sampling pass with nothing pressed says so; any other pass only a press.
    if (code == 0 && !sampling) return;
    HLDXSetButton(code, 0);
}

}  // namespace

// The sign of the grade picks which speed field is read. A raw speed of 300 becomes 18.63 mph, and
// a steering byte of 254 becomes -1.
FortiusData fortiusData(const uint8_t* record, float grade) {
    FortiusData d;
    const size_t speedAt = grade < 0 ? tacxusb::kSpeedBelowZeroGrade : tacxusb::kSpeedAtOrAboveZeroGrade;
    d.speedMph = float(le16(record + speedAt)) * 0.0621f;
    d.power = le16(record + tacxusb::kPower);
    d.buttons = le16(record + tacxusb::kButtons);
    d.cadence = record[tacxusb::kCadence];
    d.heartRate = record[tacxusb::kHeartRate];
    const int raw = record[tacxusb::kSteering];
    d.steeringRaw = raw > 100 ? raw - 255 : raw;
    return d;
}

// 25.5 N goes out as 255, 150 N is held at 1000 and -30 N at -200.
int16_t fortiusBrakeForce(float newtons) { return int16_t(clampedTrunc(newtons * 10.0f, -200, 1000)); }

int TacxFortiusOpen() {
    ComStuff& c = g_ComStuff;
    Library& l = library();
    c.nPollMs = kPollMs;
    c.bHasPower = c.bHasHR = c.bHasCadence = true;
    c.bButtonEvent = false;
    c.nNoDataTimeoutMs = wheelNoDataTimeoutMs(c.fWheelCirc);
    // A brake left from an earlier open is freed while the old function pointer is still there.
    releaseBrake();
    if (!l.lib.open(tacxusb::kLibrary, {"TacxUSB_FreeBrake", "TacxUSB_AllocBrake", "TacxUSB_GetBrakeInfo",
                                        "TacxUSB_GetBrakeData", "TacxUSB_GetDllVersion", "TacxUSB_SetBrakePower",
                                        "TacxUSB_SetBrakeForce", "TacxUSB_RestartBrake"})) {
        tellLoadFailure("Tacx brake library: " + l.lib.error());
        return failOpen();
    }
    l.allocBrake = l.lib.function<tacxusb::AllocBrakeFn>("TacxUSB_AllocBrake");
    l.getBrakeData = l.lib.function<tacxusb::GetBrakeDataFn>("TacxUSB_GetBrakeData");
    l.setBrakeForce = l.lib.function<tacxusb::SetBrakeForceFn>("TacxUSB_SetBrakeForce");
    l.freeBrake = l.lib.function<tacxusb::FreeBrakeFn>("TacxUSB_FreeBrake");

    const uint16_t brake = l.allocBrake(0, 0, 0);
    // The wait comes before the first record is read; answers from 100 up skip it and are refused
    // below.
    if (brake < 100) libraryClock().sleepMs(kBrakeSettleMs);
    uint8_t record[tacxusb::kRecordSize] = {};
    if (!isBrake(brake)) {
        logLine("no brake allocated (answer " + std::to_string(brake) + ")", true);
        return failOpen();
    }
    // Stored before the trial read, so that failOpen frees the brake if the read fails.
    l.brake = brake;
    if (l.getBrakeData(brake, record) != 0) {
        logLine("the brake's first data record could not be read", true);
        return failOpen();
    }
    return 0;
}

int TacxFortiusTest(int open) { return open ? HLDXOpenPort() : 0; }

bool TacxFortiusStart() {
    g_ComStuff.bRunning = true;
    return true;
}

// The force goes out from the loop, with each new record.
void TacxFortiusSetLoad() {}

void TacxFortiusClose() {
    g_ComStuff.bRunning = false;
    // Has to be read before the release, which clears the number; the wait is needed just when a
    // brake was really held.
    const bool hadBrake = isBrake(library().brake);
    releaseLibrary();
    if (hadBrake) libraryClock().sleepMs(kCloseSettleMs);
}

void TacxFortiusLoop() {
    ComStuff& c = g_ComStuff;
    Library& l = library();
    LoopState s;
    LineWatch watch(kUnit, "Tacx unit", kSilenceMs);
    bool zeroed = false;
    c.dwNow = c.dwLastPass = libraryClock().milliseconds();
    c.fDistance = 0;
    watch.begin(c.dwNow);
    while (c.bRunning) {
        // 1. and 2. Time, external steering and heart rate.
        int heartRate = s.heartRate;
        const int externalTurn = beginPass(heartRate);
        // Stores the previous pass's values with the new external turn, so steering gets through
        // even before the start press or when the record read fails.
        if (c.nExtSteeringDevice != 0 && c.bSteering)
            StoreStats(s.speed, s.cadence, s.heartRate, s.power, externalTurn, 0);

        // 3. The brake's record; a pass without one keeps the last values.
        uint8_t record[tacxusb::kRecordSize] = {};
        const bool read = isBrake(l.brake) && l.getBrakeData(l.brake, record) == 0;
        if (!read) {
            // The zeros are stored once per silence. The started flag stays set, so the ride
            // resumes without a new start press when records return.
            if (watch.quiet(c.dwNow) && !zeroed) {
                // A brake that no longer answers stands: no values are made up.
                StoreStats(0.0f, 0, 0, 0, 0, 0);
                s.speed = 0;
                s.cadence = s.heartRate = s.power = 0;
                zeroed = true;
            }
        } else {
            watch.heard(c.dwNow);
            zeroed = false;
            // Read once per record, so the choice of speed field and the force rest on the same
            // grade.
            const float grade = HLDXGetGradeValue(0);
            const FortiusData d = fortiusData(record, grade);
            if (!s.started) {
                // 4. Nothing is stored until the rider presses the start button.
                if (d.buttons & 0x10) {
                    HLDXSetButton(4, 0);
                    s.started = true;
                    c.bOKToStartCountdown = true;
                }
            } else {
                // 5. The rider's values.
                s.speed = d.speedMph;
                s.heartRate = d.heartRate;
                s.cadence = d.cadence;
                s.power = d.power;
                int turn = 0;
                // The trainer's own steering is used unless a joystick steers; with steering off
                // the turn stays 0.
                if (c.bSteering && !c.bJoystickSteering) {
                    g_nTurnRaw = d.steeringRaw;
                    turn = turnFromRawSteering(d.steeringRaw);
                } else if (c.bSteering) {
                    turn = externalTurn;
                }
                // 6. The brake's force, then the store.
                l.setBrakeForce(l.brake, fortiusBrakeForce(RoadLoadForce(s.speed, grade, kExtraMassLb)));
                StoreStats(s.speed, s.cadence, s.heartRate, s.power, turn, 0);
                // 7. Buttons.
                if (c.bCourseLoaded) takeButtons(s, d.buttons);
            }
        }
        // 8. The poll period.
        libraryClock().sleepMs(uint32_t(c.nPollMs));
    }
    c.bRunning = false;
    // Set last, when the loop has made its final call into the library.
    g_bLoopStopped = true;
}

const DeviceModule kTacxFortiusModule = [] {
    DeviceModule m;
    m.name = "TacxFortius";
    m.open = TacxFortiusOpen;
    m.test = TacxFortiusTest;
    m.start = [] { return int(TacxFortiusStart()); };
    m.loop = TacxFortiusLoop;
    m.setLoad = TacxFortiusSetLoad;
    m.close = TacxFortiusClose;
    return m;
}();

}  // namespace ergolink
