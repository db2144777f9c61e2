/*
 * Checks how the personal settings are read from and written to the settings store, and how the
 * default birthday is worked out. The profile name sits under the product key kBike and selects
 * the profile key, kAnna here, that holds the other values. Tests put values into the store or
 * into PersonalData, run the read or write, and compare the other side. kPersonalFields drives the
 * comparison of whole records, so a field missing from that table is not compared.
 */
#include "engine/core/personal_settings.h"
#include "engine/core/date_value.h"
#include "engine/core/tests/settings_test_support.h"

#include <ctime>

namespace mv2::core::testing {
namespace {

using P = _PersonalDataStruct;

// These names are added to the expected set of stored values in the write test, so a switch added
// to the store has to be added here as well as to kPersonalFields.
const char* const kStatNames[] = {
    "StatBikeSpeed",   "StatBikeTime",    "StatBikeDistance", "StatBikeLap",  "StatBikeHR",     "StatBikeCadence",
    "StatBikePower",   "StatBikeGear",    "StatBikeGrade",    "StatBikeAlt",  "StatRunSpeed",   "StatRunTime",
    "StatRunDistance", "StatRunLap",      "StatRunHR",        "StatRunGrade", "StatRunAlt",     "StatRowSpeed",
    "StatRowTime",     "StatRowDistance", "StatRowLap",       "StatRowHR",    "StatRowCadence", "StatRowPower",
    "StatRowPace",     "StatRowMeters",
};

// Pairs each name with a pointer to its member. An entry whose name starts with "Stat" must point
// to a bool, because the defaults test fetches it with std::get<bool P::*>, which throws for
// another type.
const std::vector<Field<P>> kPersonalFields = {
    {"ProfileName", &P::ProfileName},
    {"AutoSave", &P::AutoSave},
    {"SaveLocType", &P::SaveLocType},
    {"SaveFolder", &P::SaveFolder},
    {"SampleRate", &P::SampleRate},
    {"ShowGraph", &P::ShowGraph},
    {"StatBikeSpeed", &P::StatBikeSpeed},
    {"StatBikeTime", &P::StatBikeTime},
    {"StatBikeDistance", &P::StatBikeDistance},
    {"StatBikeLap", &P::StatBikeLap},
    {"StatBikeHR", &P::StatBikeHR},
    {"StatBikeCadence", &P::StatBikeCadence},
    {"StatBikePower", &P::StatBikePower},
    {"StatBikeGear", &P::StatBikeGear},
    {"StatBikeGrade", &P::StatBikeGrade},
    {"StatBikeAlt", &P::StatBikeAlt},
    {"StatRunSpeed", &P::StatRunSpeed},
    {"StatRunTime", &P::StatRunTime},
    {"StatRunDistance", &P::StatRunDistance},
    {"StatRunLap", &P::StatRunLap},
    {"StatRunHR", &P::StatRunHR},
    {"StatRunGrade", &P::StatRunGrade},
    {"StatRunAlt", &P::StatRunAlt},
    {"StatRowSpeed", &P::StatRowSpeed},
    {"StatRowTime", &P::StatRowTime},
    {"StatRowDistance", &P::StatRowDistance},
    {"StatRowLap", &P::StatRowLap},
    {"StatRowHR", &P::StatRowHR},
    {"StatRowCadence", &P::StatRowCadence},
    {"StatRowPower", &P::StatRowPower},
    {"StatRowPace", &P::StatRowPace},
    {"StatRowMeters", &P::StatRowMeters},
    {"NumInLeaderBoard", &P::NumInLeaderBoard},
    {"LiveOnlyInLeaderBoard", &P::LiveOnlyInLeaderBoard},
    {"PacerLabels", &P::PacerLabels},
    {"PacerSpeed", &P::PacerSpeed},
    {"DirArrow", &P::DirArrow},
    {"UserWeight", &P::UserWeight},
    {"Gender", &P::Gender},
    {"Birthday", &P::Birthday},
    {"HRHiTarget0", &P::HRHiTarget0},
    {"HRHiTarget1", &P::HRHiTarget1},
    {"HRHiTarget2", &P::HRHiTarget2},
    {"HRLoTarget0", &P::HRLoTarget0},
    {"HRLoTarget1", &P::HRLoTarget1},
    {"HRLoTarget2", &P::HRLoTarget2},
    {"FTLastAge", &P::FTLastAge},
    {"FTLastHeight", &P::FTLastHeight},
    {"ActivityLevel", &P::ActivityLevel},
    {"MaxHR", &P::MaxHR},
    {"DrinkInterval", &P::DrinkInterval},
};

// tm_mon counts from 0 and tm_year from 1900, hence the two corrections. The thirty years are
// taken off inside DefaultBirthday, not here.
int32_t todayThirtyYearsBack() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DefaultBirthday(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

TEST(DefaultBirthday, IsTodayThirtyYearsBack) {
    // A birthday is stored as year * 1000 + day of the year: 15 March 1996 is day 31 + 29 + 15 =
    // 75, which gives 1996075.
    EXPECT_EQ(DefaultBirthday(3, 15, 2026), 1996075);  // 1996 is a leap year
    EXPECT_EQ(DefaultBirthday(12, 31, 2026), 1996366);
    EXPECT_EQ(DefaultBirthday(1, 1, 2027), 1997001);
    EXPECT_EQ(DefaultBirthday(2, 29, 2024), 1994060);  // no 29 February in 1994: day 60 is 1 March
    // Turning the number back into a date uses the calendar of 1994, where day 60 falls one day
    // after 28 February.
    EXPECT_EQ(CDateValue(DefaultBirthday(2, 29, 2024)).longText(), "03-01-1994");
}

using PersonalSettingsTest = SettingsTest;

TEST_F(PersonalSettingsTest, AnEmptyStoreGivesTheDefaults) {
    game->ReadRegistryPersonalData(1);
    // Fields not assigned below are expected to keep the value that a newly constructed record
    // has.
    P expected;
    expected.AutoSave = 1;
    expected.SampleRate = 5;
    expected.ShowGraph = true;
    // Each statistics switch is on by default, so they are set through the table instead of one by
    // one.
    for (const auto& f : kPersonalFields)
        if (std::string(f.name).rfind("Stat", 0) == 0) expected.*std::get<bool P::*>(f.member) = true;
    expected.PacerLabels = true;
    expected.PacerSpeed = true;
    expected.DirArrow = true;
    expected.UserWeight = 150;
    expected.Birthday = todayThirtyYearsBack();
    expected.HRHiTarget0 = 155;
    expected.HRHiTarget1 = 140;
    expected.HRHiTarget2 = 130;
    expected.HRLoTarget0 = 141;
    expected.HRLoTarget1 = 131;
    expected.HRLoTarget2 = 80;
    expected.ActivityLevel = 5;
    expected.DrinkInterval = 15;
    expectSameFields(expected, *game->PersonalData, kPersonalFields);
}

TEST_F(PersonalSettingsTest, StoredValuesAndTheirLimits) {
    // The name goes under the product key, the values after it under the profile key it selects.
    setText(kBike, "ProfileName", "Anna");
    setDword(kAnna, "StatRowPace", 0);
    // A number other than 0 or 1 reads as true, and the bool in memory no longer knows that it was
    // a 2.
    setDword(kAnna, "StatRunLap", 2);
    setDword(kAnna, "UserWeight", 180);
    setDword(kAnna, "Birthday", 1980123);
    // 254 characters is the longest folder that is taken; the second half of this test tries one
    // more.
    setText(kAnna, "SaveFolder", std::string(254, 'f'));
    game->ReadRegistryPersonalData(1);
    const P& p = *game->PersonalData;
    EXPECT_EQ(p.ProfileName, "Anna");
    EXPECT_FALSE(p.StatRowPace);
    EXPECT_TRUE(p.StatRunLap);
    EXPECT_EQ(p.UserWeight, 180);
    EXPECT_EQ(p.Birthday, 1980123);
    EXPECT_EQ(p.SaveFolder.size(), 254u);

    // A switch stored as 2 is written back as 1.
    game->WriteRegistryPersonalData(true);
    // The write starts from the bool, so the stored 2 is normalised.
    EXPECT_EQ(dword(kAnna, "StatRunLap"), 1);

    // A name too long for its field is not taken; the field keeps the name it had.
    setText(kBike, "ProfileName", std::string(300, 'n'));
    setText(kAnna, "SaveFolder", std::string(255, 'f'));
    game->ReadRegistryPersonalData(1);
    EXPECT_EQ(game->PersonalData->ProfileName, "Anna");
    EXPECT_EQ(game->PersonalData->SaveFolder, "");
}

TEST_F(PersonalSettingsTest, WithoutAStoredProfileNameTheProductKeyServes) {
    // Both keys hold a weight. With no profile name to select kAnna, the 170 under the product key
    // must win over the 120.
    setDword(kBike, "UserWeight", 170);
    setDword(kAnna, "UserWeight", 120);
    game->ReadRegistryPersonalData(1);
    EXPECT_EQ(game->PersonalData->ProfileName, "");
    EXPECT_EQ(game->PersonalData->UserWeight, 170);
}

// Wherever the defaults test also assigns one of these fields, the value here is different. A
// value that was never stored would therefore come back as its default and fail the comparison.
void setProfileChoices(P& p) {
    p.ProfileName = "Anna";
    p.AutoSave = 0;
    p.SaveLocType = 1;
    p.SaveFolder = "/home/anna/rides";
    p.SampleRate = 2;
    p.ShowGraph = false;
    p.StatBikeGear = false;
    p.StatRowMeters = false;
    p.NumInLeaderBoard = 8;
    p.LiveOnlyInLeaderBoard = true;
    p.PacerLabels = false;
    p.PacerSpeed = false;
    p.DirArrow = false;
    p.UserWeight = 132;
    p.Gender = 1;
    // Day 200 of 1988, a leap year: 18 July.
    p.Birthday = 1988200;
    p.HRHiTarget0 = 170;
    p.HRHiTarget1 = 160;
    p.HRHiTarget2 = 150;
    p.HRLoTarget0 = 161;
    p.HRLoTarget1 = 151;
    p.HRLoTarget2 = 90;
    p.FTLastAge = 44;
    p.FTLastHeight = 70;
    p.ActivityLevel = 8;
    p.MaxHR = 190;
    p.DrinkInterval = 20;
}

TEST_F(PersonalSettingsTest, WritingStoresEveryValueAndTheyComeBack) {
    // Reading first fills the fields that setProfileChoices leaves alone, such as the other
    // statistics switches. The profile name it then sets decides which key the write goes to.
    game->ReadRegistryPersonalData(1);
    setProfileChoices(*game->PersonalData);
    game->CharacterData = std::make_unique<CharacterBlock>();
    (*game->CharacterData)[0].Name = "Anna B.";
    game->WriteRegistryPersonalData(true);

    // The test gave record 0 only a name. Writing marks the rider as in use in memory as well as
    // in the store.
    EXPECT_TRUE((*game->CharacterData)[0].Pacer);
    // Nothing but the name may land under the product key, or it would serve as a setting for a
    // rider without a profile.
    EXPECT_EQ(valueNames(kBike), namesOf({"ProfileName"}));
    std::set<std::string> expected = namesOf({"Pacer00",
                                              "Pacer00Name",
                                              "AutoSave",
                                              "SaveLocType",
                                              "SaveFolder",
                                              "SampleRate",
                                              "ShowGraph",
                                              "NumInLeaderBoard",
                                              "LiveOnlyInLeaderBoard",
                                              "PacerLabels",
                                              "PacerSpeed",
                                              "DirArrow",
                                              "UserWeight",
                                              "Gender",
                                              "HRHiTarget0",
                                              "HRHiTarget1",
                                              "HRHiTarget2",
                                              "HRLoTarget0",
                                              "HRLoTarget1",
                                              "HRLoTarget2",
                                              "FTLastGender",
                                              "FTLastWeight",
                                              "FTLastAge",
                                              "FTLastHeight",
                                              "ActivityLevel",
                                              "MaxHR",
                                              "DrinkInterval",
                                              "Birthday"});
    // The sets are compared whole, so a value that is missing and one that is stored in excess
    // both fail: 28 names above plus these 26.
    expected.insert(std::begin(kStatNames), std::end(kStatNames));
    EXPECT_EQ(valueNames(kAnna), expected);
    EXPECT_EQ(dword(kAnna, "Pacer00"), 1);
    EXPECT_EQ(text(kAnna, "Pacer00Name"), "Anna B.");
    // These four are written as 0 whatever the record holds; FTLastAge was 44 and FTLastHeight 70
    // just before the write.
    for (const char* ft : {"FTLastGender", "FTLastWeight", "FTLastAge", "FTLastHeight"})
        EXPECT_EQ(dword(kAnna, ft), 0) << ft;

    // A copy is taken because the engine is restarted before the comparison.
    P written = *game->PersonalData;
    restartEngine();
    game->ReadRegistryPersonalData(1);
    // The copy still holds 44 and 70, while the store gives back the zeros checked above.
    written.FTLastAge = 0;
    written.FTLastHeight = 0;
    expectSameFields(written, *game->PersonalData, kPersonalFields);
}

TEST_F(PersonalSettingsTest, WithoutRiderRecordsTheOwnRiderIsStillMarkedInUse) {
    game->ReadRegistryPersonalData(1);
    game->PersonalData->ProfileName = "Anna";
    // No CharacterData is set up here, so there is no name to write. The stored one must survive,
    // though Pacer00 is still set.
    setText(kAnna, "Pacer00Name", "kept");
    game->WriteRegistryPersonalData(true);
    EXPECT_EQ(dword(kAnna, "Pacer00"), 1);
    EXPECT_EQ(text(kAnna, "Pacer00Name"), "kept");
}

}  // namespace
}  // namespace mv2::core::testing
