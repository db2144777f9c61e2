// The personal record's reader and writer.
#include "engine/core/mv2_game.h"

#include "engine/core/date_value.h"
#include "engine/core/personal_settings.h"
#include "engine/core/settings_reg_key.h"

#include <ctime>

namespace {

constexpr size_t kProfileNameSize = 255;
constexpr size_t kSaveFolderSize = 255;

// The heads-up display switches, in the order they are stored.
constexpr bool _PersonalDataStruct::*kStatSwitches[] = {
    &_PersonalDataStruct::StatBikeSpeed,    &_PersonalDataStruct::StatBikeTime,
    &_PersonalDataStruct::StatBikeDistance, &_PersonalDataStruct::StatBikeLap,
    &_PersonalDataStruct::StatBikeHR,       &_PersonalDataStruct::StatBikeCadence,
    &_PersonalDataStruct::StatBikePower,    &_PersonalDataStruct::StatBikeGear,
    &_PersonalDataStruct::StatBikeGrade,    &_PersonalDataStruct::StatBikeAlt,
    &_PersonalDataStruct::StatRunSpeed,     &_PersonalDataStruct::StatRunTime,
    &_PersonalDataStruct::StatRunDistance,  &_PersonalDataStruct::StatRunLap,
    &_PersonalDataStruct::StatRunHR,        &_PersonalDataStruct::StatRunGrade,
    &_PersonalDataStruct::StatRunAlt,       &_PersonalDataStruct::StatRowSpeed,
    &_PersonalDataStruct::StatRowTime,      &_PersonalDataStruct::StatRowDistance,
    &_PersonalDataStruct::StatRowLap,       &_PersonalDataStruct::StatRowHR,
    &_PersonalDataStruct::StatRowCadence,   &_PersonalDataStruct::StatRowPower,
    &_PersonalDataStruct::StatRowPace,      &_PersonalDataStruct::StatRowMeters,
};
// Entry i here is the registry name of entry i in kStatSwitches. Reader and writer walk both
// tables by one index, so a switch must be added at the same place in each.
constexpr const char* kStatSwitchNames[] = {
    "StatBikeSpeed",   "StatBikeTime",    "StatBikeDistance", "StatBikeLap",  "StatBikeHR",     "StatBikeCadence",
    "StatBikePower",   "StatBikeGear",    "StatBikeGrade",    "StatBikeAlt",  "StatRunSpeed",   "StatRunTime",
    "StatRunDistance", "StatRunLap",      "StatRunHR",        "StatRunGrade", "StatRunAlt",     "StatRowSpeed",
    "StatRowTime",     "StatRowDistance", "StatRowLap",       "StatRowHR",    "StatRowCadence", "StatRowPower",
    "StatRowPace",     "StatRowMeters",
};
// Checks the counts only: two swapped names would still compile and store each switch under the
// other's name. Adding a switch means raising 26 as well.
static_assert(std::size(kStatSwitches) == 26 && std::size(kStatSwitchNames) == 26);

struct Today {
    int month, day, year;
};

// tm_mon counts from 0 and tm_year from 1900, so a tm_mon of 2 and a tm_year of 120 become month 3
// and year 2020. localtime_r fills the local struct instead of one shared by the process.
Today LocalToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

// Sets the values a profile starts from before the registry is read. ProfileName, FTLastGender and
// FTLastWeight are not touched, so they keep what the record already holds.
void SetPersonalDefaults(_PersonalDataStruct& p) {
    p.AutoSave = 1;
    p.SaveLocType = 0;
    p.SaveFolder.clear();
    p.SampleRate = 5;
    p.ShowGraph = true;
    for (auto field : kStatSwitches) p.*field = true;
    p.NumInLeaderBoard = 0;
    p.LiveOnlyInLeaderBoard = false;
    p.PacerLabels = true;
    p.PacerSpeed = true;
    p.DirArrow = true;
    p.UserWeight = 150;
    p.Gender = 0;
    Today today = LocalToday();
    // On 15 March 2020 this gives 15 March 1990, the 74th day of that year, which is 1990074 as a
    // date value.
    p.Birthday = mv2::core::DefaultBirthday(today.month, today.day, today.year);
    // The three zones follow each other from high to low without a gap: 141 to 155, 131 to 140 and
    // 80 to 130. Moving one inner bound means moving its neighbour too.
    p.HRHiTarget0 = 155;
    p.HRHiTarget1 = 140;
    p.HRHiTarget2 = 130;
    p.HRLoTarget0 = 141;
    p.HRLoTarget1 = 131;
    p.HRLoTarget2 = 80;
    p.FTLastAge = 0;
    p.FTLastHeight = 0;
    p.ActivityLevel = 5;
    p.MaxHR = 0;
    p.DrinkInterval = 15;
}

// The value names must match those in WriteRegistryPersonalData. A new setting needs a default
// above, a read here and a write there under the same name.
void ReadProfilePersonalValues(const CSettingsRegKey& key, _PersonalDataStruct& p) {
    key.ReadDword("AutoSave", p.AutoSave);
    key.ReadDword("SaveLocType", p.SaveLocType);
    key.ReadText("SaveFolder", p.SaveFolder, kSaveFolderSize);
    key.ReadDword("SampleRate", p.SampleRate);
    key.ReadFlag("ShowGraph", p.ShowGraph);
    for (size_t i = 0; i < std::size(kStatSwitches); ++i) key.ReadFlag(kStatSwitchNames[i], p.*kStatSwitches[i]);
    key.ReadDword("NumInLeaderBoard", p.NumInLeaderBoard);
    key.ReadFlag("LiveOnlyInLeaderBoard", p.LiveOnlyInLeaderBoard);
    key.ReadFlag("PacerLabels", p.PacerLabels);
    key.ReadFlag("PacerSpeed", p.PacerSpeed);
    key.ReadFlag("DirArrow", p.DirArrow);
    key.ReadDword("UserWeight", p.UserWeight);
    key.ReadDword("Gender", p.Gender);
    key.ReadDword("HRHiTarget0", p.HRHiTarget0);
    key.ReadDword("HRHiTarget1", p.HRHiTarget1);
    key.ReadDword("HRHiTarget2", p.HRHiTarget2);
    key.ReadDword("HRLoTarget0", p.HRLoTarget0);
    key.ReadDword("HRLoTarget1", p.HRLoTarget1);
    key.ReadDword("HRLoTarget2", p.HRLoTarget2);
    // Of the four fitness-test values only age and height are read. The writer stores 0 for all
    // four, so a saved profile gives 0 here.
    key.ReadDword("FTLastAge", p.FTLastAge);
    key.ReadDword("FTLastHeight", p.FTLastHeight);
    key.ReadDword("ActivityLevel", p.ActivityLevel);
    key.ReadDword("MaxHR", p.MaxHR);
    key.ReadDword("DrinkInterval", p.DrinkInterval);
    key.ReadDword("Birthday", p.Birthday);
}

}  // namespace

namespace mv2::core {

// The date comes in as arguments and not from the clock, so the same date gives the same birthday
// on any day it is asked for.
int32_t DefaultBirthday(int month, int day, int year) {
    CDateValue date;
    date.SetDate(month, day, year - kDefaultRiderAge);
    return date.value();
}

}  // namespace mv2::core

void MV2Game::ReadRegistryPersonalData(int) {
    // The record is made once and refilled in place on later calls, so its address stays the same,
    // but changes not yet written to the registry are lost.
    if (!PersonalData) PersonalData = std::make_unique<_PersonalDataStruct>();
    _PersonalDataStruct& p = *PersonalData;
    // The defaults go in first; set after the reads, they would overwrite the stored values.
    SetPersonalDefaults(p);
    // The name is read ahead of the other values because it names the subkey they are kept below.
    ProductKeyForRead().ReadText("ProfileName", p.ProfileName, kProfileNameSize);
    ReadProfilePersonalValues(ProfileKeyForRead(), p);
}

void MV2Game::WriteRegistryPersonalData(bool) {
    if (!PersonalData) return;
    const _PersonalDataStruct& p = *PersonalData;
    CSettingsRegKey key = ProfileKeyForWrite();
    // The user's own rider record is always in use.
    key.WriteDword("Pacer00", 1);
    // Marks record 0 as used in memory too, to agree with the 1 just written. Without
    // CharacterData the flag is still written, but Pacer00Name is not.
    if (CharacterData) {
        (*CharacterData)[0].Pacer = true;
        key.WriteText("Pacer00Name", (*CharacterData)[0].Name);
    }
    key.WriteDword("AutoSave", p.AutoSave);
    key.WriteDword("SaveLocType", p.SaveLocType);
    key.WriteText("SaveFolder", p.SaveFolder);
    key.WriteDword("SampleRate", p.SampleRate);
    key.WriteFlag("ShowGraph", p.ShowGraph);
    for (size_t i = 0; i < std::size(kStatSwitches); ++i) key.WriteFlag(kStatSwitchNames[i], p.*kStatSwitches[i]);
    key.WriteDword("NumInLeaderBoard", p.NumInLeaderBoard);
    key.WriteFlag("LiveOnlyInLeaderBoard", p.LiveOnlyInLeaderBoard);
    key.WriteFlag("PacerLabels", p.PacerLabels);
    key.WriteFlag("PacerSpeed", p.PacerSpeed);
    key.WriteFlag("DirArrow", p.DirArrow);
    key.WriteDword("UserWeight", p.UserWeight);
    key.WriteDword("Gender", p.Gender);
    key.WriteDword("HRHiTarget0", p.HRHiTarget0);
    key.WriteDword("HRHiTarget1", p.HRHiTarget1);
    key.WriteDword("HRHiTarget2", p.HRHiTarget2);
    key.WriteDword("HRLoTarget0", p.HRLoTarget0);
    key.WriteDword("HRLoTarget1", p.HRLoTarget1);
    key.WriteDword("HRLoTarget2", p.HRLoTarget2);
    // The fitness-test values are no longer kept.
    key.WriteDword("FTLastGender", 0);
    key.WriteDword("FTLastWeight", 0);
    key.WriteDword("FTLastAge", 0);
    key.WriteDword("FTLastHeight", 0);
    key.WriteDword("ActivityLevel", p.ActivityLevel);
    key.WriteDword("MaxHR", p.MaxHR);
    key.WriteDword("DrinkInterval", p.DrinkInterval);
    key.WriteDword("Birthday", p.Birthday);
}
