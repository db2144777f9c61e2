#include "mainapp/src/settings/tests/linked_menu_engine.h"

#include "engine/core/course_description.h"

namespace mv2::mainapp::testing {

void LinkedMenuEngine::DeleteUserProfile(const char* name) { game_->DeleteUserProfile(name); }

bool LinkedMenuEngine::ReadCourseDescription(_CourseDataStruct* record, int sport, int courseIndex) {
    return ::ReadCourseDescription(record, game_->GameData.get(), sport, courseIndex);
}

void LinkedMenuEngine::FreeCourseDescription(_CourseDataStruct* record) { ::FreeCourseDescription(record); }

std::string RecordingShell::allSent() const {
    std::string all;
    for (const std::string& message : sent) all += message + "\n";
    return all;
}

}  // namespace mv2::mainapp::testing
