// The game record's reader and writer.
#include "engine/core/mv2_game.h"
#include "engine/core/settings_reg_key.h"
#include "engine/core/settings_scaling.h"

#include <cstdint>

namespace {

// Every reading starts from these, so a value missing from the registry means the
// same on every machine.
void SetGameDefaults(_GameStruct& game) {
    game.BackgroundColour = {0, 0, 0, 255};
    game.CircleLogo = true;
    game.UseBitmapCopyright = false;
    game.SoloCameraMode = 0;
    game.SoloCameraRearView = false;
    game.SoloCameraLookAt = false;
    game.LANCameraMode = 0;
    game.LANCameraRearView = false;
    game.LANCameraLookAt = false;
    game.RearViewHoldSecs = 4;
    game.RearViewCycleSecs = 15;
    game.DebugDisplay = false;
    game.ShiftUpButton = 0;
    game.ShiftDownButton = 0;
    game.TurnLeftButton = 0;
    game.TurnRightButton = 0;
    game.NumBikes = 0;
    game.HUDMode = 1;
    // Code 0 is the windowed entry of adapter 0, which needs no mode list to be valid.
    game.ScreenRes = 0;
    game.Show32Bit = false;
    game.VSync = false;
    game.WideAspectRatio = false;
    game.Sport = 0;
    game.CourseID = 0;
    game.CollisionResponse = 1;
    game.AutoStartStop = false;
    game.MetricUnits = false;
    // Six hours, as 6 x 3600 seconds.
    game.PausedTimeout = 21600;
    game.GradeType = 0;
    game.ConstantGrade = 0.0f;
    game.FixedGear = 0;
    game.Tracking = false;
    game.USBTracking = false;
    game.Steering = false;
    game.Sound = 0;
    game.Volume = 100;
    game.UseStaticCameras = true;
    game.HeartRate = 0;
    game.Cadence = 0;
    game.Power = 0;
    // Gears count from 1, so 0 would not be a valid start.
    game.Gear = 1;
    game.SentGrade = 0.0f;
}

// The camera choices: machine-wide in the product key, and a profile's own choice,
// which is where the writer stores it, wins over them.
void ReadCameraValues(const CSettingsRegKey& key, _GameStruct& game) {
    key.ReadDword("SoloCameraMode", game.SoloCameraMode);
    key.ReadFlag("SoloCameraRearView", game.SoloCameraRearView);
    key.ReadFlag("SoloCameraLookAt", game.SoloCameraLookAt);
    key.ReadDword("LANCameraMode", game.LANCameraMode);
    key.ReadFlag("LANCameraRearView", game.LANCameraRearView);
    key.ReadFlag("LANCameraLookAt", game.LANCameraLookAt);
    key.ReadDword("RearViewHoldSecs", game.RearViewHoldSecs);
    key.ReadDword("RearViewCycleSecs", game.RearViewCycleSecs);
}

// The machine-wide pass. It has to run before the profile pass: both fill the camera fields, and
// the later write is the one that stays.
void ReadProductGameValues(const CSettingsRegKey& key, _GameStruct& game) {
    key.ReadFlag("UseBitmapCopyright", game.UseBitmapCopyright);
    key.ReadFlag("CircleLogo", game.CircleLogo);
    ReadCameraValues(key, game);
    key.ReadFlag("UseStaticCameras", game.UseStaticCameras);
}

// The profile pass. The adjustments at its end compare fields loaded further up, so they must stay
// below those reads.
void ReadProfileGameValues(const CSettingsRegKey& key, _GameStruct& game) {
    ReadCameraValues(key, game);
    key.ReadFlag("WideAspectRatio", game.WideAspectRatio);
    key.ReadDword("ScreenRes", game.ScreenRes);
    key.ReadFlag("Show32Bit", game.Show32Bit);
    key.ReadDword("CourseID", game.CourseID);
    // Taken straight after the read, before anything else can move CourseID. When the profile has
    // no stored course, both fields hold the default 0.
    game.RegistryCourseID = game.CourseID;
    key.ReadDword("Sport", game.Sport);
    key.ReadDword("CollisionResponse", game.CollisionResponse);
    key.ReadFlag("AutoStartStop", game.AutoStartStop);
    key.ReadDword("ShiftUpButton", game.ShiftUpButton);
    key.ReadDword("ShiftDownButton", game.ShiftDownButton);
    key.ReadDword("TurnLeftButton", game.TurnLeftButton);
    key.ReadDword("TurnRightButton", game.TurnRightButton);
    key.ReadFlag("MetricUnits", game.MetricUnits);
    key.ReadDword("PausedTimeout", game.PausedTimeout);
    key.ReadDword("GradeType", game.GradeType);
    // Tenths of a percent, signed: a downhill constant grade is stored negative.
    int32_t tenths = 0;
    // A stored -35 becomes -3.5 percent. The value goes through a local integer because the field
    // is a float, and a failed read leaves the default grade in place.
    if (key.ReadDword("ConstantGrade", tenths)) game.ConstantGrade = static_cast<float>(tenths) * 0.1f;
    key.ReadDword("FixedGear", game.FixedGear);
    key.ReadFlag("Tracking", game.Tracking);
    key.ReadFlag("USBTracking", game.USBTracking);
    key.ReadFlag("Steering", game.Steering);
    key.ReadDword("Sound", game.Sound);
    key.ReadFlag("AmbientSound", game.AmbientSound);
    key.ReadDword("Volume", game.Volume);
    // The two tracking switches exclude each other, and USB tracking wins when both are stored.
    if (game.USBTracking) game.Tracking = false;
    // Older versions stored manual shifting as a switch of its own; it is now a grade type.
    int32_t manualShifting = 0;
    // The old switch counts only while the grade type is 0, so a profile that already holds
    // another grade type keeps it.
    if (key.ReadDword("ManualShifting", manualShifting) && manualShifting != 0 && game.GradeType == 0)
        game.GradeType = 1;
}

// Works on the merged result of defaults, product key and profile, so it must run after all the
// reads.
void CorrectGameValues(_GameStruct& game) {
    if (game.ScreenRes == 99 || game.ScreenRes < 0) game.ScreenRes = 0;
    // Comes after the line above so that a code just reset from 99 or a negative number drops the
    // wide aspect ratio too.
    if (game.ScreenRes == 0) game.WideAspectRatio = false;
    // Only sport 0, the bike, may keep its own collision setting; the other sports are forced to
    // 1.
    if (game.Sport != 0) game.CollisionResponse = 1;
}

}  // namespace

// Builds the record in layers, each overriding the one before: defaults, product key, exhibit
// mode, profile, then corrections. The record is created once and refilled in place on later
// calls, so run-time fields that no layer touches, such as Laps, keep their values.
// ShowStartMessage is set only at creation, so reading again does not bring the message back.
void MV2Game::ReadRegistryGameData() {
    if (!GameData) {
        GameData = std::make_unique<_GameStruct>();
        GameData->ShowStartMessage = true;
    }
    _GameStruct& game = *GameData;
    SetGameDefaults(game);
    ReadProductGameValues(ProductKeyForRead(), game);
    // Must follow the defaults, which would put the mode back to 1. GlobalData may still be null
    // here, and then the default stands.
    if (GlobalData && GlobalData->KardosaMode) game.HUDMode = 3;
    ReadProfileGameValues(ProfileKeyForRead(), game);
    CorrectGameValues(game);
}

// Stores the record in the profile key. With `all` false only the screen mode, the 32-bit switch,
// the sport and the course are written, and the other stored values stay as they were. Without a
// record it returns before the key is opened for writing.
void MV2Game::WriteRegistryGameData(bool all) {
    if (!GameData) return;
    const _GameStruct& game = *GameData;
    CSettingsRegKey key = ProfileKeyForWrite();
    if (!all) {
        key.WriteDword("ScreenRes", game.ScreenRes);
        key.WriteFlag("Show32Bit", game.Show32Bit);
        key.WriteDword("Sport", game.Sport);
        key.WriteDword("CourseID", game.CourseID);
        return;
    }
    key.WriteDword("SoloCameraMode", game.SoloCameraMode);
    key.WriteFlag("SoloCameraRearView", game.SoloCameraRearView);
    key.WriteFlag("SoloCameraLookAt", game.SoloCameraLookAt);
    key.WriteDword("LANCameraMode", game.LANCameraMode);
    key.WriteFlag("LANCameraRearView", game.LANCameraRearView);
    key.WriteFlag("LANCameraLookAt", game.LANCameraLookAt);
    key.WriteDword("RearViewHoldSecs", game.RearViewHoldSecs);
    key.WriteDword("RearViewCycleSecs", game.RearViewCycleSecs);
    key.WriteDword("HUDMode", game.HUDMode);
    key.WriteFlag("WideAspectRatio", game.WideAspectRatio);
    key.WriteFlag("VSync", game.VSync);
    key.WriteDword("ScreenRes", game.ScreenRes);
    key.WriteFlag("Show32Bit", game.Show32Bit);
    // The current CourseID is stored, not RegistryCourseID, so a course picked in the menus
    // becomes the selected one at the next reading.
    key.WriteDword("CourseID", game.CourseID);
    key.WriteDword("Sport", game.Sport);
    key.WriteDword("CollisionResponse", game.CollisionResponse);
    key.WriteFlag("AutoStartStop", game.AutoStartStop);
    // Clears the old switch, whose meaning now lives in GradeType. Left at 1, it would turn a
    // stored grade type of 0 back into 1 at the next reading.
    key.WriteDword("ManualShifting", 0);
    key.WriteDword("ShiftUpButton", game.ShiftUpButton);
    key.WriteDword("ShiftDownButton", game.ShiftDownButton);
    key.WriteDword("TurnLeftButton", game.TurnLeftButton);
    key.WriteDword("TurnRightButton", game.TurnRightButton);
    key.WriteFlag("MetricUnits", game.MetricUnits);
    key.WriteDword("PausedTimeout", game.PausedTimeout);
    key.WriteDword("GradeType", game.GradeType);
    // Stored in the unit the reader expects, where 35 stands for 3.5 percent.
    key.WriteDword("ConstantGrade", mv2::core::TenthsOf(game.ConstantGrade));
    key.WriteFlag("Tracking", game.Tracking);
    key.WriteFlag("USBTracking", game.USBTracking);
    key.WriteFlag("Steering", game.Steering);
    key.WriteDword("Sound", game.Sound);
    key.WriteFlag("AmbientSound", game.AmbientSound);
}
