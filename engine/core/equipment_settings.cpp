// The equipment record's reader and writer.
#include "engine/core/mv2_game.h"
#include "engine/core/settings_reg_key.h"
#include "engine/core/settings_scaling.h"

#include "Ergolink/Ergolink.h"

#include <cstdint>

namespace {

// The USB trainers that steer by themselves take no external steering device.
constexpr int kTacxIMagicTrainerUsb = 29;
constexpr int kTacxIMagicSensorsetUsb = 30;

// Fills the record before anything is read, so a value missing from the settings keeps its
// default. The four sensor channel numbers are not reset here: a record that is read a second time
// enters ReadSensorNumbers with the numbers it already had.
void SetEquipmentDefaults(_EquipmentStruct& e) {
    e.TacxScale = 100;
    e.TacxSerial = 0;
    e.EquipID = 0;
    e.ComPort = 0;
    e.TrainerType = 0;
    e.DaumPerson = 0;
    e.Reverse = false;
    e.JoystickSteering = false;
    e.WheelCir = 83.0f;
    // Zero means that no length in millimetres is known; ReadRegistryEquipmentData then derives it
    // from WheelCir.
    e.WheelCirMM = 0;
    e.TurnMult = 0.3f;
    e.DeadZone = 10;
    e.CrashAngle = 0;
    e.ExternalSteering = 0;
    e.ExternalHR = 0;
    e.Firstbeat = false;
    e.SteeringMaxLeft = -127;
    e.SteeringCenter = 0;
    e.SteeringMaxRight = 127;
    e.RawSteeringMaxLeft = 65000;
    e.RawSteeringMaxRight = 0;
    e.RawSteeringCenter = 32768;
    e.RawSteeringScale = 32767;
}

// A value stored in hundredths or tenths; the default stays in the field's own unit
// when nothing is stored.
void ReadScaled(const CSettingsRegKey& key, const char* name, float scale, float& field) {
    // Reading into a local first keeps the default intact when nothing is stored. A stored 8300
    // with the scale 0.01 gives 83.0 inches, and a stored 3 with 0.1 gives 0.3.
    uint32_t stored = 0;
    if (key.ReadUnsigned(name, stored)) field = static_cast<float>(stored) * scale;
}

void ReadSteeringCalibration(const CSettingsRegKey& key, _EquipmentStruct& e) {
    key.ReadDword("SteeringMaxLeft", e.SteeringMaxLeft);
    key.ReadDword("SteeringCenter", e.SteeringCenter);
    key.ReadDword("SteeringMaxRight", e.SteeringMaxRight);
    key.ReadDword("RawSteeringMaxLeft", e.RawSteeringMaxLeft);
    key.ReadDword("RawSteeringMaxRight", e.RawSteeringMaxRight);
    key.ReadDword("RawSteeringCenter", e.RawSteeringCenter);
    key.ReadDword("RawSteeringScale", e.RawSteeringScale);
}

void WriteSteeringCalibration(CSettingsRegKey& key, const _EquipmentStruct& e) {
    key.WriteDword("SteeringMaxLeft", e.SteeringMaxLeft);
    key.WriteDword("SteeringCenter", e.SteeringCenter);
    key.WriteDword("SteeringMaxRight", e.SteeringMaxRight);
    key.WriteDword("RawSteeringMaxLeft", e.RawSteeringMaxLeft);
    key.WriteDword("RawSteeringMaxRight", e.RawSteeringMaxRight);
    key.WriteDword("RawSteeringCenter", e.RawSteeringCenter);
    key.WriteDword("RawSteeringScale", e.RawSteeringScale);
}

void ReadProfileMachineValues(const CSettingsRegKey& key, _EquipmentStruct& e) {
    key.ReadDword("EquipID", e.EquipID);
    key.ReadDword("ComPort", e.ComPort);
    key.ReadDword("TacxScale", e.TacxScale);
    key.ReadDword("TrainerType", e.TrainerType);
    key.ReadDword("DaumPerson", e.DaumPerson);
    key.ReadFlag("Reverse", e.Reverse);
    key.ReadFlag("JoystickSteering", e.JoystickSteering);
    ReadScaled(key, "WheelCir", 0.01f, e.WheelCir);
    key.ReadDword("WheelCirMM", e.WheelCirMM);
    ReadScaled(key, "TurnMult", 0.1f, e.TurnMult);
    key.ReadDword("DeadZone", e.DeadZone);
    key.ReadDword("CrashAngle", e.CrashAngle);
    if (e.CrashAngle > 1) e.CrashAngle = 1;
    key.ReadDword("ExternalSteering", e.ExternalSteering);
    key.ReadFlag("Firstbeat", e.Firstbeat);
    key.ReadDword("ExternalHR", e.ExternalHR);
    ReadSteeringCalibration(key, e);
}

void ReadSensorNumbers(const CSettingsRegKey& key, _EquipmentStruct& e) {
    key.ReadDword("SpeedChannelID", e.SpeedChannelID);
    key.ReadDword("HRChannelID", e.HRChannelID);
    key.ReadDword("CadenceChannelID", e.CadenceChannelID);
    key.ReadDword("SteeringChannelID", e.SteeringChannelID);
}

}  // namespace

void MV2Game::ReadRegistryEquipmentData() {
    if (!EquipData) EquipData = std::make_unique<_EquipmentStruct>();
    _EquipmentStruct& e = *EquipData;
    SetEquipmentDefaults(e);
    ProductKeyForRead().ReadDword("TacxSerial", e.TacxSerial);

    CSettingsRegKey profile = ProfileKeyForRead();
    ReadProfileMachineValues(profile, e);
    // EquipID is only an index in the sport's device list, so it has to be read before the device
    // type can be looked up.
    int deviceType = GetEquipmentID(CurrentSport(), e.EquipID);
    // For these two trainers 0 and 1 are kept and a higher value falls back to 0. Only the record
    // changes; the settings keep the stored number until the record is written.
    if ((deviceType == kTacxIMagicTrainerUsb || deviceType == kTacxIMagicSensorsetUsb) && e.ExternalSteering > 1)
        e.ExternalSteering = 0;
    ReadSensorNumbers(profile, e);

    // Runs after both lengths were read, so stored millimetres win over inches. The product is
    // cut, not rounded: the default 83.0 inches times 25.4 is 2108.2 and becomes 2108.
    if (e.WheelCirMM == 0) e.WheelCirMM = static_cast<int32_t>(e.WheelCir * 25.4f);
    // A scale outside the range is replaced by 100, not moved to the nearest end: 79 and 121 both
    // become 100, while 80 and 120 stay.
    if (e.TacxScale < 80 || e.TacxScale > 120) e.TacxScale = 100;
}

// The two cases do not overlap: false writes only the steering calibration, true writes the
// machine settings and sensor numbers without it. Saving both takes two calls. Without a record
// nothing is written.
void MV2Game::WriteRegistryEquipmentData(bool all) {
    if (!EquipData) return;
    const _EquipmentStruct& e = *EquipData;
    CSettingsRegKey key = ProfileKeyForWrite();
    if (!all) {
        WriteSteeringCalibration(key, e);
        return;
    }
    key.WriteDword("EquipID", e.EquipID);
    key.WriteDword("ComPort", e.ComPort);
    key.WriteDword("TacxScale", e.TacxScale);
    key.WriteDword("TrainerType", e.TrainerType);
    key.WriteDword("DaumPerson", e.DaumPerson);
    key.WriteFlag("Reverse", e.Reverse);
    key.WriteFlag("JoystickSteering", e.JoystickSteering);
    // Only the millimetres are stored, not the inches. A nonzero length here makes the next read
    // skip the conversion from WheelCir.
    key.WriteDword("WheelCirMM", e.WheelCirMM);
    key.WriteDword("TurnMult", mv2::core::TenthsOf(e.TurnMult));
    key.WriteDword("DeadZone", e.DeadZone);
    key.WriteDword("CrashAngle", e.CrashAngle);
    key.WriteDword("ExternalSteering", e.ExternalSteering);
    key.WriteDword("ExternalHR", e.ExternalHR);
    key.WriteFlag("Firstbeat", e.Firstbeat);
    key.WriteDword("SpeedChannelID", e.SpeedChannelID);
    key.WriteDword("CadenceChannelID", e.CadenceChannelID);
    key.WriteDword("HRChannelID", e.HRChannelID);
}
