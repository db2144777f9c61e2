#pragma once

#include "platform/ini/ini.h"

#include <string>
#include <vector>

namespace mv2::serversetup {

// The course names of a sport's section of Courses.txt ("Bike Courses" with keys
// "BK2-001", "BK2-002", ..., "Run Courses" with "RN2-...", "Row Courses" with
// "RW2-..."), each cut to 29 characters, up to the first key that is missing.
// Nothing for a sport outside 0 to 2.
std::vector<std::string> LoadCourseNames(const ini::IniFile& courses, int sport);

// The paths of one course: its section ("BK2-001" for sport 0 and course 0; sports
// 0 to 3 have the letters BK, RN, RW, VK) names `NumAltPaths` further paths beside
// the whole course.
struct CoursePaths {
    int count = 0;                   // NumAltPaths + 1, with NumAltPaths held within -1..99
    std::vector<std::string> names;  // the non-empty names: the whole course's, then the others
};
CoursePaths LoadPathNames(const ini::IniFile& courses, int sport, int course);

}  // namespace mv2::serversetup
