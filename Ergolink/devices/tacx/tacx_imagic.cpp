/*
 * Talks to a handlebar controller through the driver interface and serves two roles: a trainer
 * module with its own polling loop, and a steering source beside another machine. In the loop a
 * report yields speed, cadence, heart rate, power, steering and keys, while a ride model turns the
 * last speed and the grade into a brake value that is written when it changes. The machine type
 * decides which global handle is used, and brake, model speed and key state are kept in file-level
 * variables. Start sets the running flag the loop tests; when the loop ends it sends brake value 0
 * before it reports itself stopped.
 */
#include "Ergolink/devices/tacx/tacx_imagic.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/external_inputs.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/module_port.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/tacx/tacx_brake.h"
#include "Ergolink/devices/tacx/tacx_driver.h"

#include <cstdio>

namespace ergolink {

namespace {

constexpr const char* kTacxUnit = "TacxIMagic";
constexpr uint32_t kModelPeriodMs = 100;
constexpr uint32_t kKeyWindowMs = 1000;
constexpr int kLowestModelSpeed = 21;  // tenths of km/h
constexpr int kModelIterations = 1000;

int g_brake = 0;
// Set by the model and cleared by startedPass when it sends the value.
bool g_brakeChanged = false;
// The start command has gone out (cleared by the stop).
bool g_commandStarted = false;
// The speed the model lets the rider hold, tenths of km/h.
int g_speedState = 0;
float g_modelWatts = 0;
// Whether the previous key sampling took a key.
bool g_keyTaken = false;

bool isTacxMachine(int code) { return code == kTacxIMagicTrainer || code == kTacxIMagicSensorSet; }

// The trainer's own codes keep the driver in hPort; the handlebar beside
// another machine keeps it in hExtSteering.
Handle& driverHandle() { return isTacxMachine(g_ComStuff.nDeviceType) ? g_ComStuff.hPort : g_ComStuff.hExtSteering; }

// A failing driver call. The polling thread never opens a window: it sets the
// status text and logs, once for a run of failures; the host's thread shows
// the message box when dialogs are on.
class DriverTrouble {
public:
    void failed(const char* step, uint32_t error, bool onHostThread) {
        // A run of failures ends with a good report read or a new open. A successful command write
        // does not end it.
        if (failing_ && !onHostThread) return;
        failing_ = true;
        char text[160];
        std::snprintf(text, sizeof text, "%s %s of the Tacx unit failed (Windows error %u)", kTacxWindowsErrorCaption,
                      step, static_cast<unsigned>(error));
        DebugLog(text, kTacxUnit, __LINE__, true, static_cast<long>(error));
        const DialogServices& dialogs = optionalServices().dialogs;
        if (onHostThread && g_ComStuff.bShowDialogs && dialogs.messageBox) {
            dialogs.messageBox(g_ComStuff.hParentWnd, text, kTacxWindowsErrorCaption);
        } else {
            SetComMsg(text);
        }
    }
    void succeeded() {
        if (!failing_) return;
        failing_ = false;
        ERGOLINK_LOG(kTacxUnit, "the Tacx unit answers again");
    }
    void reset() { failing_ = false; }

private:
    bool failing_ = false;
};

DriverTrouble g_trouble;

// Does nothing when the handle is already open, so the loop can call it on each pass and thereby
// retry a failed open.
bool openDriver(uint32_t& error) {
    Handle& handle = driverHandle();
    error = 0;
    if (handle != kInvalidHandle) return true;
    handle = tacxDriver().open(error);
    return handle != kInvalidHandle;
}

void closeDriver(Handle& handle) {
    if (handle == kInvalidHandle) return;
    tacxDriver().close(handle);
    // Marks the handle closed, so a repeated close does nothing and openDriver opens again.
    handle = kInvalidHandle;
}

void recover(Handle handle) {
    const uint8_t input[2] = {0, 1};
    uint32_t error = 0;
    // The outcome is dropped: the read failure has already been reported, and the next pass reads
    // again.
    tacxDriver().control(handle, kTacxRecover, input, sizeof input, nullptr, 0, error);
}

// One report; a failed read is reported and followed by the recovery request.
bool readReport(Handle handle, uint8_t (&report)[kTacxReportSize]) {
    const int32_t request = 1;
    uint32_t error = 0;
    if (tacxDriver().control(handle, kTacxReadReport, &request, sizeof request, report, sizeof report, error)) {
        g_trouble.succeeded();
        return true;
    }
    g_trouble.failed("the report read", error, false);
    recover(handle);
    return false;
}

int rawSpeed(const uint8_t (&report)[kTacxReportSize]) { return report[1] | (report[2] << 8); }

// Integer arithmetic that rounds down: 300 gives 246, that is 24.6 km/h, and a raw value of 1
// gives 0.
int speedTenths(int raw) { return raw * 820 / 1000; }

// Steering from the report's byte 12 (127 straight); the first reading of a
// start is taken as straight.
int reportSteering(const uint8_t (&report)[kTacxReportSize]) {
    const int raw = report[12];
    g_nTurnRaw = raw;
    int t = raw - 127;
    // 999 marks an offset not yet taken. A first byte of 130 is 3 off centre, so the offset
    // becomes -3 and this reading 0; a later 140 then enters the dead zone step as 10.
    if (g_ComStuff.nSteerOffset == 999) g_ComStuff.nSteerOffset = -t;
    t = applyDeadZone(t + g_ComStuff.nSteerOffset, g_ComStuff.nDeadZone);
    const int turn = clampedTrunc(static_cast<float>(t) * g_ComStuff.fTurnMultiplier, -128, 128);
    return g_ComStuff.bReverseSteering ? -turn : turn;
}

void setButton(uint8_t code) {
    // The button code is written under the statistics lock.
    std::lock_guard<std::mutex> guard(g_csStats);
    g_ComStuff.byButton = code;
}

// Code 0 is stored too, which clears the previous key once it is released.
void takeKeys(uint8_t keys) {
    const uint8_t code = tacxKeyCode(keys);
    setButton(code);
    g_keyTaken = code != 0;
}

// Keys while a course is loaded: taken at once after a pass that took none,
// then once a second while one is held.
void sampleKeys(uint8_t keys) {
    if (!g_ComStuff.bCourseLoaded) return;
    // With fixed watts set, the keys are taken on each pass and the one-second window is skipped.
    bool sample = !g_keyTaken || g_ComStuff.nFixedWatts != 0;
    if (!sample) {
        ++g_ComStuff.nButtonTimer;
        // At 10 ms a pass, a held key is taken again on pass 101, the first whose product exceeds
        // 1000.
        if (static_cast<uint64_t>(g_ComStuff.nButtonTimer) * g_ComStuff.dwElapsedMs > kKeyWindowMs) {
            g_ComStuff.nButtonTimer = 0;
            sample = true;
        }
    }
    if (sample) takeKeys(keys);
}

// The model of the ride at the measured speed: the watts the course asks for,
// within what the brake can absorb; a rider who cannot be held at this speed
// is shown the speed the brake allows. Then the brake value of those watts.
void TacxLoadFromGrade(int raw) {
    const int s = speedTenths(raw);
    // A standing wheel leaves the brake value as it was.
    if (s == 0) {
        g_speedState = 0;
        return;
    }
    g_speedState = s;
    // Raw units to mph: 300 gives 15.3.
    float v = static_cast<float>(raw) * 0.051f;
    const float lo = static_cast<float>(tacxLeastPower(s));
    // Both limits, like the brake search at the end, belong to the measured speed and are not
    // recomputed while the model speed is lowered.
    const float hi = static_cast<float>(tacxMostPower(s));
    const float grade = HLDXGetGradeValue(0);
    float w = 0;
    for (int iteration = 0;; ++iteration) {
        w = static_cast<float>(WattsFromSpeed(v, grade, g_ComStuff.nWatts, g_ComStuff.dwElapsedMs, 20));
        if (w < lo) w = lo;
        // Up to 2 W above the brake's most is accepted. Beyond that the model speed drops by 0.1
        // km/h and the watts are worked out again.
        if (w - hi <= 2.0f) break;
        --g_speedState;
        // Goes back through whole raw units, as a measured speed would: 245 becomes 298, or about
        // 15.2 mph.
        v = static_cast<float>(g_speedState * 1000 / 820) * 0.051f;
        // Ends the search when the speed falls below 2.1 km/h or after 1000 rounds; the watts are
        // then those of the last speed tried, one step higher.
        if (g_speedState < kLowestModelSpeed || iteration + 1 >= kModelIterations) break;
    }
    g_modelWatts = w;
    const int brake = tacxBrakeForPower(s, w);
    // An unchanged value raises no flag, so the driver is spared a command.
    if (brake != g_brake) {
        g_brake = brake;
        g_brakeChanged = true;
    }
}

float reportedSpeed(int raw) {
    if (g_ComStuff.nDeviceType == kTacxIMagicTrainer) {
        // The trainer shows the model's speed, not the measured one. 246 becomes raw 300, then 152
        // tenths of a mile per hour, shown as 15.2. The product needs 64 bits: from raw 2619 up it
        // would overflow 32.
        const int64_t rawOfModel = static_cast<int64_t>(g_speedState) * 1000 / 820;
        return static_cast<float>(rawOfModel * 820000 / 1609344) * 0.1f;
    }
    return raw > 0 ? static_cast<float>(raw) * g_ComStuff.fWheelCirc * 0.0004387f : 0.0f;
}

void TacxStop() {
    g_ComStuff.bRunning = false;
    // Makes the next start command carry the first-start flag again.
    g_commandStarted = false;
    TacxWriteCommand(1, 0);
}

// A pass once the rider has pressed start.
void startedPass(Handle handle, int& lastRaw, uint32_t& lastModelMs, int turn, int heartRate) {
    const bool trainer = g_ComStuff.nDeviceType == kTacxIMagicTrainer;
    // The model works on the raw speed of an earlier report, since this pass's read comes later.
    // On the first started pass that speed is still 0.
    if (trainer && g_ComStuff.dwNow - lastModelMs > kModelPeriodMs) {
        TacxLoadFromGrade(lastRaw);
        lastModelMs = g_ComStuff.dwNow;
    }
    uint8_t report[kTacxReportSize] = {};
    // Without a report nothing is stored, and lastRaw keeps its value for the next model run.
    if (!readReport(handle, report)) return;
    const int raw = rawSpeed(report);
    lastRaw = raw;
    const float speed = reportedSpeed(raw);
    const int cadence = report[3];
    if (g_ComStuff.nExtHRDevice == 0) heartRate = report[4];
    // Power comes from the measured speed and the brake value echoed in the report, not from the
    // model's watts; the sensor set stores 0.
    const int power = trainer ? tacxBrakePower(speedTenths(raw), report[9]) : 0;
    // With joystick steering neither branch applies and the turn passed in is kept.
    if (g_ComStuff.bSteering && !g_ComStuff.bJoystickSteering) {
        turn = reportSteering(report);
    } else if (!g_ComStuff.bSteering) {
        turn = 0;
    }
    StoreStats(speed, cadence, heartRate, power, turn, 0);
    if (trainer && g_brakeChanged) {
        g_brakeChanged = false;
        TacxWriteCommand(1, static_cast<uint8_t>(g_brake));
    }
    sampleKeys(report[0]);
}

}  // namespace

// A pressed key is a 0 bit: 0xF0 means nothing pressed and gives 0, 0xB0 gives 16. With several
// keys down the last match in the table wins, and a match there also resets the toggle, so the
// next 0x80 key gives 2.
uint8_t tacxKeyCode(uint8_t keys) {
    if ((keys & 0x90) == 0) return 255;
    uint8_t code = 0;
    if (!(keys & 0x80)) {
        g_ComStuff.bButtonToggle = !g_ComStuff.bButtonToggle;
        code = g_ComStuff.bButtonToggle ? 2 : 1;
    }
    const struct { uint8_t bit, code; } kKeys[] = {{0x40, 16}, {0x20, 8}, {0x10, 4}};
    for (const auto& key : kKeys) {
        if (!(keys & key.bit)) {
            code = key.code;
            g_ComStuff.bButtonToggle = false;
        }
    }
    return code;
}

int tacxBrakeValue() { return g_brake; }

bool TacxWriteCommand(int length, uint8_t value, uint8_t flag) {
    const Handle handle = driverHandle();
    if (handle == kInvalidHandle) return false;
    uint8_t command[6] = {value, flag, 0, 0, 0, 0};
    const int32_t request = 2;
    uint32_t error = 0;
    // Lengths other than 6 send the value byte alone, so the flag goes out just with the start
    // command.
    const size_t size = length == 6 ? 6 : 1;
    if (tacxDriver().control(handle, kTacxWriteCommand, &request, sizeof request, command, size, error)) return true;
    g_trouble.failed("a command write", error, false);
    return false;
}

int TacxIMagicOpen() {
    LogDeviceInUse(kTacxUnit);
    g_ComStuff.nPollMs = 10;
    g_ComStuff.bHasHR = true;
    g_ComStuff.bHasCadence = true;
    g_ComStuff.bHasPower = true;
    g_ComStuff.bButtonEvent = false;
    // A wheel value of 2096 gives 4820 ms.
    g_ComStuff.nNoDataTimeoutMs = clampedTrunc(g_ComStuff.fWheelCirc * 2.3f, 0, 1000000);
    g_brake = 0;
    g_brakeChanged = false;
    g_trouble.reset();
    uint32_t error = 0;
    if (openDriver(error)) return 0;
    // With a console course selected, a missing unit raises no message here; the caller still gets
    // the error code.
    if (error == 2 && g_ComStuff.nConsoleCourseSelect == 0) {
        DebugLog(kTacxNotPluggedText, kTacxUnit, __LINE__, true, static_cast<long>(error));
        const DialogServices& dialogs = optionalServices().dialogs;
        if (g_ComStuff.bShowDialogs && dialogs.messageBox) {
            dialogs.messageBox(g_ComStuff.hParentWnd, kTacxNotPluggedBox, kTacxErrorCaption);
        } else {
            SetComMsg(kTacxNotPluggedText);
        }
    } else if (error != 2) {
        g_trouble.failed("the open", error, true);
    }
    return static_cast<int>(error);
}

int TacxIMagicTest(int open) {
    clearCaptureBuffers();
    // Beside another machine the handlebar alone is opened, whatever `open` says.
    if (g_ComStuff.nExtSteeringDevice == 2 && !isTacxMachine(g_ComStuff.nDeviceType)) {
        uint32_t error = 0;
        return openDriver(error) ? 0 : -1;
    }
    if (open) return HLDXOpenPort() == 0 ? 0 : -1;
    return 0;
}

int TacxIMagicStart() {
    g_ComStuff.bRunning = true;
    // The flag adds 1 for the first start since a stop and 4 when the private byte is set, so it
    // is 0, 1, 4 or 5. A failed write does not change the returned 1.
    const uint8_t flag = static_cast<uint8_t>((g_commandStarted ? 0 : 1) + (g_ComStuff.pm3Private[0] ? 4 : 0));
    g_commandStarted = true;
    TacxWriteCommand(6, 0, flag);
    return 1;
}

void TacxIMagicLoop() {
    mv2::Clock& clock = libraryClock();
    g_speedState = 0;
    g_modelWatts = 0;
    g_keyTaken = false;
    g_ComStuff.dwNow = g_ComStuff.dwLastPass = clock.milliseconds();
    bool riderStarted = false;
    int lastRaw = 0;
    uint32_t lastModelMs = 0;
    int heartRate = 0;

    while (g_ComStuff.bRunning) {
        const int turn = beginPass(heartRate);
        // Passes on the external turn alone, with -1 in the other fields, before the driver is
        // tried.
        if (g_ComStuff.nExtSteeringDevice != 0 && g_ComStuff.bSteering) StoreStats(-1, -1, -1, -1, turn, -1);
        uint32_t error = 0;
        if (!openDriver(error)) {
            clock.sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
            continue;
        }
        const Handle handle = driverHandle();
        if (!riderStarted) {
            // Until the start key is pressed, a report is read for that key alone; its speed and
            // other values are dropped.
            uint8_t report[kTacxReportSize] = {};
            // The rider starts the ride with the select key (bit 4, active low).
            if (readReport(handle, report) && !(report[0] & 0x10)) {
                setButton(4);
                riderStarted = true;
                g_ComStuff.bOKToStartCountdown = true;
            }
        } else {
            startedPass(handle, lastRaw, lastModelMs, turn, heartRate);
        }
        clock.sleepMs(static_cast<uint32_t>(g_ComStuff.nPollMs));
    }
    // The stop writes through the still open handle, so it comes before the flag that announces
    // the end of the loop.
    TacxStop();
    g_bLoopStopped = true;
}

void TacxIMagicSetLoad() {
    const int brake = tacxBrakeForGrade(HLDXGetGradeValue(0));
    if (brake == g_brake) return;
    // Shares the value with the ride model, and writes it directly instead of raising the changed
    // flag.
    g_brake = brake;
    TacxWriteCommand(1, static_cast<uint8_t>(brake));
}

void TacxIMagicClose() { closeDriver(g_ComStuff.hPort); }

// One handlebar reading per call for another machine's steering. It gives 0 when nothing runs, the
// driver cannot be opened or the read fails.
int TacxReadSteering() {
    if (!g_ComStuff.bRunning) return 0;
    uint32_t error = 0;
    if (!openDriver(error)) return 0;
    uint8_t report[kTacxReportSize] = {};
    if (!readReport(driverHandle(), report)) return 0;
    const int turn = reportSteering(report);
    if (g_ComStuff.bCourseLoaded) {
        ++g_ComStuff.nButtonTimer;
        // Unlike sampleKeys, the first press also waits for the window here: at 100 ms a pass the
        // keys are taken on every eleventh call.
        if (static_cast<uint64_t>(g_ComStuff.nButtonTimer) * g_ComStuff.dwElapsedMs > kKeyWindowMs ||
            g_ComStuff.nFixedWatts != 0) {
            g_ComStuff.nButtonTimer = 0;
            takeKeys(report[0]);
        }
    }
    return turn;
}

void TacxCloseHandlebar() { closeDriver(g_ComStuff.hExtSteering); }

const DeviceModule kTacxIMagicModule = [] {
    DeviceModule module;
    module.name = "Tacx i-Magic";
    module.open = &TacxIMagicOpen;
    module.test = &TacxIMagicTest;
    module.start = &TacxIMagicStart;
    module.loop = &TacxIMagicLoop;
    module.setLoad = &TacxIMagicSetLoad;
    module.close = &TacxIMagicClose;
    return module;
}();

}  // namespace ergolink
