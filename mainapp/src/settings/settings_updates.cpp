/*
 * Applies one settings change from the menus to the records in memory. ApplyDataUpdateFromUI finds
 * the row of kSettings whose id matches the element, checks that the engine's records exist, runs
 * the row's handler and then sends the lists named by its refresh group. Handlers write either to
 * the engine's game, personal, equipment and global records or to the selected course's copy,
 * whose values reach the engine later through MenuSettings. Nothing here writes the registry. A
 * handler returns false when its parameter could not be read, and then no list is sent.
 */
#include "mainapp/src/settings/settings_updates.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/course_bsp_path.h"
#include "mainapp/src/settings/equipment_catalog.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/settings_conversions.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/update_params.h"

#include <tinyxml2.h>

#include <cmath>
#include <string>

namespace mv2::mainapp {

namespace {

using tinyxml2::XMLElement;

constexpr int kRowSport = 2;
// The two values PausedTimeout can take from the menus: a pause that is switched off is stored as
// the larger value, not as a separate flag.
constexpr int32_t kPauseOn = 120;
constexpr int32_t kPauseOff = 21600;
// Pacer speeds are kept in tenths, so this is 99.9. It is given to empty slots and to pacers
// without a usable type.
constexpr int32_t kUltraRabbitSpeed = 999;
// The rider records' texts are read back only when they fit their fields.
constexpr size_t kNameLimit = 100;
constexpr size_t kFileLimit = 259;

enum PacerKind { kNoKind = 0, kConstantPower = 1, kConstantSpeed = 2, kPastPerformance = 3 };

// The match is exact, including case; an unknown type becomes kNoKind.
PacerKind pacerKindOf(std::string_view type) {
    if (type == "constantPower") return kConstantPower;
    if (type == "constantSpeed") return kConstantSpeed;
    if (type == "pastPerformance") return kPastPerformance;
    return kNoKind;
}

// A performance file named by the menus: a plain name inside the course's
// performance folder. A path, or a name that leaves the folder, names none.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos;
}

// 20.5 becomes 205. Digits past the tenths are cut off toward zero, a value that is not finite
// gives 0, and both limits are tested before the cast because an out-of-range cast is undefined.
int32_t tenthsOf(float value) {
    double tenths = static_cast<double>(value) * 10.0;
    if (!std::isfinite(tenths)) return 0;
    if (tenths >= 2147483647.0) return 2147483647;
    if (tenths <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(tenths);
}

// Resets a slot the menus' list does not fill. All the fields pacerList can set are covered, so
// nothing of an earlier pacer survives in the slot.
void clearPacer(_CharacterDataStruct& record) {
    record.Pacer = false;
    record.Gender = 0;
    record.Loaded = 0;
    record.Power = 0;
    record.Speed = kUltraRabbitSpeed;
    record.File.clear();
    record.Name.clear();
}

// Ties a menu update to the bool it changes in the personal record and to the id under which the
// new value is sent back. One handler, setIncludeStat, serves all the rows through the member
// pointer.
struct IncludeStat {
    const char* id;
    bool _PersonalDataStruct::*field;
    const char* echo;
};
constexpr IncludeStat kIncludeStats[] = {
    {"setincludeStatSpeedStats", &_PersonalDataStruct::StatBikeSpeed, "includeSpeedStats"},
    {"setincludeStatTimeStats", &_PersonalDataStruct::StatBikeTime, "includeTimeStats"},
    {"setincludeStatDistanceStats", &_PersonalDataStruct::StatBikeDistance, "includeDistanceStats"},
    {"setincludeStatLapStats", &_PersonalDataStruct::StatBikeLap, "includeLapStats"},
    {"setincludeStatHeartRateStats", &_PersonalDataStruct::StatBikeHR, "includeHeartRateStats"},
    {"setincludeStatCadenceStats", &_PersonalDataStruct::StatBikeCadence, "includeCadenceStats"},
    {"setincludeStatPowerStats", &_PersonalDataStruct::StatBikePower, "includePowerStats"},
    {"setincludeStatGearStats", &_PersonalDataStruct::StatBikeGear, "includeGearStats"},
    {"setincludeStatGradeStats", &_PersonalDataStruct::StatBikeGrade, "includeGradeStats"},
    {"setincludeStatAltitudeStats", &_PersonalDataStruct::StatBikeAlt, "includeAltitudeStats"},
};

// Returns null when the element is not a statistics choice; the dispatcher uses that as its test
// for the row without an id.
const IncludeStat* includeStatOf(const XMLElement& update) {
    for (const IncludeStat& stat : kIncludeStats)
        if (IdEquals(stat.id, update)) return &stat;
    return nullptr;
}

}  // namespace

// One kind of update: the id to match, the handler that applies it, and the lists to send again
// once it has succeeded.
struct SettingsUpdates::Setting {
    const char* id;  // null: the statistics choices, found by their own table
    bool (SettingsUpdates::*apply)(const XMLElement&);
    Refresh refresh;
};

// Searched from the top, and the first matching row is the only one run. Rows with Refresh::None
// send no list; many of their handlers echo the one changed value instead. A new setting needs a
// row here as well as its handler, otherwise its update is reported as not applied.
const SettingsUpdates::Setting SettingsUpdates::kSettings[] = {
    {"pacerList", &SettingsUpdates::pacerList, Refresh::None},
    {"setMetric", &SettingsUpdates::setMetric, Refresh::Profile},
    {"setWeightInLbs", &SettingsUpdates::setWeightInLbs, Refresh::Profile},
    {"setBirthdate", &SettingsUpdates::setBirthdate, Refresh::Profile},
    {"setTargetHRZones", &SettingsUpdates::setTargetHRZones, Refresh::Profile},
    {"setDrinkInterval", &SettingsUpdates::setDrinkInterval, Refresh::Profile},
    {"setGenderOption", &SettingsUpdates::setGenderOption, Refresh::Rider},
    {"setBikeStyle", &SettingsUpdates::setBikeStyle, Refresh::Rider},
    {"setLapCount", &SettingsUpdates::setLapCount, Refresh::Rider},
    {"setRaceDistanceInMiles", &SettingsUpdates::setRaceDistanceInMiles, Refresh::Rider},
    {"setRaceTime", &SettingsUpdates::setRaceTime, Refresh::Rider},
    {"selectCourse", &SettingsUpdates::selectCourse, Refresh::Course},
    {"setCourseParams", &SettingsUpdates::setCourseParams, Refresh::Course},
    {"setEquipment", &SettingsUpdates::setEquipment, Refresh::Equipment},
    {"setAutoClock", &SettingsUpdates::setAutoClock, Refresh::None},
    {"setPauseEnabled", &SettingsUpdates::setPauseEnabled, Refresh::None},
    {"setUseSteering", &SettingsUpdates::setUseSteering, Refresh::Controls},
    {"setShowDirectionalArrow", &SettingsUpdates::setShowDirectionalArrow, Refresh::Controls},
    {"setReverseSteering", &SettingsUpdates::setReverseSteering, Refresh::Controls},
    {"setSteeringRunMultiplier", &SettingsUpdates::setSteeringRunMultiplier, Refresh::Controls},
    {"setSteeringDeadZone", &SettingsUpdates::setSteeringDeadZone, Refresh::Controls},
    {"setCrashAction", &SettingsUpdates::setCrashAction, Refresh::Controls},
    {"setExternalSteeringDevice", &SettingsUpdates::setExternalSteeringDevice, Refresh::Controls},
    {"setExternalHRReceiverDevice", &SettingsUpdates::setExternalHRReceiverDevice, Refresh::Controls},
    {"setUpGearButton", &SettingsUpdates::setUpGearButton, Refresh::Controls},
    {"setDownGearButton", &SettingsUpdates::setDownGearButton, Refresh::Controls},
    {"setGearsEnabled", &SettingsUpdates::setGearsEnabled, Refresh::Controls},
    {"setVideoQuality", &SettingsUpdates::setVideoQuality, Refresh::None},
    {"setAmbientVehicleDensity", &SettingsUpdates::setAmbientVehicleDensity, Refresh::None},
    {"setUseFixForIncompatibleGraphicsCard", &SettingsUpdates::setUseFixForIncompatibleGraphicsCard, Refresh::None},
    {"setSoundDevice", &SettingsUpdates::setSoundDevice, Refresh::None},
    {"setEnableAmbientSounds", &SettingsUpdates::setEnableAmbientSounds, Refresh::None},
    {"setSampleRate", &SettingsUpdates::setSampleRate, Refresh::None},
    {"setSaveMethod", &SettingsUpdates::setSaveMethod, Refresh::None},
    {nullptr, &SettingsUpdates::setIncludeStat, Refresh::None},
    {"setLeaderBoardRiderSound", &SettingsUpdates::setLeaderBoardRiderSound, Refresh::None},
    {"setOnlyLiveRidersInLeaderBoard", &SettingsUpdates::setOnlyLiveRidersInLeaderBoard, Refresh::None},
    {"setShowNamesAboveOtherRiders", &SettingsUpdates::setShowNamesAboveOtherRiders, Refresh::None},
    {"setShowSpeedsAboveOtherRiders", &SettingsUpdates::setShowSpeedsAboveOtherRiders, Refresh::None},
};

bool SettingsUpdates::ApplyDataUpdateFromUI(const XMLElement& update) {
    for (const Setting& setting : kSettings) {
        // A row without an id matches when the statistics table knows the element.
        bool named = setting.id ? IdEquals(setting.id, update) : includeStatOf(update) != nullptr;
        if (!named) continue;
        MV2Game* game = context_.engine.game();
        // The handlers dereference these records without testing them, so this check must stay
        // ahead of the call. CourseData is not among them, because course edits go to the menus'
        // copy.
        if (!game || !game->GameData || !game->PersonalData || !game->EquipData || !game->GlobalData) return false;
        WaitCursor wait(context_.shell);
        // The lists go out only after the handler has succeeded, so they show the values just
        // stored.
        if (!(this->*setting.apply)(update)) return false;
        refresh(setting.refresh);
        return true;
    }
    return false;
}

void SettingsUpdates::refresh(Refresh lists) {
    switch (lists) {
        case Refresh::None: break;
        case Refresh::Profile: lists_.SendProfileLists(); break;
        case Refresh::Rider: lists_.SendRiderOptionLists(); break;
        // A newly selected course brings its own laps, distance and rider style, so the rider
        // lists are sent as well as the course list.
        case Refresh::Course:
            lists_.SendRiderOptionLists();
            lists_.SendCourseList();
            break;
        case Refresh::Equipment: lists_.SendEquipmentLists(); break;
        case Refresh::Controls: lists_.SendControlOptionLists(); break;
    }
}

// Sends a stored value back under the id the pages listen for. The argument's type picks the
// overload, so a bool field goes out as a bool update and an int as a number.
void SettingsUpdates::echo(const char* id, bool value) { context_.shell.SendToFlash(FormatBoolDataUpdate(id, value)); }

void SettingsUpdates::echo(const char* id, int value) { context_.shell.SendToFlash(FormatIntDataUpdate(id, value)); }

// ---- pacers ----

bool SettingsUpdates::pacerList(const XMLElement& update) {
    FrontEndCourse* copy = context_.selectedCopy();
    // With no course selected there is nowhere to keep pacers; the update still counts as handled.
    if (!copy) return true;
    // Performance files are stored with the folder of the course's own BSP path in front. If the
    // course has no path, the folder is empty and the name stands alone.
    std::optional<std::string> coursePath = GetCourseBspPath(context_.buildSport, context_.selectedCourse());
    const std::string folder = coursePath ? FolderPartOf(*coursePath) : std::string();
    // Slot 0 is the rider, so pacers start at 1. Elements beyond the last slot are ignored.
    int n = 1;
    for (const XMLElement* item = update.FirstChildElement(); item && n < kCharacterCount;
         item = item->NextSiblingElement(), ++n) {
        _CharacterDataStruct& pacer = copy->characters[n];
        pacer.Pacer = true;
        pacer.Name = std::string(AttributeText(*item, "name")).substr(0, kNameLimit);
        // Only the exact word "female" gives 0; every other text gives 1.
        pacer.Gender = AttributeText(*item, "gender") == "female" ? 0 : 1;
        PacerKind kind = pacerKindOf(AttributeText(*item, "type"));
        std::string_view performance = AttributeText(*item, "ppf");
        // A performance pacer with an unusable file name is kept, but as one without a type: it
        // gets speed 999 and no file.
        if (kind == kPastPerformance && !isPlainFileName(performance)) kind = kNoKind;
        // Each kind clears the fields that would make the slot look like another kind. A power
        // pacer drops its file, a speed pacer drops power and file, and a performance pacer drops
        // its power.
        switch (kind) {
            case kConstantPower:
                pacer.Power = LeadingInt(AttributeText(*item, "power"));
                pacer.File.clear();
                break;
            case kConstantSpeed:
                // The menus give the speed in whole units with a fraction: "20.5" is stored as
                // 205.
                pacer.Speed = tenthsOf(LeadingFloat(AttributeText(*item, "speed")));
                pacer.Power = 0;
                pacer.File.clear();
                break;
            case kPastPerformance:
                pacer.File = (folder + std::string(performance)).substr(0, kFileLimit);
                pacer.Power = 0;
                break;
            case kNoKind:
                pacer.Speed = kUltraRabbitSpeed;
                pacer.Power = 0;
                pacer.File.clear();
                break;
        }
    }
    // The list replaces the old one completely. After two elements n is 3, so slots 3 and up are
    // cleared; an empty list clears every pacer and leaves the rider alone.
    for (; n < kCharacterCount; ++n) clearPacer(copy->characters[n]);
    return true;
}

// ---- profile values ----

bool SettingsUpdates::setMetric(const XMLElement& update) {
    bool metric = false;
    if (!ReadParamBool(update, "metric", metric)) return false;
    _GameStruct& game = *context_.gameRecord();
    _PersonalDataStruct& personal = *context_.engine.game()->PersonalData;
    // The weight is converted only when the unit really changes. Otherwise a repeated "metric"
    // update would convert it again: 150 pounds to 68 kilograms, then 68 to 31. The comparison
    // therefore has to come before MetricUnits is overwritten.
    if (game.MetricUnits != metric)
        personal.UserWeight = metric ? PoundsToKilograms(personal.UserWeight) : KilogramsToPounds(personal.UserWeight);
    game.MetricUnits = metric;
    return true;
}

bool SettingsUpdates::setWeightInLbs(const XMLElement& update) {
    float pounds = 0;
    if (!ReadParamFloat(update, "userWeight", pounds)) return false;
    // The menus send pounds whatever the rider's unit is, so the current MetricUnits decides the
    // stored form: 150 is stored as 150, or as 68 with metric units.
    context_.engine.game()->PersonalData->UserWeight =
        StoredWeightFromPounds(pounds, context_.gameRecord()->MetricUnits);
    return true;
}

bool SettingsUpdates::setBirthdate(const XMLElement& update) {
    std::string date;
    if (!ReadParamString(update, "mmddyyyyDate", date)) return false;
    std::optional<int32_t> birthday = BirthdayFromMenuDate(date);
    // A date that cannot be used leaves the stored birthday as it was.
    if (!birthday) return false;
    context_.engine.game()->PersonalData->Birthday = *birthday;
    return true;
}

bool SettingsUpdates::setTargetHRZones(const XMLElement& update) {
    // The child elements are read by position, highest rate first. Missing ones leave 0 in their
    // place, and elements after the fifth are ignored.
    int rates[5] = {};
    const XMLElement* zone = update.FirstChildElement();
    for (int& rate : rates) {
        if (!zone) break;
        rate = LeadingInt(AttributeText(*zone, "rate"));
        zone = zone->NextSiblingElement();
    }
    // The five rates become the maximum and three adjoining zones. For 190, 170, 150, 130, 110 the
    // maximum is 190 and the zones are 151 to 170, 131 to 150 and 110 to 130. The lower bounds of
    // the first two are one above the next zone's top, so no rate falls into two zones.
    _PersonalDataStruct& p = *context_.engine.game()->PersonalData;
    p.MaxHR = rates[0];
    p.HRHiTarget0 = rates[1];
    p.HRHiTarget1 = rates[2];
    p.HRLoTarget0 = rates[2] + 1;
    p.HRHiTarget2 = rates[3];
    p.HRLoTarget1 = rates[3] + 1;
    p.HRLoTarget2 = rates[4];
    return true;
}

bool SettingsUpdates::setDrinkInterval(const XMLElement& update) {
    // Read straight into the record; the result also decides whether the profile lists are sent
    // again.
    return ReadParamInt(update, "drinkInterval", context_.engine.game()->PersonalData->DrinkInterval);
}

// ---- rider and race length ----

bool SettingsUpdates::setGenderOption(const XMLElement& update) {
    // Only the personal record changes here. ApplyPendingCourseSettings copies the gender into the
    // selected course's rider.
    return ReadParamInt(update, "index", context_.engine.game()->PersonalData->Gender);
}

bool SettingsUpdates::setBikeStyle(const XMLElement& update) {
    int style = 0;
    if (!ReadParamInt(update, "index", style)) return false;
    // The style belongs to the rider's slot of the selected course, so each course keeps its own.
    // Without a selected course the value is dropped, but the update still counts as applied.
    if (FrontEndCourse* copy = context_.selectedCopy()) copy->characters[0].BikeType = style;
    return true;
}

bool SettingsUpdates::setLapCount(const XMLElement& update) {
    int laps = 0;
    if (!ReadParamInt(update, "lapCount", laps)) return false;
    if (FrontEndCourse* copy = context_.selectedCopy()) {
        // Laps, distance and time are three ways to end a ride, and only one may be nonzero.
        // Choosing 5 laps clears a distance of 10 miles set earlier; the two handlers below do the
        // same for their own value.
        copy->course.Laps = laps;
        copy->course.FRaceDist = 0;
        copy->course.RaceTime = 0;
    }
    return true;
}

bool SettingsUpdates::setRaceDistanceInMiles(const XMLElement& update) {
    float distance = 0;
    if (!ReadParamFloat(update, "raceDistance", distance)) return false;
    if (FrontEndCourse* copy = context_.selectedCopy()) {
        // Clears laps and time, so the distance alone sets the length.
        copy->course.FRaceDist = distance;
        copy->course.Laps = 0;
        copy->course.RaceTime = 0;
    }
    return true;
}

bool SettingsUpdates::setRaceTime(const XMLElement& update) {
    int seconds = 0;
    if (!ReadParamInt(update, "raceTime", seconds)) return false;
    if (FrontEndCourse* copy = context_.selectedCopy()) {
        // Clears laps and distance, so the time alone sets the length.
        copy->course.RaceTime = seconds;
        copy->course.Laps = 0;
        copy->course.FRaceDist = 0;
    }
    return true;
}

// ---- course ----

bool SettingsUpdates::selectCourse(const XMLElement& update) {
    _GameStruct& game = *context_.gameRecord();
    bool read = false;
    int course = 0;
    // The selection changes first, so the options that follow in the same update go to the new
    // course's copy. Without a courseIndex they go to the course already selected.
    if (ReadParamInt(update, "courseIndex", course)) {
        game.CourseID = course;
        game.RegistryCourseID = course;
        read = true;
    }
    FrontEndCourse* copy = context_.selectedCopy();
    // With no copy to edit, the update succeeds only if it carried a course index.
    if (!copy) return read;
    _CourseDataStruct& c = copy->course;
    bool flag = false;
    if (ReadParamBool(update, "reverseDirection", flag)) {
        // The field is an array, and the menus' one choice is written to all its entries.
        c.ReverseDirection.fill(flag);
        read = true;
    }
    if (ReadParamBool(update, "turnAroundAtEnd", flag)) {
        c.TurnAround.fill(flag);
        read = true;
    }
    // The read stands left of the || on purpose: with the operands swapped, an earlier success
    // would skip the call and the parameter would be lost.
    read = ReadParamBool(update, "showHandleBars", c.Handlebars) || read;
    read = ReadParamInt(update, "pathIndex", c.AltPathIndex) || read;
    bool thirdPerson = true;
    read = ReadParamBool(update, "thirdPerson", thirdPerson) || read;
    // The view is stored as a number, 1 for third person and 0 otherwise, and both fields are kept
    // equal.
    c.POV = thirdPerson ? 1 : 0;
    c.StoredPOV = c.POV;
    return read;
}

bool SettingsUpdates::setCourseParams(const XMLElement& update) {
    FrontEndCourse* copy = context_.selectedCopy();
    if (!copy) return false;
    _CourseDataStruct& c = copy->course;
    // Any subset of the parameters may be present; one that can be read is enough for success.
    bool read = ReadParamBool(update, "bikesCrashCars", c.CrashCars);
    bool flag = false;
    if (ReadParamBool(update, "useDrafting", flag)) {
        // Both drafting options are stored as numbers, so they are read into a bool first and then
        // written as 1 or 0.
        c.Drafting = flag ? 1 : 0;
        read = true;
    }
    if (ReadParamBool(update, "onlyDraftLiveRiders", flag)) {
        c.LiveDraftingOnly = flag ? 1 : 0;
        read = true;
    }
    read = ReadParamBool(update, "showMotocam", c.Motocam) || read;
    read = ReadParamFloat(update, "startAtInMiles", c.FStartAt) || read;
    return read;
}

// ---- equipment ----

bool SettingsUpdates::setEquipment(const XMLElement& update) {
    _GameStruct& game = *context_.gameRecord();
    MV2Game& engine = *context_.engine.game();
    _EquipmentStruct& equipment = *engine.EquipData;
    const int sport = context_.buildSport;
    // The pages send any mix of these values in one update, so each is tried in turn and the
    // result tells whether at least one was read.
    bool read = false;

    int index = 0;
    if (ReadParamInt(update, "equipmentIndex", index)) {
        // The editions list the keyboard and their one machine: a machine chosen
        // there is the edition's, wherever the full list has it.
        int edition = engine.GlobalData->OEM;
        // These are equipment ids, not list positions. -1 marks an edition without a machine of
        // its own, and the index then stays as sent.
        int wanted = edition == 1 ? 306 : edition == 2 ? 310 : -1;
        // Position 0 is the keyboard and is never remapped.
        if (sport == kRowSport && wanted >= 0 && index > 0) {
            // The list ends at the first position without a name. If the edition's machine stands
            // at position 7, a sent index of 1 becomes 7; if it is not found, the index stays as
            // sent.
            for (int position = 0; context_.equipment.GetDeviceName(sport, position); ++position) {
                if (context_.equipment.GetEquipmentID(sport, position) == wanted) {
                    index = position;
                    break;
                }
            }
        }
        // The record holds the position in the full list, not the id compared above.
        equipment.EquipID = index;
        read = true;
    }
    std::string text;
    if (ReadParamString(update, "portID", text)) {
        // "COM 3": the port number follows the letters and a blank; an entry
        // without a port ("na") leaves the stored port.
        if (text.size() > 4 && text.compare(0, 4, "COM ") == 0) equipment.ComPort = LeadingInt(text.substr(4));
        read = true;
    }
    read = ReadParamInt(update, "personIndex", equipment.DaumPerson) || read;
    // The resistance mode and the grade belong to the game record, although they arrive with the
    // equipment.
    read = ReadParamInt(update, "resistanceIndex", game.GradeType) || read;
    read = ReadParamFloat(update, "grade", game.ConstantGrade) || read;
    read = ReadParamBool(update, "autoClock", game.AutoStartStop) || read;
    bool pause = false;
    if (ReadParamBool(update, "pauseEnabled", pause)) {
        game.PausedTimeout = pause ? kPauseOn : kPauseOff;
        read = true;
    }
    // This must follow the reading of "grade": any resistance other than a constant grade clears
    // it, even a grade of 3 sent in the same update.
    if (ReadParamString(update, "resistanceID", text) && text != "constantGrade") game.ConstantGrade = 0;
    int wheel = 0;
    if (ReadParamInt(update, "wheelCircumference", wheel)) {
        // A circumference of zero or less keeps the stored one, yet the parameter counts as read.
        if (wheel > 0) equipment.WheelCirMM = wheel;
        read = true;
    }
    return read;
}

bool SettingsUpdates::setAutoClock(const XMLElement& update) {
    // The same field setEquipment can set, here as an update of its own that sends no equipment
    // list.
    return ReadParamBool(update, "autoClock", context_.gameRecord()->AutoStartStop);
}

bool SettingsUpdates::setPauseEnabled(const XMLElement& update) {
    bool pause = false;
    if (!ReadParamBool(update, "pauseEnabled", pause)) return false;
    // Stored just as setEquipment does it: true gives 120, false gives 21600.
    context_.gameRecord()->PausedTimeout = pause ? kPauseOn : kPauseOff;
    return true;
}

// ---- controls ----

bool SettingsUpdates::setUseSteering(const XMLElement& update) {
    // Steering lies in the game record, while the other steering values lie in the personal and
    // equipment records. setExternalSteeringDevice tests this flag.
    return ReadParamBool(update, "useSteering", context_.gameRecord()->Steering);
}

bool SettingsUpdates::setShowDirectionalArrow(const XMLElement& update) {
    return ReadParamBool(update, "showDirectionalArrow", context_.engine.game()->PersonalData->DirArrow);
}

bool SettingsUpdates::setReverseSteering(const XMLElement& update) {
    return ReadParamBool(update, "reverseSteering", context_.engine.game()->EquipData->Reverse);
}

bool SettingsUpdates::setSteeringRunMultiplier(const XMLElement& update) {
    return ReadParamFloat(update, "steeringRunMultiplier", context_.engine.game()->EquipData->TurnMult);
}

bool SettingsUpdates::setSteeringDeadZone(const XMLElement& update) {
    return ReadParamInt(update, "steeringDeadZone", context_.engine.game()->EquipData->DeadZone);
}

bool SettingsUpdates::setCrashAction(const XMLElement& update) {
    // The field holds the position in crashActionList: 0 for crash, 1 for deflect.
    return ReadParamInt(update, "crashActionIndex", context_.engine.game()->EquipData->CrashAngle);
}

bool SettingsUpdates::setExternalSteeringDevice(const XMLElement& update) {
    MV2Game& engine = *context_.engine.game();
    if (!ReadParamInt(update, "externalSteeringDeviceIndex", engine.EquipData->ExternalSteering)) return false;
    // An external device and the arrow are kept only while steering is on. With it off, a sent
    // index of 2 ends as 0, the "none" entry, and the control lists sent afterwards show the menus
    // that result. The test comes after the read so that it overrides the value just stored.
    if (!engine.GameData->Steering) {
        engine.PersonalData->DirArrow = false;
        engine.EquipData->ExternalSteering = 0;
    }
    return true;
}

bool SettingsUpdates::setExternalHRReceiverDevice(const XMLElement& update) {
    // The position in externalHRDeviceList, where 0 is "none".
    return ReadParamInt(update, "externalHRReceiverDeviceIndex", context_.engine.game()->EquipData->ExternalHR);
}

bool SettingsUpdates::setUpGearButton(const XMLElement& update) {
    // The position in upGearButtonList equals the button number, so it needs no conversion.
    return ReadParamInt(update, "upGearButtonIndex", context_.gameRecord()->ShiftUpButton);
}

bool SettingsUpdates::setDownGearButton(const XMLElement& update) {
    return ReadParamInt(update, "downGearButtonIndex", context_.gameRecord()->ShiftDownButton);
}

bool SettingsUpdates::setGearsEnabled(const XMLElement& update) {
    bool enabled = false;
    if (!ReadParamBool(update, "gearsEnabled", enabled)) return false;
    // The menus show gears as enabled while a button is chosen, so only "off" is stored.
    if (!enabled) {
        // Both buttons go to 0, the "none" entry of the two lists.
        context_.gameRecord()->ShiftUpButton = 0;
        context_.gameRecord()->ShiftDownButton = 0;
    }
    return true;
}

// ---- display, sound and statistics ----

bool SettingsUpdates::setVideoQuality(const XMLElement& update) {
    int quality = 0;
    if (!ReadParamInt(update, "qualityIndex", quality)) return false;
    if (FrontEndCourse* copy = context_.selectedCopy()) {
        _CourseDataStruct& c = copy->course;
        // Each step down adds one more saving to those before it. Quality 0 switches nothing off,
        // 2 drops grass and tree shadows, and 4 drops those, half the trees and the lightmaps as
        // well.
        c.NoGrass = quality >= 1;
        c.NoTreeShadows = quality >= 2;
        c.FiftyPercentTrees = quality >= 3;
        c.NoLightmaps = quality >= 4;
    }
    // Sent even when no course is selected, so the page shows the choice just made.
    echo("currentVideoQualityIndex", quality);
    return true;
}

bool SettingsUpdates::setAmbientVehicleDensity(const XMLElement& update) {
    int density = 0;
    if (!ReadParamInt(update, "ambientVehicleDensity", density)) return false;
    // The density is kept per course, in the same copy as the quality flags, and reaches the
    // engine when the copy is applied.
    if (FrontEndCourse* copy = context_.selectedCopy()) copy->course.VehicleDensity = density;
    echo("ambientVehicleDensity", density);
    return true;
}

bool SettingsUpdates::setUseFixForIncompatibleGraphicsCard(const XMLElement& update) {
    // A reference into the global record: the read stores the value directly, and the echo then
    // sends what the record holds. The handlers below that take a reference work the same way.
    bool& fix = context_.engine.game()->GlobalData->UseShaderPipeline;
    if (!ReadParamBool(update, "useFixForIncompatibleGraphicsCard", fix)) return false;
    echo("useFixForIncompatibleGraphicsCard", fix);
    return true;
}

bool SettingsUpdates::setSoundDevice(const XMLElement& update) {
    int& sound = context_.gameRecord()->Sound;
    if (!ReadParamInt(update, "deviceIndex", sound)) return false;
    echo("currentSoundDeviceIndex", sound);
    return true;
}

bool SettingsUpdates::setEnableAmbientSounds(const XMLElement& update) {
    bool& ambient = context_.gameRecord()->AmbientSound;
    if (!ReadParamBool(update, "enableAmbientSounds", ambient)) return false;
    echo("enableAmbientSounds", ambient);
    return true;
}

bool SettingsUpdates::setSampleRate(const XMLElement& update) {
    int index = 0;
    if (!ReadParamInt(update, "sampleRateIndex", index)) return false;
    // The menus get the position back while the record keeps seconds: position 4 is echoed as 4
    // and stored as 60.
    echo("currentSampleRateIndex", index);
    context_.engine.game()->PersonalData->SampleRate = SampleRateSeconds(index);
    return true;
}

bool SettingsUpdates::setSaveMethod(const XMLElement& update) {
    int& method = context_.engine.game()->PersonalData->AutoSave;
    if (!ReadParamInt(update, "saveMethodIndex", method)) return false;
    // The record keeps the position in saveMethodList as it is: 0 asks, 1 saves, 2 never saves.
    echo("currentSaveMethodIndex", method);
    return true;
}

bool SettingsUpdates::setIncludeStat(const XMLElement& update) {
    // Not null here, because the dispatcher picks this row only after the same lookup has
    // succeeded. A call from elsewhere would need its own test.
    const IncludeStat* stat = includeStatOf(update);
    // get() is needed because a smart pointer such as unique_ptr has no ->* operator for member
    // pointers.
    bool& field = context_.engine.game()->PersonalData.get()->*(stat->field);
    if (!ReadParamBool(update, "includeStat", field)) return false;
    echo(stat->echo, field);
    return true;
}

bool SettingsUpdates::setLeaderBoardRiderSound(const XMLElement& update) {
    // Holds the position in leaderBoardRiderCountList: 0 is all riders, and 1 to 8 are that many.
    int& count = context_.engine.game()->PersonalData->NumInLeaderBoard;
    if (!ReadParamInt(update, "readCountIndex", count)) return false;
    echo("currentLeaderBoardRiderCountIndex", count);
    return true;
}

bool SettingsUpdates::setOnlyLiveRidersInLeaderBoard(const XMLElement& update) {
    bool& live = context_.engine.game()->PersonalData->LiveOnlyInLeaderBoard;
    if (!ReadParamBool(update, "liveOnly", live)) return false;
    echo("onlyLiveRidersInLeaderBoard", live);
    return true;
}

bool SettingsUpdates::setShowNamesAboveOtherRiders(const XMLElement& update) {
    bool& names = context_.engine.game()->PersonalData->PacerLabels;
    if (!ReadParamBool(update, "showNames", names)) return false;
    // As with the other display choices, the echo is the only answer the pages get, since this row
    // refreshes no list.
    echo("showNamesAboveOtherRiders", names);
    return true;
}

bool SettingsUpdates::setShowSpeedsAboveOtherRiders(const XMLElement& update) {
    bool& speeds = context_.engine.game()->PersonalData->PacerSpeed;
    if (!ReadParamBool(update, "showSpeeds", speeds)) return false;
    echo("showSpeedsAboveOtherRiders", speeds);
    return true;
}

}  // namespace mv2::mainapp
