// The frame tick's reads of the exercise machine, each at its own rate whatever the
// frame rate: statistics and gears every 250 ms, the speed every 50 ms, the turn every
// 5 or 6 ms (missed steps caught up), the buttons every 500 ms.

#include "Ergolink/Ergolink.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/form/ride_tick.h"
#include "engine/core/mv2_game.h"
#include "engine/core/sound_slots.h"
#include "engine/riders/ei_bike.h"
#include "platform/window/joystick.h"

#include <algorithm>

namespace mv2::core {
namespace {

// Polls the exercise machine, the joystick and the key flags into the game state, each kind of
// read behind its own timestamp that is compared with tick.now. Ride speed travels through
// form.speedInput; on the skating style the reading lands in form.coastTarget instead, and
// CoastSkatingSpeed then brings speedInput to it. Gears come either from two mapped joystick
// buttons or from the machine, and steering from the machine, the joystick or the keys. Gear
// button codes are shared between two readers, so which of them clears the machine's button
// matters.
constexpr uint64_t kStatisticsMs = 250;
constexpr uint64_t kSpeedMs = 50;
constexpr uint64_t kButtonMs = 500;
constexpr uint64_t kDeferredStartRetryMs = 1000;
// Held in form.joystickNumber until FindJoystick has stored a real id, 0 or 1.
constexpr int kNoJoystick = 999;
constexpr int kMinGear = 1, kMaxGear = 20;
constexpr int kGearReset = 998;  // a gear at or above this is no gear
constexpr int kGearSound = 20;
constexpr int kDeviceTypeReadsGearEveryFrame = 306;
constexpr float kKeySpeedStep = 0.5f;  // mph per 50 ms
constexpr float kMaxKeySpeed = 500, kMinKeySpeed = -20;
constexpr float kExhibitTimeOutFall = 1.25f;       // mph per statistics read
constexpr float kExhibitTimeOutSpeedFall = 0.25f;  // mph per speed read
constexpr float kCoastFallPerMs = 0.0015f;
constexpr int kMaxTurn = 127;
constexpr uint64_t kFirstBeatAfterMs = 1000;

// FollowedRider is a slot number plus one, so 0 means that nobody is followed.
bool followedRiderCrashed(const RideTick& tick) { return tick.OwnBikeCrashed() && tick.game.FollowedRider > 0; }

// Keeps the game's gear and the machine's in step. Nothing is clamped here, so callers check the
// range first.
void changeGear(_GameStruct& game, int gear) {
    game.Gear = gear;
    HLDXSetGear(gear, 0);
    SoundPlaySlot(kGearSound, 0);
}

// There is no memory of the previous button state, so a button held down moves another gear at
// every statistics read, about four a second.
void readJoystickGears(RideTick& tick) {
    _GameStruct& game = tick.game;
    CMovantrisForm& form = tick.form;
    if (form.joystickNumber == kNoJoystick) {
        if (FindJoystick(form)) {
            ComStuffSetHasGearButtons(true);
        } else {
            // Clearing the mapping makes the next statistics read take its gears from the machine,
            // since that choice needs both buttons to be nonzero.
            game.ShiftUpButton = game.ShiftDownButton = 0;
            return;
        }
    }
    if (game.Gear == 0) {
        HLDXSetGear(0, 0);
        game.Gear = 1;
    }
    mv2::window::JoyInfo info;
    mv2::window::joyGetPos(form.joystickNumber, info);
    // Buttons count from 1 and bits from 0: button 3 tests bit 2. An unmapped button, 0, fails the
    // range test before the shift, which would otherwise be by -1.
    const auto pressed = [&](int button) { return button >= 1 && button <= 4 && (info.buttons >> (button - 1)) & 1u; };
    if (pressed(game.ShiftUpButton)) {
        if (game.Gear > kMinGear) changeGear(game, game.Gear - 1);
    } else if (pressed(game.ShiftDownButton)) {
        if (game.Gear < kMaxGear) changeGear(game, game.Gear + 1);
    }
}

void readMachineGear(_GameStruct& game) {
    game.Gear = HLDXGetGear(0);
    if (game.Gear >= kGearReset) HLDXSetGear(0, 0);
}

// Applies a waiting gear button to the gear just read. Other button codes return early and stay on
// the machine for ReadMachineButtons.
void readMachineGears(RideTick& tick) {
    _GameStruct& game = tick.game;
    readMachineGear(game);
    const int button = HLDXGetButton(0);
    int gear = game.Gear;
    if (button == kButtonGearDown && gear > kMinGear)
        --gear;
    else if (button == kButtonGearUp && gear < kMaxGear)
        ++gear;
    else
        return;
    ComStuffSetHasGearButtons(true);
    changeGear(game, gear);
    // Cleared once it is applied, so that one press moves one gear. ReadMachineButtons leaves the
    // gear codes in place for this reason.
    HLDXSetButton(0, 0);
}

// Zero counts as no reading and does not pull the average down: 80, 0, 90 gives sum 170, count 2,
// average 85. The division drops the fraction.
void addToAverage(int value, int32_t& sum, int32_t& count, int32_t& average) {
    if (value == 0) return;
    sum += value;
    ++count;
    average = sum / count;
}

void updateRideAverages(RideTick& tick) {
    _GameStruct& g = tick.game;
    const ::FrameTimer* timer = tick.engine.FrameTimer.get();
    // Without a ride clock the sums start afresh, but the averages keep their last values. A clock
    // that exists but stands still only pauses the averaging.
    if (!timer) {
        g.HeartRateSum = g.CadenceSum = g.PowerSum = 0;
        g.HeartRateCount = g.CadenceCount = g.PowerCount = 0;
        return;
    }
    if (!timer->running) return;
    addToAverage(g.HeartRate, g.HeartRateSum, g.HeartRateCount, g.HeartRateAverage);
    addToAverage(g.Cadence, g.CadenceSum, g.CadenceCount, g.CadenceAverage);
    addToAverage(g.Power, g.PowerSum, g.PowerCount, g.PowerAverage);
}

bool ownVehicleDoublesCadence(const RideTick& tick) {
    const EIBike* own = tick.game.OwnSlot >= 0 ? MV2Game::GetBike(tick.game.OwnSlot) : nullptr;
    if (!own) return false;
    const int kind = static_cast<int>(own->vehicleKind);
    return kind == 201 || kind == 203;
}

}  // namespace

// Any answer but the two error codes counts as a joystick, and the lower id wins. On failure
// joystickNumber is left untouched, so a caller's kNoJoystick test still holds afterwards.
bool FindJoystick(CMovantrisForm& form) {
    for (int id = 0; id < 2; ++id) {
        mv2::window::JoyCaps caps;
        const unsigned result = mv2::window::joyGetDevCaps(id, caps);
        if (result != mv2::window::MMSYSERR_INVALPARAM && result != mv2::window::MMSYSERR_NODRIVER) {
            form.joystickNumber = id;
            return true;
        }
    }
    return false;
}

// The result replaces EquipmentStatus, so the retries end by themselves as soon as a start returns
// anything but the pending status.
void RetryDeferredMachineStart(RideTick& tick) {
    if (tick.engine.EquipmentStatus != ERGOLINK_USER_ID_PENDING) return;
    // Each start opens and tests the machine again; asking every frame would keep
    // the port busy with starts, so a waiting machine is asked once a second.
    uint64_t& last = rideTickGlobals().lastDeferredStartTry;
    const uint64_t now = engineTimeMs();
    // Zero means no try has been made yet, so the first one goes out at once.
    if (last != 0 && now - last < kDeferredStartRetryMs) return;
    last = now;
    tick.engine.EquipmentStatus = MovantrisComStart(true, true);
}

void ReadMachineStatistics(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    _GameStruct& game = tick.game;
    if (tick.now - form.lastStatsRead <= kStatisticsMs) {
        if (engineStart().deviceType == kDeviceTypeReadsGearEveryFrame && tick.MachineConnected())
            readMachineGear(game);
        return;
    }
    form.lastStatsRead = tick.now;
    // For device type 0 the speed goes the other way, from the form to the machine interface. On
    // the time-out screen it first falls by 1.25 per read, about 5 mph a second.
    if (engineStart().deviceType == 0) {
        if (tick.ExhibitTimeOutScreen()) form.speedInput = std::max(0.0f, form.speedInput - kExhibitTimeOutFall);
        HLDXSetSpeed(form.speedInput, 0);
    }
    const int equipId = tick.equipment ? tick.equipment->EquipID : 0;
    if (!tick.Spectator() && tick.MachineConnected()) {
        if (!tick.Kardosa() || equipId != 0) game.HeartRate = HLDXGetHR(0);
        game.Cadence = HLDXGetCadence(0);
        game.Power = HLDXGetWatts(0);
        // Doubling is applied to the value just read, so it cannot build up from one read to the
        // next.
        if (equipId == 0 && ownVehicleDoublesCadence(tick)) game.Cadence *= 2;
    }
    if (game.ShiftUpButton != 0 && game.ShiftDownButton != 0)
        readJoystickGears(tick);
    else if (tick.MachineConnected())
        readMachineGears(tick);
    if (tick.equipment && tick.equipment->Firstbeat && tick.MachineConnected() && tick.now > kFirstBeatAfterMs) {
        auto& block = rideTickGlobals().firstBeat;
        // Emptied first so that nothing of the previous read remains where the call writes
        // nothing.
        block.fill(0);
        HLDXGetFirstBeatData(block.data());
    }
    updateRideAverages(tick);
}

// Moves TurnValue within -127..127 when keys or joystick buttons steer, or takes the machine's
// value as it is. It does nothing until updateOwnRider has set turnInterval.
void UpdateSteeringTurn(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    _GameStruct& game = tick.game;
    MV2Game& engine = tick.engine;
    if (form.turnInterval == 0 || tick.now - form.lastTurnUpdate <= form.turnInterval) return;
    auto& start = engineStart();
    const bool bothButtons = game.TurnLeftButton != 0 && game.TurnRightButton != 0;
    if (followedRiderCrashed(tick)) {
        engine.TurnValue = 0;
    } else if (!start.keyboardSteering && !bothButtons) {
        if (tick.MachineConnected()) engine.TurnValue = HLDXGetTurn(0);
    } else {
        if (bothButtons) {
            // Mapped joystick buttons take precedence over the keyboard. If no joystick is found
            // the mapping is dropped, and from the next update the machine steers.
            start.keyboardSteering = false;
            if (form.joystickNumber == kNoJoystick && !FindJoystick(form))
                game.TurnLeftButton = game.TurnRightButton = 0;
            if (form.joystickNumber != kNoJoystick && game.TurnLeftButton != 0) {
                mv2::window::JoyInfo info;
                mv2::window::joyGetPos(form.joystickNumber, info);
                const auto pressed = [&](int b) { return b >= 1 && b <= 32 && (info.buttons >> (b - 1)) & 1u; };
                form.turnLeftKey = pressed(game.TurnLeftButton);
                form.turnRightKey = pressed(game.TurnRightButton);
            }
        }
        // One step per whole interval passed: 20 ms at 6 ms gives 3. The cap of 254 is the full
        // way from one stop to the other, and keeps the cast within int.
        const int steps =
            static_cast<int>(std::min<uint64_t>((tick.now - form.lastTurnUpdate) / form.turnInterval, 2 * kMaxTurn));
        int& turn = engine.TurnValue;
        // With no key down the turn runs back to 0 without crossing it: 2 with 3 steps gives 0.
        // With both keys down it stays where it is.
        if (!form.turnLeftKey && !form.turnRightKey)
            turn = turn > 0 ? std::max(0, turn - steps) : std::min(0, turn + steps);
        else if (form.turnLeftKey && !form.turnRightKey)
            turn = std::max(-kMaxTurn, turn - steps);
        else if (form.turnRightKey && !form.turnLeftKey)
            turn = std::min(kMaxTurn, turn + steps);
    }
    // Stamped on every path, so time spent on machine steering is not caught up as steps when the
    // keys take over.
    form.lastTurnUpdate = tick.now;
}

void ReadMachineSpeed(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    _GameStruct& game = tick.game;
    // The first call only sets the starting point; the first read follows more than 50 ms later.
    if (form.lastSpeedRead == 0) form.lastSpeedRead = tick.now;
    if (tick.now - form.lastSpeedRead <= kSpeedMs) return;
    form.lastSpeedRead = tick.now;
    const bool skating = tick.CharStyle() == kCharStyleSkating;
    if (!tick.NoMachine()) {
        if (tick.MachineConnected()) {
            if (tick.ExhibitTimeOutScreen()) {
                form.speedInput = std::max(0.0f, form.speedInput - kExhibitTimeOutSpeedFall);
            } else {
                const float speed = HLDXGetSpeed(0);
                (skating ? form.coastTarget : form.speedInput) = speed;
            }
            tick.newData = HLDXGetNewDataFlag() != 0;
        }
        if (game.Reverse) form.speedInput = -form.speedInput;
        if (tick.CharStyle() == kCharStylePedalCar && game.CourseID != 0) form.speedInput *= 2;
        return;
    }
    const bool keysBlocked = followedRiderCrashed(tick) || tick.ExhibitTimeOutScreen();
    if (!keysBlocked) {
        if (form.speedUpKey) {
            form.speedInput = std::min(kMaxKeySpeed, form.speedInput + kKeySpeedStep);
            // The target rises with the speed, otherwise CoastSkatingSpeed would pull the gained
            // speed down again.
            form.coastTarget = form.speedInput;
        } else if (form.speedDownKey) {
            // A skater's slowing lowers only the target, and the speed itself coasts down to it.
            float& target = skating ? form.coastTarget : form.speedInput;
            target = std::max(kMinKeySpeed, target - kKeySpeedStep);
        }
    }
    tick.newData = true;
}

void CoastSkatingSpeed(RideTick& tick) {
    if (tick.CharStyle() != kCharStyleSkating) return;
    CMovantrisForm& form = tick.form;
    // The skaters stroke while the machine (or the keys) say the rider skates, and
    // stop once it says 0, while the speed coasts down.
    tick.engine.SkateReading = form.coastTarget;
    // Speeding up takes effect at once; only slowing down is gradual.
    if (form.speedInput <= form.coastTarget) {
        form.speedInput = form.coastTarget;
        return;
    }
    // A call 20 ms after the last speed read takes off 0.03 mph, and never goes below the target.
    const float fall = kCoastFallPerMs * static_cast<float>(tick.now - form.lastSpeedRead);
    form.speedInput = std::max(form.coastTarget, form.speedInput - fall);
}

void ReadMachineButtons(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    if (tick.now - form.lastButtonRead <= kButtonMs || !tick.MachineConnected()) return;
    const int code = HLDXGetButton(0);
    // No button leaves the timestamp alone, so the next press is seen on the first frame that
    // finds it. The 500 ms wait runs from the last code handled.
    if (code == 0) return;
    form.lastButtonRead = tick.now;
    HandleMachineButton(tick, code);
    // Gear codes stay for readMachineGears, which clears them after changing gear; 0xF0 and 0xF1
    // are not cleared here either.
    const bool gearOrReserved = code == kButtonGearDown || code == kButtonGearUp || code == 0xF0 || code == 0xF1;
    if (!gearOrReserved && tick.MachineConnected()) HLDXSetButton(0, 0);
}

}  // namespace mv2::core
