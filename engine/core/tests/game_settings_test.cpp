/*
 * Checks how the game settings are read from the store, corrected and written back. A test stores
 * numbers under the product key (kBike) or the profile key (kAnna), calls ReadRegistryGameData and
 * looks at game->GameData. The saving tests change that record, write it, restart the engine and
 * read again, which shows what is stored, what is rounded and what returns to its default.
 * WriteRegistryGameData(true) stores the full set of ride choices, and false a small part of it.
 */
#include "engine/core/tests/settings_test_support.h"

#include <functional>

namespace mv2::core::testing {
namespace {

using G = _GameStruct;

// The fields that expectSameFields compares. BackgroundColour and OwnSlot are not among them and
// are checked on their own below; a new member goes unchecked until it is listed here.
const std::vector<Field<G>> kGameFields = {
    {"CircleLogo", &G::CircleLogo},
    {"UseBitmapCopyright", &G::UseBitmapCopyright},
    {"SoloCameraMode", &G::SoloCameraMode},
    {"SoloCameraRearView", &G::SoloCameraRearView},
    {"SoloCameraLookAt", &G::SoloCameraLookAt},
    {"LANCameraMode", &G::LANCameraMode},
    {"LANCameraRearView", &G::LANCameraRearView},
    {"LANCameraLookAt", &G::LANCameraLookAt},
    {"RearViewHoldSecs", &G::RearViewHoldSecs},
    {"RearViewCycleSecs", &G::RearViewCycleSecs},
    {"UseStaticCameras", &G::UseStaticCameras},
    {"HUDMode", &G::HUDMode},
    {"WideAspectRatio", &G::WideAspectRatio},
    {"ScreenRes", &G::ScreenRes},
    {"Show32Bit", &G::Show32Bit},
    {"VSync", &G::VSync},
    {"CourseID", &G::CourseID},
    {"RegistryCourseID", &G::RegistryCourseID},
    {"Sport", &G::Sport},
    {"CollisionResponse", &G::CollisionResponse},
    {"AutoStartStop", &G::AutoStartStop},
    {"ShiftUpButton", &G::ShiftUpButton},
    {"ShiftDownButton", &G::ShiftDownButton},
    {"TurnLeftButton", &G::TurnLeftButton},
    {"TurnRightButton", &G::TurnRightButton},
    {"MetricUnits", &G::MetricUnits},
    {"PausedTimeout", &G::PausedTimeout},
    {"GradeType", &G::GradeType},
    {"ConstantGrade", &G::ConstantGrade},
    {"FixedGear", &G::FixedGear},
    {"Tracking", &G::Tracking},
    {"USBTracking", &G::USBTracking},
    {"Steering", &G::Steering},
    {"Sound", &G::Sound},
    {"AmbientSound", &G::AmbientSound},
    {"Volume", &G::Volume},
    {"NumBikes", &G::NumBikes},
    {"Gear", &G::Gear},
    {"HeartRate", &G::HeartRate},
    {"SentGrade", &G::SentGrade},
    {"ShowStartMessage", &G::ShowStartMessage},
};

class GameSettingsTest : public SettingsTest {};

// Fields not set on the expected record keep the struct's initial values. The second half reads
// again from the same empty store to tell apart what a reading resets and what it leaves.
TEST_F(GameSettingsTest, AnEmptyStoreGivesTheDefaults) {
    game->ReadRegistryGameData();
    G expected;
    expected.CircleLogo = true;
    expected.RearViewHoldSecs = 4;
    expected.RearViewCycleSecs = 15;
    expected.HUDMode = 1;
    expected.CollisionResponse = 1;
    expected.PausedTimeout = 21600;
    expected.Volume = 100;
    expected.UseStaticCameras = true;
    expected.Gear = 1;
    expected.ShowStartMessage = true;
    expectSameFields(expected, *game->GameData, kGameFields);
    EXPECT_EQ(game->GameData->BackgroundColour.alpha, 255);

    // Later readings reset the settings and the live values but keep the rest.
    game->GameData->Gear = 7;
    game->GameData->NumBikes = 3;
    // The first reading turned this on; a later one must not do so again, or the start message
    // would return after it was switched off.
    game->GameData->ShowStartMessage = false;
    game->GameData->OwnSlot = 4;
    game->ReadRegistryGameData();
    EXPECT_EQ(game->GameData->Gear, 1);
    EXPECT_EQ(game->GameData->NumBikes, 0);
    EXPECT_FALSE(game->GameData->ShowStartMessage);
    EXPECT_EQ(game->GameData->OwnSlot, 4);
}

// Some values are corrected in the light of another. An unknown video mode becomes 0, collision
// response 3 is turned into 1 for sport 1 but stays in the bike sport, and ManualShifting gives
// grade type 1 only where no other type, such as 3, is stored.
TEST_F(GameSettingsTest, StoredValuesAreScaledAndCorrected) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int32_t>> profile;
        std::function<void(const G&)> check;
    } cases[] = {
        {"tenths of a percent", {{"ConstantGrade", 25}}, [](const G& g) { EXPECT_FLOAT_EQ(g.ConstantGrade, 2.5f); }},
        {"a downhill grade stays downhill",
         {{"ConstantGrade", -25}},
         [](const G& g) { EXPECT_FLOAT_EQ(g.ConstantGrade, -2.5f); }},
        {"video mode 99",
         {{"ScreenRes", 99}, {"WideAspectRatio", 1}},
         [](const G& g) {
             // The wide screen setting goes with the rejected mode, although 1 is stored for it.
             EXPECT_EQ(g.ScreenRes, 0);
             EXPECT_FALSE(g.WideAspectRatio);
         }},
        {"negative video mode", {{"ScreenRes", -3}}, [](const G& g) { EXPECT_EQ(g.ScreenRes, 0); }},
        {"wide screen kept with a mode",
         {{"ScreenRes", 102}, {"WideAspectRatio", 1}},
         [](const G& g) { EXPECT_TRUE(g.WideAspectRatio); }},
        {"collisions outside the bike sport",
         {{"Sport", 1}, {"CollisionResponse", 3}},
         [](const G& g) { EXPECT_EQ(g.CollisionResponse, 1); }},
        {"collisions in the bike sport",
         {{"CollisionResponse", 3}},
         [](const G& g) { EXPECT_EQ(g.CollisionResponse, 3); }},
        {"manual shifting becomes a grade type",
         {{"ManualShifting", 1}},
         [](const G& g) { EXPECT_EQ(g.GradeType, 1); }},
        {"manual shifting keeps another grade type",
         {{"ManualShifting", 1}, {"GradeType", 3}},
         [](const G& g) { EXPECT_EQ(g.GradeType, 3); }},
        {"USB tracking wins",
         {{"Tracking", 1}, {"USBTracking", 1}},
         [](const G& g) {
             // Both are stored as on, but the two exclude each other after reading.
             EXPECT_FALSE(g.Tracking);
             EXPECT_TRUE(g.USBTracking);
         }},
        {"switches take any non-zero value", {{"Steering", 2}}, [](const G& g) { EXPECT_TRUE(g.Steering); }},
        {"course number", {{"CourseID", 6}}, [](const G& g) { EXPECT_EQ(g.RegistryCourseID, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case starts from its own data root and a restarted engine, so that a value stored by
        // one, such as Sport, cannot change the correction tested by the next.
        mv2::testing::TempDataRoot root;
        restartEngine();
        withProfile("Anna");
        for (const auto& [name, value] : c.profile) setDword(kAnna, name, value);
        game->ReadRegistryGameData();
        c.check(*game->GameData);
    }
}

// Shows three ways of looking up a value. CircleLogo comes from the product key alone, so the
// profile's 1 is ignored; SoloCameraMode is missing in the profile and falls back to the product
// key's 2; LANCameraMode is in both, and the profile's 4 wins over 3.
TEST_F(GameSettingsTest, ProductKeyValuesAndTheExhibitMode) {
    withProfile("Anna");
    setDword(kBike, "CircleLogo", 0);
    setDword(kBike, "UseStaticCameras", 0);
    setDword(kBike, "SoloCameraMode", 2);
    setDword(kBike, "LANCameraMode", 3);
    setDword(kAnna, "LANCameraMode", 4);  // the profile's own choice wins
    setDword(kAnna, "CircleLogo", 1);     // machine-wide only: not taken from the profile
    // The exhibit mode has to be set before the reading, which chooses the HUD mode by it.
    game->GlobalData = std::make_unique<_GlobalDataStruct>();
    game->GlobalData->KardosaMode = true;
    game->ReadRegistryGameData();
    EXPECT_FALSE(game->GameData->CircleLogo);
    EXPECT_FALSE(game->GameData->UseStaticCameras);
    EXPECT_EQ(game->GameData->SoloCameraMode, 2);
    EXPECT_EQ(game->GameData->LANCameraMode, 4);
    // The exhibit mode gives 3 in place of the usual default of 1.
    EXPECT_EQ(game->GameData->HUDMode, 3);
}

// The test stores nothing under the profile it names, so the 60 can come only from the product
// key; without that fallback the default of 21600 would appear.
TEST_F(GameSettingsTest, WithoutAProfileKeyTheProfileValuesComeFromTheProductKey) {
    withProfile("Nobody");
    setDword(kBike, "PausedTimeout", 60);
    game->ReadRegistryGameData();
    EXPECT_EQ(game->GameData->PausedTimeout, 60);
}

// Fills the record with choices that a reading accepts unchanged, apart from those the test after
// a reload adjusts by hand. Volume and the live values are left alone, as they are not stored.
void setRideChoices(G& g) {
    g.SoloCameraMode = 2;
    g.SoloCameraRearView = true;
    g.SoloCameraLookAt = true;
    g.LANCameraMode = 3;
    g.LANCameraRearView = true;
    g.LANCameraLookAt = true;
    g.RearViewHoldSecs = 6;
    g.RearViewCycleSecs = 20;
    g.HUDMode = 2;
    g.WideAspectRatio = true;
    g.VSync = true;
    // Has to be a mode the reader knows: an unknown one would come back as 0 and take
    // WideAspectRatio with it.
    g.ScreenRes = 103;
    g.Show32Bit = true;
    g.CourseID = 7;
    g.Sport = 2;
    // 1 is also the default, so the comparison after a reload does not depend on the correction
    // made for some sports.
    g.CollisionResponse = 1;
    g.AutoStartStop = true;
    g.ShiftUpButton = 1;
    g.ShiftDownButton = 2;
    g.TurnLeftButton = 3;
    g.TurnRightButton = 4;
    g.MetricUnits = true;
    g.PausedTimeout = 300;
    g.GradeType = 2;
    // Finer than the stored tenths and negative, to show which way the writer cuts.
    g.ConstantGrade = -2.57f;
    // USBTracking stays off here, since a reading with both on would clear Tracking.
    g.Tracking = true;
    g.Steering = true;
    g.Sound = 2;
    g.AmbientSound = true;
}

TEST_F(GameSettingsTest, WritingAllStoresTheRideChoicesAndTheyComeBack) {
    withProfile("Anna");
    game->ReadRegistryGameData();
    setRideChoices(*game->GameData);
    game->WriteRegistryGameData(true);

    // The product key still holds just the profile's name, so the writer put nothing there.
    EXPECT_EQ(valueNames(kBike), namesOf({"ProfileName"}));
    EXPECT_EQ(text(kBike, "ProfileName"), "Anna");
    // The whole set of names is compared, so an extra value fails the test too. ManualShifting is
    // stored although the record's compared fields have no such member.
    EXPECT_EQ(valueNames(kAnna), namesOf({"SoloCameraMode",
                                          "SoloCameraRearView",
                                          "SoloCameraLookAt",
                                          "LANCameraMode",
                                          "LANCameraRearView",
                                          "LANCameraLookAt",
                                          "RearViewHoldSecs",
                                          "RearViewCycleSecs",
                                          "HUDMode",
                                          "WideAspectRatio",
                                          "VSync",
                                          "ScreenRes",
                                          "Show32Bit",
                                          "CourseID",
                                          "Sport",
                                          "CollisionResponse",
                                          "AutoStartStop",
                                          "ManualShifting",
                                          "ShiftUpButton",
                                          "ShiftDownButton",
                                          "TurnLeftButton",
                                          "TurnRightButton",
                                          "MetricUnits",
                                          "PausedTimeout",
                                          "GradeType",
                                          "ConstantGrade",
                                          "Tracking",
                                          "USBTracking",
                                          "Steering",
                                          "Sound",
                                          "AmbientSound"}));
    EXPECT_EQ(dword(kAnna, "ConstantGrade"), -25);  // truncated toward zero
    // With 0 stored, the next reading has no reason to replace the grade type.
    EXPECT_EQ(dword(kAnna, "ManualShifting"), 0);
    EXPECT_EQ(dword(kAnna, "Steering"), 1);

    // Copied before the restart and then adjusted below to what a reading is expected to give.
    G written = *game->GameData;
    restartEngine();
    withProfile("Anna");
    game->ReadRegistryGameData();
    written.ConstantGrade = -2.5f;  // stored as tenths
    // The stored course number 7 comes back in both members, while before the save only CourseID
    // held it.
    written.RegistryCourseID = written.CourseID;
    written.HUDMode = 1;  // written for other programs, never read back
    // VSync is stored as well, yet it is off after a reading.
    written.VSync = false;
    expectSameFields(written, *game->GameData, kGameFields);
}

// The record is full of other choices, so the four names show that the rest is really left out and
// not merely unset.
TEST_F(GameSettingsTest, WritingTheSubsetStoresOnlyTheVideoModeSportAndCourse) {
    withProfile("Anna");
    game->ReadRegistryGameData();
    setRideChoices(*game->GameData);
    game->WriteRegistryGameData(false);
    EXPECT_EQ(valueNames(kBike), namesOf({"ProfileName"}));
    EXPECT_EQ(valueNames(kAnna), namesOf({"ScreenRes", "Show32Bit", "Sport", "CourseID"}));
    EXPECT_EQ(dword(kAnna, "ScreenRes"), 103);
    EXPECT_EQ(dword(kAnna, "Sport"), 2);
    EXPECT_EQ(dword(kAnna, "CourseID"), 7);
}

// Reading and saving again must not move a stored value, on either side of zero. 7 is read as
// 0.7f, just below 0.7, and simply cutting ten times that would store 6; yet rounding to the
// nearest tenth would break the rule that -2.57 is stored as -25. INT32_MIN is read as the float
// -214748368, and ten times that is below the smallest int32_t, so the writer has to limit it
// before converting.
TEST_F(GameSettingsTest, ConstantGradeTenthsSurviveSaveAndReload) {
    withProfile("Anna");
    game->ReadRegistryGameData();
    // Tenths whose float grade, times ten in double, would fall just below the whole number,
    // and the ends of the DWORD, whose grade times ten lies just outside it in float.
    for (int32_t tenths : {0, 7, -7, 14, 19, -23, 28, -157, 299, -300, INT32_MAX, INT32_MIN}) {
        setDword(kAnna, "ConstantGrade", tenths);
        game->ReadRegistryGameData();
        game->WriteRegistryGameData(true);
        EXPECT_EQ(dword(kAnna, "ConstantGrade"), tenths);
    }
}

}  // namespace
}  // namespace mv2::core::testing
