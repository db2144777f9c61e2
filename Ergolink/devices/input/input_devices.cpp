/*
 * Makes live stats for three inputs that open no port; one pass function per input does one step
 * of the generic loop. GenericLoop carries the ramped values from pass to pass, and StoreStats
 * publishes them. The keyboard pass starts from the speed in g_ComStuff, while the other two ramp
 * loop.speed from the joystick's y axis and store nothing when the joystick read failed.
 */
#include "Ergolink/devices/input/input_devices.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/safe_convert.h"
#include "Ergolink/core/stats_store.h"

#include <algorithm>

namespace ergolink {

namespace {

constexpr int kRestingHeartRate = 75;
constexpr uint32_t kHeartRateStepMs = 500;
constexpr float kThrottleStep = 0.2f;

InlineMachine makeInputMachine(const char* name, void (*pass)(GenericLoop&)) {
    InlineMachine machine;
    machine.name = name;
    machine.pass = pass;
    machine.usesPort = false;
    return machine;
}

float currentSpeed() {
    std::lock_guard<std::mutex> guard(g_csStats);
    return g_ComStuff.fSpeed;
}

// One beat toward the target every half second, never below the resting rate.
void walkHeartRate(GenericLoop& loop, int target) {
    // Time is counted as passes times dwElapsedMs, in 64 bits so the product can't wrap. With 100
    // ms passes the fifth gives 500 and still returns; the sixth moves the rate.
    ++loop.heartRatePasses;
    if (static_cast<uint64_t>(loop.heartRatePasses) * g_ComStuff.dwElapsedMs <= kHeartRateStepMs) return;
    loop.heartRatePasses = 0;
    if (loop.heartRate < target) {
        ++loop.heartRate;
    } else if (loop.heartRate > target) {
        --loop.heartRate;
    }
    // A target can lie below 75, as on a steep descent, and a rate that starts at 0 is lifted to
    // 75 on its first step.
    loop.heartRate = std::max(loop.heartRate, kRestingHeartRate);
}

// The joystick's speed toward its throttle target; pulling back brakes.
float throttle(float speed, float target) {
    // A target from 0 down to -20 pulled back changes nothing, so the rider coasts; -25 takes off
    // 0.3 a pass, -45 takes off 1.0, and below -50 the speed drops to 0 at once.
    if (target >= 0) {
        if (speed < target) {
            speed += kThrottleStep;
        } else if (speed > target) {
            speed -= kThrottleStep;
        }
    } else if (target < -50) {
        speed = 0;
    } else if (target < -40) {
        speed -= 1.0f;
    } else if (target < -30) {
        speed -= 0.6f;
    } else if (target < -20) {
        speed -= 0.3f;
    }
    return std::max(speed, 0.0f);
}

}  // namespace

const InlineMachine kKeyboardMachine = makeInputMachine("keyboard", &KeyboardPass);
const InlineMachine kJoystickMachine = makeInputMachine("joystick", &JoystickPass);
const InlineMachine kGameBikeMachine = makeInputMachine("GameBike", &GameBikePass);

int keyboardCadence(float speed, int sport) {
    if (sport == 0) {
        if (speed < 5) return 60;
        if (speed > 25) return 100;
        // The line meets both limits: 5 gives 60, 15 gives 80 and 25 gives 100.
        return static_cast<int>(60 + (speed - 5) * 2);
    }
    if (speed < 1) return 30;
    if (speed > 20) return 50;
    return static_cast<int>(30 + speed);
}

int keyboardHeartRateTarget(float speed, float grade) {
    if (!(speed > 0)) return kRestingHeartRate;
    const int base = clampedTrunc(speed * 3 + 85, 0, 1000);
    const int climb = clampedTrunc(grade, -100, 100);
    // Uphill counts double: at speed 20 the base is 145, so grade 3 gives 175 and grade -3 gives
    // 130. The grade is truncated first, so 0.9 adds nothing.
    return grade > 0 ? climb * 10 + base : climb * 5 + base;
}

void KeyboardPass(GenericLoop& loop) {
    const float speed = currentSpeed();
    const float grade = HLDXGetGradeValue(0);
    const int cadence = keyboardCadence(speed, g_ComStuff.nSport);
    if (g_ComStuff.nExtHRDevice == 0) walkHeartRate(loop, keyboardHeartRateTarget(speed, grade));
    int previousWatts;
    {
        std::lock_guard<std::mutex> guard(g_csStats);
        previousWatts = g_ComStuff.nWatts;
    }
    const int watts = WattsFromSpeed(speed, grade, previousWatts, g_ComStuff.dwElapsedMs, 20);
    // The speed is the host's own (-1 keeps it): writing back what this pass read would undo
    // a speed the host set meanwhile.
    StoreStats(-1.0f, cadence, loop.heartRate, watts, loop.turn, loop.gear);
}

void JoystickPass(GenericLoop& loop) {
    if (!loop.joystickReadOk) return;
    // A y of 32768 is neutral, 0 gives about 50, and 65535 gives -50.03, just past the -50 at
    // which throttle() stops outright.
    const float target = (32768.0f - static_cast<float>(g_ComStuff.joyInfo.y)) / 655.0f;
    loop.speed = throttle(loop.speed, target);
    StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn, loop.gear);
}

void GameBikePass(GenericLoop& loop) {
    if (!loop.joystickReadOk) return;
    const uint32_t y = g_ComStuff.joyInfo.y;
    if (!g_ComStuff.bCourseLoaded) {
        // At rest until the ride begins: this is the pedals' zero.
        loop.restY = y;
        loop.restTurn = loop.turn;
        return;
    }
    // Both values become float before the subtraction, since unsigned ones would wrap when y
    // exceeds restY. A restY of 32768 and a y of 20661 give a target of about 10.
    float target = (static_cast<float>(loop.restY) - static_cast<float>(y)) * 0.000826f;
    if (target < 1) target = 0;
    if (target > loop.speed) {
        loop.speed += kThrottleStep;
    } else if (target <= 1) {
        // Pedals back at rest end the ride at once, without the ramp.
        loop.speed = 0;
    } else {
        loop.speed -= kThrottleStep;
    }
    StoreStats(loop.speed, loop.cadence, loop.heartRate, loop.watts, loop.turn - loop.restTurn, loop.gear);
}

}  // namespace ergolink
