/*
 * Passes profile deletion and the course description calls on to the engine linked into the test.
 */
#include "mainapp/src/settings/tests/linked_menu_engine.h"

#include "engine/core/course_description.h"

namespace mv2::mainapp::testing {

void LinkedMenuEngine::DeleteUserProfile(const char* name) { game_->DeleteUserProfile(name); }

bool LinkedMenuEngine::ReadCourseDescription(_CourseDataStruct* record, int sport, int courseIndex) {
    // The leading :: selects the engine's free function; the bare name would find this member
    // again.
    return ::ReadCourseDescription(record, game_->GameData.get(), sport, courseIndex);
}

void LinkedMenuEngine::FreeCourseDescription(_CourseDataStruct* record) { ::FreeCourseDescription(record); }

}  // namespace mv2::mainapp::testing
