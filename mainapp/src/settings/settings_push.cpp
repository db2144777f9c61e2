#include "mainapp/src/settings/settings_push.h"

#include "engine/core/mv2_game.h"
#include "engine/core/working_folder.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace mv2::mainapp {

namespace {

constexpr size_t kJoinAddressLimit = 31;

// The course values the menus edit, moved from their copy into the engine's record.
void copyEditedValues(const _CourseDataStruct& from, _CourseDataStruct& to) {
    to.Laps = from.Laps;
    to.WarmupLaps = from.WarmupLaps;
    to.Reps = from.Reps;
    to.UseIntConstantGrade = from.UseIntConstantGrade;
    to.IntConstantGrade = from.IntConstantGrade;
    to.RaceTime = from.RaceTime;
    to.WarmupTime = from.WarmupTime;
    to.FStartAt = from.FStartAt;
    to.FRaceDist = from.FRaceDist;
    to.Drafting = from.Drafting;
    to.LiveDraftingOnly = from.LiveDraftingOnly;
    to.Handlebars = from.Handlebars;
    to.POV = from.POV;
    to.StoredPOV = from.StoredPOV;
    to.Motocam = from.Motocam;
    to.DustTrails = from.DustTrails;
    to.AltPathIndex = from.AltPathIndex;
    to.BackClipPercent = from.BackClipPercent;
    to.FiftyPercentTrees = from.FiftyPercentTrees;
    to.NoLightmaps = from.NoLightmaps;
    to.NoTreeShadows = from.NoTreeShadows;
    to.NoGrass = from.NoGrass;
    to.ShaderShadows = from.ShaderShadows;  // the detail flag stored beside NoGrass
    to.VehicleDensity = from.VehicleDensity;
    to.CrashCars = from.CrashCars;
    to.ReverseDirection = from.ReverseDirection;
    to.TurnAround = from.TurnAround;
}

}  // namespace

bool MenuSettings::ApplyCourseRecords() {
    MV2Game* game = context_.engine.game();
    _GameStruct* record = context_.gameRecord();
    if (!game || !record) return false;
    int courses = context_.courseCount();
    for (int i = 0; i < courses; ++i) {
        record->Sport = context_.buildSport;
        record->CourseID = i;
        FrontEndCourse& copy = context_.tables[i];
        context_.engine.ReadRegistryCourseData(&copy.course);
        context_.engine.ReadRegistryCharacterData();
        if (game->CharacterData) copy.characters = *game->CharacterData;
    }
    record->CourseID = -1;
    record->Sport = -1;
    if (const FrontEndCourse* selected = context_.selectedCopy()) {
        if (!game->CharacterData) game->CharacterData = std::make_unique<CharacterBlock>();
        *game->CharacterData = selected->characters;
    }
    return true;
}

bool MenuSettings::ApplyPendingCourseSettings() {
    MV2Game* game = context_.engine.game();
    if (!game || !game->CourseData) return false;
    FrontEndCourse* copy = context_.selectedCopy();
    if (!copy) return false;
    copyEditedValues(copy->course, *game->CourseData);
    if (game->PersonalData) copy->characters[0].Gender = game->PersonalData->Gender;
    if (!game->CharacterData) game->CharacterData = std::make_unique<CharacterBlock>();
    *game->CharacterData = copy->characters;
    return true;
}

bool MenuSettings::applyCourse(int courseIndex) {
    MV2Game* game = context_.engine.game();
    _GameStruct* record = context_.gameRecord();
    record->CourseID = courseIndex;
    record->RegistryCourseID = courseIndex;
    context_.engine.ReadCourseDescription(game->CourseData.get(), context_.buildSport, courseIndex);
    return ApplyPendingCourseSettings();
}

bool MenuSettings::SaveAllSettings(bool hide) {
    MV2Game* game = context_.engine.game();
    _GameStruct* record = context_.gameRecord();
    if (!game || !record) return false;
    MenuEngine& engine = context_.engine;
    context_.shell.ShowPleaseWait();
    if (game->GlobalData) game->GlobalData->GSGameSpyLaunched = false;

    const int selected = context_.selectedCourse();
    record->Sport = context_.buildSport;
    record->CourseID = selected;
    engine.ReadRegistryCourseData(nullptr);
    engine.ReadRegistryCharacterData();
    applyCourse(selected);
    engine.WriteRegistryGlobalData(true);
    engine.WriteRegistryPersonalData(true);
    engine.WriteRegistryGameData(true);
    engine.WriteRegistryEquipmentData(true);
    engine.FreeCourseDescription(game->CourseData.get());

    int courses = context_.courseCount();
    for (int i = 0; i < courses; ++i) {
        applyCourse(i);
        engine.WriteRegistryCourseData(true);
        engine.FreeCourseDescription(game->CourseData.get());
    }
    record->CourseID = -1;
    record->Sport = -1;
    // Every course passed through the selection to be written; the rider's choice
    // is the one the menus go on showing, and the one a ride or a race starts on.
    record->RegistryCourseID = selected;
    if (game->CharacterData) {
        if (const FrontEndCourse* copy = context_.selectedCopy()) *game->CharacterData = copy->characters;
    }
    if (hide) context_.shell.HidePleaseWait();
    return true;
}

void MenuSettings::ParseHostAndPort(const std::string& text) {
    std::string address = text.substr(0, std::min(text.size(), kJoinAddressLimit));
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        joinHost_ = address;
        return;
    }
    joinHost_ = address.substr(0, colon);
    joinPort_ = std::atoi(address.c_str() + colon + 1);
}

bool MenuSettings::CourseWorldFileExists(const _CourseDataStruct& description) {
    std::string path = description.BSP;
    if (path.size() < 3) return false;
    std::replace(path.begin(), path.end(), '/', '\\');
    path.replace(path.size() - 3, 3, "rwl");
    std::ifstream file(core::workingFile(path.c_str()));
    return file.is_open();
}

}  // namespace mv2::mainapp
