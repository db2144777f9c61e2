#pragma once

#include "engine/core/character_data_struct.h"
#include "engine/core/course_data_struct.h"

#include <array>

namespace mv2::mainapp {

// The menus' copies of the course settings of the current sport, one entry per
// course: the rider's settings for the course and its 32 rider records (record 0
// the rider's own, 1 to 31 the computer riders). The menus' requests change the
// copies; saving the settings moves them into the engine and the registry.
struct FrontEndCourse {
    _CourseDataStruct course;
    CharacterBlock characters{};
};

inline constexpr int kFrontEndCourses = 32;
using FrontEndCourseTables = std::array<FrontEndCourse, kFrontEndCourses>;

}  // namespace mv2::mainapp
