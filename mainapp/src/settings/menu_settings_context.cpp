/*
 * Finds the selected course and its menu copy afresh from the engine's game record at each call. A
 * missing engine object passes down as a null record, then index -1, then a null copy.
 */
#include "mainapp/src/settings/menu_settings_context.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/settings/menu_engine.h"

namespace mv2::mainapp {

_GameStruct* MenuSettingsContext::gameRecord() const {
    MV2Game* game = engine.game();
    return game ? game->GameData.get() : nullptr;
}

int MenuSettingsContext::selectedCourse() const {
    const _GameStruct* game = gameRecord();
    return game ? game->RegistryCourseID : -1;
}

FrontEndCourse* MenuSettingsContext::copyOf(int courseIndex) {
    // Also turns the -1 of selectedCourse() into null.
    if (courseIndex < 0 || courseIndex >= kFrontEndCourses) return nullptr;
    return &tables[courseIndex];
}

FrontEndCourse* MenuSettingsContext::selectedCopy() { return copyOf(selectedCourse()); }

int MenuSettingsContext::courseCount() const {
    MV2Game* game = engine.game();
    if (!game || buildSport < 0 || buildSport >= kCourseNameSports) return 0;
    const auto& names = game->CourseNameTable[buildSport];
    // Counting stops at the first empty name, so a gap after two names gives 2.
    int count = 0;
    while (count < kCoursesPerSport && count < kFrontEndCourses && !names[count].empty()) ++count;
    return count;
}

}  // namespace mv2::mainapp
