// The polling loops of the CSAFE machines: the CSAFE-2 bicycle and stepper
// (CSAFE2Loop), the CSAFE bicycle and the treadmills (CSAFELoop).

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/csafe/csafe_loop_frame.h"
#include "Ergolink/devices/csafe/csafe_module.h"

namespace ergolink {

using namespace csafe;

namespace {

constexpr int kStepper = 111;
constexpr int kBasicBike = 11;

bool isDataState(int state) { return state == kInUse || state == kManual; }

// States in which the machine is not moving the rider.
bool isStandingState(int state) {
    // Paused and Error are in neither this group nor isDataState, so callers that test both leave
    // the speed alone in those states.
    return state == kReady || state == kIdle || state == kHaveId || state == kFinished || state == kOffline;
}

int machineHeartRate(const Reply& reply, int current) {
    // An external heart rate device takes precedence: beginPass has already filled in its value.
    if (g_ComStuff.nExtHRDevice != 0) return current;
    const Field* field = reply.find(kGetHeartRate);
    if (!field || field->data.empty()) return current;
    // Readings above 240 count as no heart rate, so 255 gives 0 while 240 is kept.
    return field->data[0] > 240 ? 0 : field->data[0];
}

// A missing or too short field keeps the current value, so an incomplete answer does not make the
// display drop to 0.
int field16(const Reply& reply, uint8_t code, int current) {
    const Field* field = reply.find(code);
    if (!field) return current;
    return fieldValue16(*field).value_or(current);
}

int levelOf(const Reply& reply, int current) {
    const Field* field = reply.find(kGetProgram);
    // The level is the second data byte; a shorter field leaves the gear unchanged.
    return field && field->data.size() >= 2 ? field->data[1] : current;
}

// Code 8: cadence, heart rate and power from the machine; speed from the model.
void processBicycle(CsafeLoopFrame& loop, const Reply& reply) {
    loop.cadence = field16(reply, kGetCadence, loop.cadence);
    loop.heartRate = machineHeartRate(reply, loop.heartRate);
    loop.watts = field16(reply, kGetPower, loop.watts);
    loop.gear = levelOf(reply, loop.gear);
    if (loop.cadence != 0) {
        const float grade = HLDXGetGradeValue(0);
        // With gear buttons the speed follows cadence and gear, and the modelled power replaces
        // the machine's, with a floor of 25: 10 becomes 25. Without them the machine's power
        // drives the speed.
        if (g_ComStuff.bHasGearButtons) {
            loop.speed = SpeedFromCadence(loop.cadence, g_ComStuff.nGear);
            const int watts = WattsFromSpeed(loop.speed, grade, g_ComStuff.nWatts, g_ComStuff.dwElapsedMs, 20);
            loop.watts = watts < 25 ? 25 : watts;
        } else {
            loop.speed = MovantrisGetSpeedFromWatts(loop.watts, loop.speed, grade, 20);
        }
    } else {
        loop.speed = 0;
    }
    loop.store();
}

void processStepper(CsafeLoopFrame& loop, const Reply& reply) {
    // A paused stepper passes both tests untouched, so its previous values are stored again.
    if (isStandingState(reply.state())) loop.speed = 0;
    if (isDataState(reply.state())) {
        loop.cadence = field16(reply, kGetCadence, loop.cadence);
        // A cadence of 60 gives a speed of about 5.56.
        loop.speed = static_cast<float>(loop.cadence) * 0.0926f;
        loop.heartRate = machineHeartRate(reply, loop.heartRate);
        loop.gear = levelOf(reply, loop.gear);
    }
    loop.store();
}

void processBasicBicycle(CsafeLoopFrame& loop, const Reply& reply) {
    if (isStandingState(reply.state())) loop.speed = 0;
    // The speed answer is low byte, high byte, unit. Only with unit 0x52 is it taken as cadence,
    // and a cadence field in the same reply then overrides it, so this must come first.
    if (const Field* speed = reply.find(kGetSpeed); speed && speed->data.size() >= 3 && speed->data[2] == 0x52) {
        loop.cadence = fieldValue16(*speed).value_or(loop.cadence);
    }
    loop.cadence = field16(reply, kGetCadence, loop.cadence);
    loop.heartRate = machineHeartRate(reply, loop.heartRate);
    loop.watts = field16(reply, kGetPower, loop.watts);
    loop.gear = levelOf(reply, loop.gear);
    loop.speed =
        loop.cadence != 0 ? MovantrisGetSpeedFromWatts(loop.watts, loop.speed, HLDXGetGradeValue(0), 20) : 0.0f;
    loop.store();
}

// Treadmills: speed and heart rate; cadence and power stay 0.
void processTreadmill(CsafeLoopFrame& loop, const Reply& reply) {
    if (const Field* speed = reply.find(kGetSpeed); speed && speed->data.size() >= 3) {
        // An unknown unit gives nullopt and the last speed stays.
        if (const std::optional<float> mph = csafeSpeedMph(fieldValue16(*speed).value_or(0), speed->data[2])) {
            loop.speed = *mph;
        }
    }
    loop.heartRate = machineHeartRate(reply, loop.heartRate);
    loop.cadence = 0;
    loop.watts = 0;
    loop.store();
}

// The watchdog of a pass: misses after more than a second of silence; more
// than ten restart the machine. Returns true when it restarted.
bool watchdog(CsafeLoopFrame& loop, bool clearsButton, void (*restart)(CsafeLoopFrame&)) {
    if (g_ComStuff.dwNow - loop.lastReplyMs <= 1000) return false;
    // lastReplyMs does not move during silence, so after the first second every pass that gets
    // here counts a miss. Misses 1 to 10 ask for another poll, and the eleventh restarts the
    // machine.
    if (++loop.misses <= 10) {
        loop.request = true;
        if (clearsButton) HLDXSetButton(0, 0);
        return false;
    }
    // Only the count starts over, not lastReplyMs: if the silence goes on, the next restart needs
    // eleven more misses.
    loop.misses = 0;
    restart(loop);
    return true;
}

void restartStepper(CsafeLoopFrame& loop) {
    // Set before CSAFEStart, which reads it as a request to restart. While it stays above 0,
    // continueRestart calls the start again on later passes.
    g_nCsafeRestart = 1;
    CSAFEStart();
    loop.zero();
}

// The CSAFE bicycle restarts with its basic start, which completes at once.
void restartBasicBicycle(CsafeLoopFrame& /*loop*/) {
    g_nCsafeRestart = 1;
    CSAFEStartBasic();
    // Cleared here because runCsafeLoop never calls continueRestart for this bicycle.
    g_nCsafeRestart = 0;
}

// A restart still under way is tried again on every pass that does not poll.
// Returns true when the pass is taken by it.
bool continueRestart(CsafeLoopFrame& loop, bool resetNoDialogState, bool reportsBack) {
    if (g_nCsafeRestart <= 0) return false;
    if (resetNoDialogState) g_nNoDialogState = kNoDialogIdle;
    CSAFEStart();
    // Polling resumes only once the start has brought the flag back to 0; until then the pass is
    // used up without a read.
    if (g_nCsafeRestart == 0) {
        if (reportsBack) HLDXSetButton(4, 0);
        loop.request = true;
    }
    return true;
}

void runCsafe2Loop(int code) {
    CsafeLoopFrame loop;
    const bool stepper = code == kStepper;
    while (g_ComStuff.bRunning) {
        loop.beginPass();
        // Polling and reading take separate passes: the poll pass sleeps and ends here, which
        // gives the machine time to answer before the next pass reads.
        if (loop.pollIfRequested()) continue;
        if (continueRestart(loop, !stepper, !stepper)) {
            loop.sleep();
            continue;
        }
        bool sleep = true;
        if (std::optional<Reply> reply = loop.readReply()) {
            // Must come before the watchdog call below, which would otherwise still measure the
            // silence before this reply.
            loop.replied();
            if (stepper) {
                processStepper(loop, *reply);
            } else if (isDataState(reply->state())) {
                processBicycle(loop, *reply);
            } else {
                if (isStandingState(reply->state())) loop.speed = 0;
                // The bicycle is restarted in any state but InUse and Manual, Paused included.
                restartCsafeMachine(loop);
                // Skips the watchdog and the sleep, so a completed restart is followed by its poll
                // at once.
                sleep = false;
            }
        }
        if (sleep) {
            watchdog(loop, !stepper, stepper ? &restartStepper : &restartCsafeMachine);
            loop.sleep();
        }
    }
    loop.end();
}

void runCsafeLoop(int code) {
    CsafeLoopFrame loop;
    const bool basicBike = code == kBasicBike;
    while (g_ComStuff.bRunning) {
        loop.beginPass();
        // The treadmills' grade goes out just before their poll.
        if (loop.request && !basicBike) HLDXSetLoad();
        // The load call above must stay ahead of this, which clears request and ends the pass.
        if (loop.pollIfRequested()) continue;
        if (!basicBike && continueRestart(loop, true, false)) {
            loop.sleep();
            continue;
        }
        bool sleep = true;
        if (std::optional<Reply> reply = loop.readReply()) {
            loop.replied();
            if (basicBike) {
                processBasicBicycle(loop, *reply);
            } else if (reply->fields.empty()) {
                // A bare status: a paused belt stops the rider.
                if (reply->state() == kPaused) loop.zero();
            } else if (isDataState(reply->state())) {
                processTreadmill(loop, *reply);
            } else {
                loop.speed = 0;
                // Reached only by replies that carry fields; a bare status never restarts a
                // treadmill, whatever its state.
                restartCsafeMachine(loop);
                sleep = false;
            }
        }
        if (sleep) {
            watchdog(loop, !basicBike, basicBike ? &restartBasicBicycle : &restartCsafeMachine);
            loop.sleep();
        }
    }
    // Reached once bRunning is cleared; this is what signals that the loop has stopped.
    loop.end();
}

}  // namespace

// Button 2 and the zeros go out before the start, so the rider already stands still while it runs.
// If CSAFEStart does not finish in this call, the flag stays set and continueRestart carries on in
// later passes; button 4 and the new poll request then wait for it.
void restartCsafeMachine(CsafeLoopFrame& loop) {
    loop.gear = 1;
    HLDXSetButton(2, 0);
    loop.zero();
    g_nCsafeRestart = 1;
    g_nNoDialogState = kNoDialogIdle;
    CSAFEStart();
    if (g_nCsafeRestart == 0) {
        HLDXSetButton(4, 0);
        loop.request = true;
    }
}

std::optional<float> csafeSpeedMph(int value, uint8_t unit) {
    const float v = static_cast<float>(value);
    // The low digit of the unit is the number of decimals, and the 0x30 group is converted from
    // km/h. A value of 120 with unit 0x31 is 12.0 km/h, or about 7.45 mph.
    switch (unit) {
        case 0x10: return v;
        case 0x11: return v * 0.1f;
        case 0x12: return v * 0.01f;
        case 0x30: return v * 0.621f;
        case 0x31: return v * 0.0621f;
        case 0x32: return v * 0.00621f;
        default: return std::nullopt;
    }
}

// The device type is read once here, so a change during the run does not affect the loop.
void CSAFE2Loop() { runCsafe2Loop(g_ComStuff.nDeviceType); }

void CSAFELoop() { runCsafeLoop(g_ComStuff.nDeviceType); }

}  // namespace ergolink
