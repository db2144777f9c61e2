/*
 * Polls a CSAFE machine, turns its replies into speed, cadence, heart rate and watts, and sends
 * resistance back. SportsArtLoop owns the loop frame and state; readData fills them from a reply,
 * and for a turning bike modelBikePower replaces the reported watts with modelled ones. Resistance
 * goes out either as watts through sendPower, while bButtonEvent is set, or as a level through
 * SportsArtSetLoad. That function takes no arguments, so the load watts, the cadence and the last
 * load reach it through the three globals.
 */
#include "Ergolink/devices/sportsart/sportsart.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/devices/csafe/csafe_loop_frame.h"
#include "Ergolink/devices/csafe/csafe_module.h"

#include <algorithm>

namespace ergolink {

using namespace csafe;

// No modelled load is below 0, so -1 can never match one and the first load counts as new.
int g_nSportsArtLastLoad = -1;
int g_nSportsArtLoadWatts = 0;
int g_nSportsArtLoadCadence = 0;

namespace {

constexpr int kBike = 50;
constexpr int kElliptical = 122;
constexpr int kRower = 309;
constexpr uint8_t kSetPower = 0x34;

// Watts by cadence band (15-24, 25-34, ..., 115 and above) and level 1..20.
constexpr int kSportsArtLevelWatts[11][20] = {
    {16, 17, 19, 21, 24, 28, 33, 36, 37, 37, 37, 38, 38, 38, 38, 38, 38, 38, 38, 38},
    {25, 27, 31, 35, 41, 56, 55, 65, 76, 87, 96, 107, 116, 117, 120, 121, 122, 123, 123, 123},
    {43, 44, 48, 55, 62, 83, 96, 102, 113, 127, 136, 151, 169, 184, 197, 212, 225, 241, 252, 259},
    {47, 50, 56, 63, 74, 99, 110, 115, 132, 152, 167, 185, 205, 223, 241, 261, 278, 298, 316, 335},
    {53, 57, 64, 74, 86, 125, 118, 136, 157, 180, 200, 220, 243, 263, 285, 310, 332, 356, 379, 405},
    {58, 65, 73, 84, 98, 141, 135, 156, 181, 208, 232, 255, 280, 304, 330, 359, 385, 413, 442, 473},
    {64, 72, 82, 94, 110, 155, 153, 177, 205, 236, 262, 288, 318, 344, 375, 407, 437, 468, 504, 540},
    {71, 80, 91, 105, 124, 172, 171, 198, 229, 265, 293, 323, 355, 385, 420, 456, 490, 524, 565, 607},
    {78, 87, 100, 116, 137, 188, 189, 219, 253, 292, 324, 355, 392, 424, 463, 504, 542, 580, 625, 673},
    {85, 95, 110, 127, 150, 205, 207, 240, 278, 320, 354, 390, 429, 465, 506, 551, 592, 635, 686, 733},
    {91, 104, 120, 139, 164, 224, 226, 261, 302, 346, 385, 423, 465, 504, 551, 597, 644, 689, 744, 797},
};

// The loop's own state beside the CSAFE loop frame.
struct SportsArtState {
    int machinePower = 0;  // power the machine last reported
    int sentPower = 0;     // power last sent with set power
    // Starts above the limit of 5, so the first pass that counts it asks for a load at once; after
    // that every sixth such pass does.
    int loadCounter = 100;
    uint32_t downShiftCheck = 0;
    uint32_t upShiftCheck = 0;
};

// The index of the first field with this code at or after `from`, or -1.
int fieldIndex(const Reply& reply, uint8_t code, size_t from) {
    for (size_t i = from; i < reply.fields.size(); ++i) {
        if (reply.fields[i].code == code) return static_cast<int>(i);
    }
    return -1;
}

// The result is in miles per hour. A raw 250 with unit 0x31 becomes 250 x 0.1 x 0.62137, about
// 15.5; a field without a unit byte counts as 0x10 and is not scaled.
float speedOf(const Field& field) {
    float v = static_cast<float>(fieldValue16(field).value_or(0));
    const uint8_t unit = field.data.size() >= 3 ? field.data[2] : 0x10;
    if (unit == 0x11 || unit == 0x31) v *= 0.1f;
    if (unit == 0x30 || unit == 0x31) v *= 0.62137f;
    return v;
}

// The bike's power from its virtual drive train, and the level it is sent.
void modelBikePower(CsafeLoopFrame& loop, SportsArtState& state) {
    const float grade = HLDXGetGradeValue(0);
    // With gear buttons the rider's gear sets the speed, the watts are held at 25 or more, and no
    // level is requested here. Without them the gear shifts by itself and the resistance follows
    // as a level.
    if (g_ComStuff.bHasGearButtons) {
        loop.speed = SpeedFromCadence(loop.cadence, g_ComStuff.nGear);
        loop.gear = -1;
        const int watts = WattsFromSpeed(loop.speed, grade, g_ComStuff.nWatts, g_ComStuff.dwElapsedMs, 20);
        loop.watts = std::max(watts, 25);
        return;
    }
    // The gear is below 1 after a pass with gear buttons, which leaves -1, so automatic shifting
    // starts again from 1.
    const int gear = loop.gear < 1 ? 1 : loop.gear;
    loop.gear = AutoShiftGear(gear, loop.cadence, g_ComStuff.dwNow, state.downShiftCheck, state.upShiftCheck);
    loop.speed = SpeedFromCadence(loop.cadence, loop.gear);
    loop.watts = std::max(WattsFromCadence(loop.gear, loop.cadence, loop.speed, grade), 0);
    g_nSportsArtLoadWatts = loop.watts;
    g_nSportsArtLoadCadence = loop.cadence;
    HLDXSetLoad();
    // Must follow HLDXSetLoad: SportsArtSetLoad sends nothing when the two loads are equal, so
    // marking the load first would suppress the send.
    g_nSportsArtLastLoad = g_nSportsArtLoadWatts;
}

// The data of an InUse or Manual reply. The answers come in the order of the
// upload list; one that is missing hides the ones after it this pass.
void readData(CsafeLoopFrame& loop, SportsArtState& state, const Reply& reply, int code) {
    const int speedAt = fieldIndex(reply, kGetSpeed, 0);
    if (speedAt < 0) return;
    const float v = speedOf(reply.fields[static_cast<size_t>(speedAt)]);
    if (code == kBike) {
        // The bike's cadence is derived from its speed: 15.0 gives 61.95, cut to 61.
        loop.cadence = static_cast<int>(v * 4.13f);
        loop.speed = v;
    } else if (code == kElliptical) {
        loop.speed = v * 0.1f * 0.8f;
        loop.cadence = 0;
    } else {
        // The rower's value is used twice: 30 gives a cadence of 30 and a speed of 2.4.
        loop.cadence = static_cast<int>(v);
        loop.speed = v * 0.1f * 0.8f;
    }
    const int heartAt = fieldIndex(reply, kGetHeartRate, static_cast<size_t>(speedAt) + 1);
    if (heartAt < 0) return;
    const Field& heart = reply.fields[static_cast<size_t>(heartAt)];
    // A heart rate above 240 is stored as 0. With an external heart rate device selected, the
    // machine's value is ignored.
    if (g_ComStuff.nExtHRDevice == 0 && !heart.data.empty()) loop.heartRate = heart.data[0] > 240 ? 0 : heart.data[0];
    const int powerAt = fieldIndex(reply, kGetPower, static_cast<size_t>(heartAt) + 1);
    if (powerAt >= 0) {
        loop.watts = fieldValue16(reply.fields[static_cast<size_t>(powerAt)]).value_or(loop.watts);
        // Taken before the model overwrites loop.watts, so that sendPower can compare the wanted
        // power with what the machine reports.
        state.machinePower = loop.watts;
    }
    if (code == kBike && loop.cadence != 0) modelBikePower(loop, state);
}

void sendPower(CsafeLoopFrame& loop, SportsArtState& state) {
    const std::optional<int> power = sportsArtPowerToSend(loop.watts, state.machinePower, state.sentPower);
    if (!power) return;
    // The raised value becomes the held one. Until new data replaces it, repeated sends can climb
    // from 80 to 90 to 100 W, where the raising ends.
    loop.watts = *power;
    state.sentPower = *power;
    const SportsArtPowerBytes wire = sportsArtPowerBytes(*power);
    csafeSendAndSkipReply(longCommand(kSetPower, {wire.low, wire.high, 0x58}), 30);
}

bool isStanding(int state) {
    return state == kReady || state == kIdle || state == kHaveId || state == kFinished || state == kOffline;
}

}  // namespace

std::optional<int> sportsArtPowerToSend(int held, int machinePower, int lastSent) {
    if (held == machinePower) return std::nullopt;
    // Stuck at what was last sent below 100 W: nudge it, so that a bike that
    // ignored the value hears a new one.
    if (held == lastSent && held < 100) held += 10;
    return held;
}

SportsArtPowerBytes sportsArtPowerBytes(int watts) {
    // The cap leaves room for the rounding below: 0xFEFF goes out as 0xFF00, while 0xFFF5 would
    // round to 0x10000 and lose its top bit in the two bytes.
    int value = std::clamp(watts, 0, 0xFEFF);
    // The console's firmware takes no low byte in F0..FF: such a value goes
    // out as the next multiple of 256.
    if ((value & 0xFF) > 0xEF) value = (value & 0xFF00) + 0x100;
    return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
}

// Needs a cadence of 15 or more, since a lower one can give a negative row; SportsArtSetLoad
// checks this first. For 100 W at cadence 90 the row is (90 - 15) / 10 = 7, where 105 is the first
// entry above 100, so the level is 4. Watts beyond the whole row give 20.
int sportsArtLevel(int watts, int cadence) {
    const int band = cadence >= 115 ? 10 : (cadence - 15) / 10;
    for (int level = 1; level <= 20; ++level) {
        if (kSportsArtLevelWatts[band][level - 1] > watts) return level;
    }
    return 20;
}

void SportsArtLoop() {
    const int code = g_ComStuff.nDeviceType;
    g_nSportsArtLastLoad = -1;
    g_nSportsArtLoadWatts = 0;
    g_nSportsArtLoadCadence = 0;
    CsafeLoopFrame loop;
    SportsArtState state;
    const size_t fullLength = code == kBike ? 17 : 12;

    while (g_ComStuff.bRunning) {
        loop.beginPass();
        if (loop.pollIfRequested()) continue;
        // While a restart is pending no reply is read. If CSAFEStart has not brought the counter
        // to 0, the pass goes on to the silence check below.
        if (g_nCsafeRestart > 0) {
            g_nNoDialogState = kNoDialogIdle;
            CSAFEStart();
            if (g_nCsafeRestart == 0) {
                loop.request = true;
                HLDXSetButton(4, 0);
                loop.sleep();
                continue;
            }
        } else {
            std::optional<Reply> reply = loop.readReply();
            if (loop.lastReadCount > 0) loop.misses = 0;
            // A reply of full length refreshes the watchdog even when it is corrupt.
            if (reply || static_cast<size_t>(loop.lastReadCount) >= fullLength) loop.lastReplyMs = g_ComStuff.dwNow;
            if (reply) {
                const int machineState = reply->state();
                if (machineState != kInUse && machineState != kManual) {
                    if (isStanding(machineState)) loop.speed = 0;
                    restartCsafeMachine(loop);
                    loop.misses = 0;
                    continue;  // the pass ends without its sleep
                }
                readData(loop, state, *reply, code);
                loop.store();
            }
        }
        const bool stale = g_ComStuff.dwNow - loop.lastReplyMs > 1000;
        if (stale) {
            // Ten silent passes each ask for another poll; the eleventh restarts the machine. Any
            // bytes received set the count back to 0.
            if (++loop.misses <= 10) {
                loop.request = true;
                HLDXSetButton(0, 0);
            } else {
                restartCsafeMachine(loop);
                loop.misses = 0;
            }
        }
        // Nothing is sent to a silent machine, not even in the pass that restarts it.
        if (!stale) {
            if (g_ComStuff.bButtonEvent) {
                sendPower(loop, state);
            } else {
                if (++state.loadCounter > 5) {
                    state.loadCounter = 0;
                    // This repeats the elliptical's fixed gear. For the bike, modelBikePower has
                    // already marked its load as sent.
                    HLDXSetLoad();
                }
                loop.store();
            }
        }
        loop.sleep();
    }
    loop.end();
}

void SportsArtSetLoad() {
    const int code = g_ComStuff.nDeviceType;
    // The elliptical gets gear 8 whatever the load, and the rower gets nothing.
    if (code == kElliptical) {
        csafeSendAndSkipReply(longCommand(kSetGear, {8}), 30);
        return;
    }
    if (code != kBike) return;
    if (g_nSportsArtLoadWatts == g_nSportsArtLastLoad || g_nSportsArtLoadCadence < 15) return;
    const int level = sportsArtLevel(g_nSportsArtLoadWatts, g_nSportsArtLoadCadence);
    csafeSendAndSkipReply(longCommand(kSetGear, {static_cast<uint8_t>(level)}), 30);
}

// One module serves all three machines, because the loop and the load function each read
// nDeviceType themselves.
const DeviceModule kSportsArtModule = [] {
    DeviceModule module;
    module.name = "SportsArt";
    module.open = &CSAFEOpen;
    module.test = &CSAFETest;
    module.start = &CSAFEStart;
    module.loop = &SportsArtLoop;
    module.setLoad = &SportsArtSetLoad;
    module.close = &CSAFEClose;
    return module;
}();

}  // namespace ergolink
