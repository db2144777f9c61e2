/*
 * Brings the equipment library up in a fixed order: initialise it, send the settings, start
 * communication, then set the gears. A ride's start takes its settings from the engine's records
 * and picks the way of starting from the device type and its capability class. The hub's start
 * sends constants instead and needs only the global record. Both report the library's status to
 * the caller, while the ride's start also marks the equipment as opened in the shared start state.
 */
#include "engine/core/form/equipment_start.h"

#include "Ergolink/Ergolink.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/mv2_game.h"

#include <algorithm>

namespace mv2::core {
namespace {

// The library reads its calibration through 16-bit pointers.
uint16_t calibrationValue(int32_t value) { return static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF)); }

// Must run after `InitErgolink()`. Besides sending values it may change the shared start state,
// through the external steering setting below.
void sendSettings(const _GameStruct& game, const _EquipmentStruct& equipment, const _PersonalDataStruct& personal) {
    auto& start = engineStart();
    ComStuffSetSport(game.Sport);
    ComStuffSetDeviceID(start.deviceType);
    ComStuffSetSteering(game.Steering);
    ComStuffSetWheelCir(static_cast<float>(equipment.WheelCirMM));
    ComStuffSetJoystickSteering(equipment.JoystickSteering);
    ComStuffSetReverseSteering(equipment.Reverse);
    ComStuffSetCOMPort(equipment.ComPort);
    ComStuffSetTurnMultiplier(equipment.TurnMult);
    ComStuffSetDeadZone(equipment.DeadZone);
    ComStuffSetBodyWeight(personal.UserWeight, game.MetricUnits);
    ComStuffSetAge(personal.FTLastAge);
    ComStuffSetMaxHR(personal.MaxHR);
    // The multiplication comes first because this is integer arithmetic: 70 inches give 17780 /
    // 100 = 177 cm, whereas 254 / 100 on its own would already be cut to 2.
    ComStuffSetHeightInCM(personal.FTLastHeight * 254 / 100);  // inches
    ComStuffSetGender(personal.Gender);
    ComStuffSetActivityLevel(personal.ActivityLevel);
    ComStuffSetExternalSteeringDevice(equipment.ExternalSteering);
    // An external steering device switches keyboard steering off. Without one the flag is left as
    // it was, not switched on.
    if (equipment.ExternalSteering != 0) start.keyboardSteering = false;
    ComStuffSetExternalHRDevice(equipment.ExternalHR);
    ComStuffEnableFirstbeat(equipment.Firstbeat);
}

bool startsWithCalibration(int deviceType) {
    return std::find(std::begin(kDeviceTypeCalibratedSteering), std::end(kDeviceTypeCalibratedSteering), deviceType) !=
           std::end(kDeviceTypeCalibratedSteering);
}

}  // namespace

EquipmentStartResult StartRideEquipment() {
    auto& start = engineStart();
    MV2Game* engine = MV2Game::GetInstance();
    EquipmentStartResult result;
    // Returns before anything is touched: status and class are 0 and `equipmentOpened` keeps its
    // earlier value.
    if (!engine || !engine->GameData || !engine->EquipData || !engine->PersonalData || !engine->GlobalData)
        return result;
    _EquipmentStruct& equipment = *engine->EquipData;

    // Set before the library is initialised, so it stays true even when the start below reports an
    // error.
    start.equipmentOpened = true;
    InitErgolink(start.renderWindow, engine->GlobalData->DataPath.c_str());
    sendSettings(*engine->GameData, equipment, *engine->PersonalData);
    // The class bits are masked but not shifted down, to match the constants: capabilities of
    // 0x1234 give 0x1000, the start-now class, and 0x0234 gives 0, the test-first class.
    result.capabilityClass = static_cast<int>(MovantrisGetEquipCaps(start.deviceType) & kCapabilityClassMask);

    // Overrides the wheel and turn values that `sendSettings()` has just sent, so it has to come
    // after it. The turn multiplier is also written into the equipment record itself, where it
    // stays after the start.
    if (start.deviceType == kDeviceTypeOther) {
        ComStuffSetWheelCir(914.0f);
        equipment.TurnMult = 1.0f;
        ComStuffSetTurnMultiplier(1.0f);
    }
    // Tested ahead of the capability class, so these device types start with polling whatever
    // their class is.
    if (start.deviceType == kDeviceTypeOther || startsWithCalibration(start.deviceType)) {
        // Each raw value is clamped, not wrapped, into 16 bits: 70000 becomes 65535 and -5 becomes
        // 0.
        const uint16_t left = calibrationValue(equipment.RawSteeringMaxLeft);
        const uint16_t centre = calibrationValue(equipment.RawSteeringCenter);
        const uint16_t right = calibrationValue(equipment.RawSteeringMaxRight);
        const uint16_t scale = calibrationValue(equipment.RawSteeringScale);
        MovantrisSetSteeringCalibration(&left, &centre, &right, &scale);
        // The index selects the sensor: 0 speed, 1 heart rate, 2 cadence. The numbers are handed
        // over before communication starts.
        MovantrisSetHardwareID(0, equipment.SpeedChannelID);
        MovantrisSetHardwareID(1, equipment.HRChannelID);
        MovantrisSetHardwareID(2, equipment.CadenceChannelID);
        result.status = MovantrisComStart(true, true);
        SetUpGears();
    } else if (result.capabilityClass == kCapabilityClassTestFirst) {
        // The connection is tested now; polling starts once the course has loaded.
        result.status = MovantrisComStart(true, false);
    } else if (result.capabilityClass == kCapabilityClassStartNow) {
        result.status = MovantrisComStart(true, true);
        SetUpGears();
    }
    // Any other class: the machine's values reach the library from elsewhere.
    return result;
}

void SetUpGears() {
    _GameStruct* game = MV2Game::GetGameData();
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (!game || !global) return;
    if (global->KardosaMode) {
        // In the exhibit a fixed gear of 0 means none is set, and the ride gets a constant grade
        // instead. Other values are passed to the library unchanged.
        if (global->KardosaFixedGear == 0) {
            game->GradeType = 3;
            game->ConstantGrade = global->KardosaConstantGrade;
        } else {
            ComStuffSetHasGearButtons(true);
            game->GradeType = 0;
            HLDXSetGear(global->KardosaFixedGear, 0);
        }
    } else if (game->GradeType == 2) {
        // The grade type is rewritten from 2 to 0, so a second call does not come back into this
        // branch. `FixedGear` counts from 0 and the library's gears from 1: a stored 0 selects
        // gear 1.
        ComStuffSetHasGearButtons(true);
        game->GradeType = 0;
        HLDXSetGear(game->FixedGear + 1, 0);
    }
}

int StartDirectorEquipment() {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    return global ? StartHubEquipment(global->SpinAdminEquipID) : -1;
}

int StartHubEquipment(int deviceType) {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (!global) return -1;
    InitErgolink(nullptr, global->DataPath.c_str());
    ComStuffSetSport(0);
    ComStuffSetDeviceID(deviceType);
    ComStuffSetSteering(false);
    ComStuffSetWheelCir(0);
    ComStuffSetJoystickSteering(false);
    ComStuffSetReverseSteering(false);
    ComStuffSetCOMPort(global->SpinAdminComPort);
    ComStuffSetTurnMultiplier(0);
    ComStuffSetDeadZone(0);
    ComStuffSetBodyWeight(180, false);
    ComStuffSetAge(48);
    ComStuffSetMaxHR(180);
    ComStuffSetHeightInCM(182);
    ComStuffSetGender(1);
    ComStuffSetActivityLevel(7);
    ComStuffSetExternalSteeringDevice(0);
    ComStuffSetExternalHRDevice(0);
    ComStuffEnableFirstbeat(false);
    const int status = MovantrisComStart(true, true);
    // A nonzero status is returned before any gear command is sent. On success the caller gets the
    // result of setting the gear, not this 0.
    if (status != 0) return status;
    ComStuffSetHasGearButtons(true);
    return HLDXSetGear(1, 0);
}

}  // namespace mv2::core
