/*
 * Turns the readings of external steering and heart-rate devices into the values of one polling
 * pass. The device numbers in g_ComStuff choose the source, and a service without a reader gives
 * 0. The two joystick paths scale the X axis differently but share finishSteering, and both read
 * into g_ComStuff.joyInfo.
 */
#include "Ergolink/core/external_inputs.h"

#include "Ergolink/core/joystick.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/optional_services.h"

#include <algorithm>

namespace ergolink {

namespace {

constexpr int kSteerLimit = 128;
constexpr uint32_t kButtonWindowMs = 1000;

int clampSteering(int value) { return std::clamp(value, -kSteerLimit, kSteerLimit); }

// The clamp comes before the dead zone, so a dead zone also lowers the largest result: with 10, a
// raw 200 becomes 128 and then 119. Reversal is last and stays in range because the limits are
// symmetric.
int finishSteering(int raw) {
    int value = applyDeadZone(clampSteering(raw), g_ComStuff.nDeadZone);
    return g_ComStuff.bReverseSteering ? -value : value;
}

// Button sampling of the external joystick, paced by one-second windows.
void sampleJoystickButtons() {
    if (!g_ComStuff.bCourseLoaded) return;
    bool samplingPass = false;
    ++g_ComStuff.nButtonTimer;
    // Time is estimated as passes counted times the length of the current pass. At 50 ms a pass,
    // 20 passes give 1000, which is not yet over the limit, so the 21st samples.
    if (static_cast<uint64_t>(g_ComStuff.nButtonTimer) * g_ComStuff.dwElapsedMs > kButtonWindowMs) {
        g_ComStuff.nButtonTimer = 0;
        samplingPass = true;
    }
    // Between windows a press is stored only while nFixedWatts is set.
    if (!samplingPass && g_ComStuff.nFixedWatts == 0) return;
    const uint8_t code = joystickButtonCode(g_ComStuff.joyInfo.buttons);
    // No button is stored only on a sampling pass, so a press stays in byButton until then.
    if (code == 0 && !samplingPass) return;
    std::lock_guard<std::mutex> guard(g_csStats);
    g_ComStuff.byButton = code;
}

int readJoystickSteering() {
    if (!joystick().read(g_ComStuff.nJoystickId, g_ComStuff.joyInfo)) return 0;
    // The gain is cut to whole tenths. A multiplier of 1.0 gives 10, so x = 0 yields -128 and x =
    // 65535 yields 127.
    const int gain = static_cast<int>(g_ComStuff.fTurnMultiplier * 10.0f);
    const int x = gain * (static_cast<int>(g_ComStuff.joyInfo.x) - 32768) / 2560;
    const int result = finishSteering(x);
    sampleJoystickButtons();
    return result;
}

}  // namespace

int applyDeadZone(int value, int deadZone) {
    // Without a dead zone the rule would shift every value by one and the
    // wheel would drift off centre.
    if (deadZone <= 0) return value;
    if (-deadZone < value && value < deadZone) return 0;
    // Values inside the zone are gone by now, so this branch sees only values of deadZone or more.
    if (value > -deadZone) return value - deadZone + 1;
    return value + deadZone - 1;
}

// Later tests overwrite earlier ones, so the highest button wins: bits 5 (buttons 1 and 3) give 8.
// Buttons 1 and 2 together give 255 whatever else is held.
uint8_t joystickButtonCode(uint32_t buttons) {
    if ((buttons & 3u) == 3u) return 255;
    uint8_t code = 0;
    if (buttons & 1u) code = 4;
    if (buttons & 2u) code = 1;
    if (buttons & 4u) code = 8;
    if (buttons & 8u) code = 16;
    return code;
}

int ReadExternalSteering() {
    if (!g_ComStuff.bSteering) return 0;
    const OptionalServices& services = optionalServices();
    switch (g_ComStuff.nExtSteeringDevice) {
        case 1: return readJoystickSteering();
        case 2: return services.tacxHandlebar.readSteering ? services.tacxHandlebar.readSteering() : 0;
        case 3: return services.hidSteering.readSteering ? services.hidSteering.readSteering(0) : 0;
        default: return 0;
    }
}

int ReadExternalHR() {
    const OptionalServices& services = optionalServices();
    switch (g_ComStuff.nExtHRDevice) {
        case 1: return services.heartRate.update ? services.heartRate.update(-1) : 0;
        case 2: return services.ant.lastHeartRate ? services.ant.lastHeartRate() : 0;
        default: return 0;
    }
}

// readOk is reported even with joystick steering off, so a pass body can still tell whether
// joyInfo is fresh.
LoopJoystickReading readLoopJoystick() {
    LoopJoystickReading pass;
    pass.readOk = joystick().read(g_ComStuff.nJoystickId, g_ComStuff.joyInfo);
    if (!pass.readOk || !g_ComStuff.bJoystickSteering) {
        pass.turn = 0;
        return pass;
    }
    // Rounded toward zero, as integer division does.
    pass.turn = finishSteering((static_cast<int>(g_ComStuff.joyInfo.x) - 32768) / 256);
    return pass;
}

}  // namespace ergolink
