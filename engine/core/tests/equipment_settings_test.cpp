/*
 * Checks how the equipment settings are read from the store, corrected and written back. A test
 * stores numbers under the product key (kBike) or the profile key (kAnna), calls
 * ReadRegistryEquipmentData and looks at game->EquipData. The saving tests also change that
 * record, write it, restart the engine and read again, so that what comes back can only be from
 * the store. Writing has two separate passes, chosen by its argument: true stores the machine
 * settings, false the steering calibration.
 */
#include "engine/core/tests/equipment_library_double.h"
#include "engine/core/tests/settings_test_support.h"

#include <functional>

namespace mv2::core::testing {
namespace {

using E = _EquipmentStruct;

// Pairs a name with a member so that expectSameFields can compare two records field by field. A
// new member of the struct goes unchecked until it is added here.
const std::vector<Field<E>> kEquipmentFields = {
    {"TacxScale", &E::TacxScale},
    {"TacxSerial", &E::TacxSerial},
    {"EquipID", &E::EquipID},
    {"ComPort", &E::ComPort},
    {"TrainerType", &E::TrainerType},
    {"DaumPerson", &E::DaumPerson},
    {"Reverse", &E::Reverse},
    {"JoystickSteering", &E::JoystickSteering},
    {"WheelCir", &E::WheelCir},
    {"WheelCirMM", &E::WheelCirMM},
    {"TurnMult", &E::TurnMult},
    {"DeadZone", &E::DeadZone},
    {"CrashAngle", &E::CrashAngle},
    {"ExternalSteering", &E::ExternalSteering},
    {"ExternalHR", &E::ExternalHR},
    {"Firstbeat", &E::Firstbeat},
    {"SteeringMaxLeft", &E::SteeringMaxLeft},
    {"SteeringCenter", &E::SteeringCenter},
    {"SteeringMaxRight", &E::SteeringMaxRight},
    {"RawSteeringMaxLeft", &E::RawSteeringMaxLeft},
    {"RawSteeringMaxRight", &E::RawSteeringMaxRight},
    {"RawSteeringCenter", &E::RawSteeringCenter},
    {"RawSteeringScale", &E::RawSteeringScale},
    {"SpeedChannelID", &E::SpeedChannelID},
    {"HRChannelID", &E::HRChannelID},
    {"CadenceChannelID", &E::CadenceChannelID},
    {"SteeringChannelID", &E::SteeringChannelID},
};

// The part of the record that WriteRegistryEquipmentData(false) stores, and so the only part that
// can be compared after that pass.
const std::vector<Field<E>> kCalibrationFields = {
    {"SteeringMaxLeft", &E::SteeringMaxLeft},         {"SteeringCenter", &E::SteeringCenter},
    {"SteeringMaxRight", &E::SteeringMaxRight},       {"RawSteeringMaxLeft", &E::RawSteeringMaxLeft},
    {"RawSteeringMaxRight", &E::RawSteeringMaxRight}, {"RawSteeringCenter", &E::RawSteeringCenter},
    {"RawSteeringScale", &E::RawSteeringScale},
};

class EquipmentSettingsTest : public SettingsTest {};

// Fields not set on the expected record keep the struct's own initial values, so the test also
// shows that reading an empty store leaves those as they are.
TEST_F(EquipmentSettingsTest, AnEmptyStoreGivesTheDefaults) {
    game->ReadRegistryEquipmentData();
    E expected;
    expected.TacxScale = 100;
    expected.WheelCir = 83.0f;  // a wheel of 2108 mm, not the stored-value scaling of the default
    expected.WheelCirMM = 2108;
    expected.TurnMult = 0.3f;
    expected.DeadZone = 10;
    expected.SteeringMaxLeft = -127;
    expected.SteeringMaxRight = 127;
    expected.RawSteeringMaxLeft = 65000;
    expected.RawSteeringCenter = 32768;
    expected.RawSteeringScale = 32767;
    expectSameFields(expected, *game->EquipData, kEquipmentFields);
}

// A Tacx scale is accepted from 80 to 120, both included, and becomes 100 outside that range.
// Device types 29 and 30 drop the steering devices 2 and 3 but 29 keeps device 1, and type 28
// keeps device 2. The double returns the stored EquipID as the device type, so the cases choose
// the type directly.
TEST_F(EquipmentSettingsTest, StoredValuesAreScaledAndClamped) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int32_t>> profile;
        std::function<void(const E&)> check;
    } cases[] = {
        {"tenths of the turn multiplier", {{"TurnMult", 25}}, [](const E& e) { EXPECT_FLOAT_EQ(e.TurnMult, 2.5f); }},
        {"hundredths of an inch",
         {{"WheelCir", 8300}},
         [](const E& e) {
             // 8300 hundredths are 83.00 inches; times 25.4 that is 2108.2, kept as 2108 whole
             // millimetres.
             EXPECT_FLOAT_EQ(e.WheelCir, 83.0f);
             EXPECT_EQ(e.WheelCirMM, 2108);
         }},
        {"millimetres win over inches",
         {{"WheelCir", 8300}, {"WheelCirMM", 2096}},
         [](const E& e) { EXPECT_EQ(e.WheelCirMM, 2096); }},
        {"scale 79", {{"TacxScale", 79}}, [](const E& e) { EXPECT_EQ(e.TacxScale, 100); }},
        {"scale 121", {{"TacxScale", 121}}, [](const E& e) { EXPECT_EQ(e.TacxScale, 100); }},
        {"scale 80", {{"TacxScale", 80}}, [](const E& e) { EXPECT_EQ(e.TacxScale, 80); }},
        {"scale 120", {{"TacxScale", 120}}, [](const E& e) { EXPECT_EQ(e.TacxScale, 120); }},
        {"crash angle 5", {{"CrashAngle", 5}}, [](const E& e) { EXPECT_EQ(e.CrashAngle, 1); }},
        {"USB trainer steers itself",
         {{"EquipID", 29}, {"ExternalSteering", 2}},
         [](const E& e) { EXPECT_EQ(e.ExternalSteering, 0); }},
        {"USB sensor set steers itself",
         {{"EquipID", 30}, {"ExternalSteering", 3}},
         [](const E& e) { EXPECT_EQ(e.ExternalSteering, 0); }},
        {"USB trainer keeps steering device 1",
         {{"EquipID", 29}, {"ExternalSteering", 1}},
         [](const E& e) { EXPECT_EQ(e.ExternalSteering, 1); }},
        {"other machines keep their steering device",
         {{"EquipID", 28}, {"ExternalSteering", 2}},
         [](const E& e) { EXPECT_EQ(e.ExternalSteering, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case starts from its own data root and a restarted engine, so that a value stored by
        // one, such as WheelCirMM, cannot decide the result of the next.
        mv2::testing::TempDataRoot root;
        restartEngine();
        withProfile("Anna");
        for (const auto& [name, value] : c.profile) setDword(kAnna, name, value);
        game->ReadRegistryEquipmentData();
        c.check(*game->EquipData);
    }
}

// The sport passed to GetEquipmentID comes from the game record in memory, not from the store: 2
// is set there after the game data was read. TacxSerial is stored under both keys to show that the
// product key's 7711 is taken and the profile's 1 ignored.
TEST_F(EquipmentSettingsTest, TheDeviceTypeIsAskedForTheRidesSport) {
    withProfile("Anna");
    game->ReadRegistryGameData();
    game->GameData->Sport = 2;
    setDword(kAnna, "EquipID", 4);
    setDword(kBike, "TacxSerial", 7711);
    setDword(kAnna, "TacxSerial", 1);  // machine-wide only
    game->ReadRegistryEquipmentData();
    EXPECT_EQ(equipmentLibraryDouble().lastSport, 2);
    EXPECT_EQ(equipmentLibraryDouble().lastIndex, 4);
    EXPECT_EQ(game->EquipData->TacxSerial, 7711);
}

TEST_F(EquipmentSettingsTest, SensorNumbersAreKeptWhenNotStored) {
    withProfile("Anna");
    game->ReadRegistryEquipmentData();
    // Neither value is in the store. The second reading leaves the sensor number alone but puts
    // the port back to its default of 0, so a sensor number in memory is not lost by reading
    // again.
    game->EquipData->HRChannelID = 4321;
    game->EquipData->ComPort = 5;
    game->ReadRegistryEquipmentData();
    EXPECT_EQ(game->EquipData->HRChannelID, 4321);
    EXPECT_EQ(game->EquipData->ComPort, 0);
}

// Fills the record with values the reader accepts unchanged, such as a scale of 110, or steering
// device 2 with device type 12. The calibration values differ from the defaults, so one that was
// not stored shows up after a reload.
void setMachineChoices(E& e) {
    e.EquipID = 12;
    e.ComPort = 3;
    e.TacxScale = 110;
    e.TrainerType = 2;
    e.DaumPerson = 4;
    e.Reverse = true;
    e.JoystickSteering = true;
    e.WheelCirMM = 2096;
    // Finer than the stored tenths on purpose: 25.7 tenths are cut to 25, and 2.5 comes back.
    e.TurnMult = 2.57f;
    e.DeadZone = 14;
    e.CrashAngle = 1;
    e.ExternalSteering = 2;
    e.ExternalHR = 1;
    e.Firstbeat = true;
    e.SteeringMaxLeft = -120;
    e.SteeringCenter = 3;
    e.SteeringMaxRight = 118;
    e.RawSteeringMaxLeft = 64000;
    e.RawSteeringMaxRight = 100;
    e.RawSteeringCenter = 32000;
    e.RawSteeringScale = 31000;
    e.SpeedChannelID = 101;
    e.HRChannelID = 102;
    e.CadenceChannelID = 103;
    e.SteeringChannelID = 104;
}

TEST_F(EquipmentSettingsTest, WritingAllStoresTheMachineSettingsAndTheyComeBack) {
    withProfile("Anna");
    game->ReadRegistryEquipmentData();
    setMachineChoices(*game->EquipData);
    game->WriteRegistryEquipmentData(true);
    // The product key still holds just the profile's name, so the writer put nothing there.
    EXPECT_EQ(valueNames(kBike), namesOf({"ProfileName"}));
    // The whole set of names is compared, so a value stored in addition fails the test as much as
    // a missing one.
    EXPECT_EQ(valueNames(kAnna),
              namesOf({"EquipID", "ComPort", "TacxScale", "TrainerType", "DaumPerson", "Reverse", "JoystickSteering",
                       "WheelCirMM", "TurnMult", "DeadZone", "CrashAngle", "ExternalSteering", "ExternalHR",
                       "Firstbeat", "SpeedChannelID", "CadenceChannelID", "HRChannelID"}));
    EXPECT_EQ(dword(kAnna, "TurnMult"), 25);

    // Copied before the restart, because the reading that follows fills the engine's record anew.
    E written = *game->EquipData;
    restartEngine();
    withProfile("Anna");
    game->ReadRegistryEquipmentData();
    // Not stored by this writer: the calibration has its own pass, the steering sensor
    // number and the wheel in inches are set elsewhere.
    E expected = written;
    expected.TurnMult = 2.5f;
    // The inches are not stored, so the default returns even though the stored circumference is
    // 2096 mm.
    expected.WheelCir = 83.0f;
    expected.SteeringMaxLeft = -127;
    expected.SteeringCenter = 0;
    expected.SteeringMaxRight = 127;
    expected.RawSteeringMaxLeft = 65000;
    expected.RawSteeringMaxRight = 0;
    expected.RawSteeringCenter = 32768;
    expected.RawSteeringScale = 32767;
    expected.SteeringChannelID = 0;
    expectSameFields(expected, *game->EquipData, kEquipmentFields);
}

// The machine settings are set in memory too, but this pass must not store them. After the restart
// only the calibration is compared, as the other fields fall back to their defaults.
TEST_F(EquipmentSettingsTest, WritingTheSubsetStoresTheSteeringCalibrationAndItComesBack) {
    withProfile("Anna");
    game->ReadRegistryEquipmentData();
    setMachineChoices(*game->EquipData);
    game->WriteRegistryEquipmentData(false);
    EXPECT_EQ(valueNames(kBike), namesOf({"ProfileName"}));
    EXPECT_EQ(valueNames(kAnna), namesOf({"SteeringMaxLeft", "SteeringCenter", "SteeringMaxRight", "RawSteeringMaxLeft",
                                          "RawSteeringMaxRight", "RawSteeringCenter", "RawSteeringScale"}));
    E written = *game->EquipData;
    restartEngine();
    withProfile("Anna");
    game->ReadRegistryEquipmentData();
    expectSameFields(written, *game->EquipData, kCalibrationFields);
}

// Reading and saving again must not move a stored value. 7 is read as 0.7f, which lies just below
// 0.7, so simply cutting ten times that in double would give 6. INT32_MAX becomes the float
// 214748368, and ten times that no longer fits an int32_t, so the writer has to limit it. Rounding
// to the nearest tenth is no way out, since 2.57 must still be stored as 25.
TEST_F(EquipmentSettingsTest, TurnMultiplierTenthsSurviveSaveAndReload) {
    withProfile("Anna");
    game->ReadRegistryEquipmentData();
    for (int32_t tenths : {1, 3, 7, 9, 13, 14, 25, 99, INT32_MAX}) {
        setDword(kAnna, "TurnMult", tenths);
        game->ReadRegistryEquipmentData();
        game->WriteRegistryEquipmentData(true);
        EXPECT_EQ(dword(kAnna, "TurnMult"), tenths);
    }
}

}  // namespace
}  // namespace mv2::core::testing
