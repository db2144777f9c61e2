/*
 * Reads course and path names from Courses.txt. Both functions take numbers counted from 0 and
 * build their keys with courseKeyName; RunCommandLineForm checks its choices against the sizes of
 * the returned lists.
 */
#include "tools/serversetup/course_lists.h"

#include "engine/core/course_description.h"
#include "engine/core/registry_layout.h"

#include <algorithm>
#include <cstdio>

namespace mv2::serversetup {

namespace {

constexpr size_t kCourseNameBuffer = 30;  // 29 characters and the terminator
constexpr int kMostCourses = 999;         // what three digits number

const char* courseSection(int sport) {
    switch (sport) {
        case 0: return "Bike Courses";
        case 1: return "Run Courses";
        case 2: return "Row Courses";
        default: return nullptr;
    }
}

}  // namespace

std::vector<std::string> LoadCourseNames(const ini::IniFile& courses, int sport) {
    std::vector<std::string> names;
    const char* section = courseSection(sport);
    if (!section) return names;
    for (int index = 0; index < kMostCourses; ++index) {
        const std::string name =
            courses.getString(section, core::courseKeyName(sport, index), "not found", kCourseNameBuffer);
        // The default text marks the end of the list, and at 9 characters it fits the 29 allowed.
        // Courses after a gap in the numbering are not reached.
        if (name == "not found") break;
        names.push_back(name);
    }
    return names;
}

CoursePaths LoadPathNames(const ini::IniFile& courses, int sport, int course) {
    CoursePaths paths;
    const std::string section = core::courseKeyName(sport, course);
    // With -1 the count is 0 and the loop below is skipped, but the whole course's name is still
    // read.
    const int alternatives = std::clamp(courses.getInt(section, "NumAltPaths", 0), -1, core::kMaxAltPaths);
    paths.count = alternatives + 1;
    const std::string whole = courses.getString(section, "AltPathDefaultName", "Entire Course");
    if (!whole.empty()) paths.names.push_back(whole);
    for (int i = 1; i <= alternatives; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "AltPathName%02d", i);
        const std::string name = courses.getString(section, key, "");
        // Empty names are left out, so `names` can be shorter than `count`.
        if (!name.empty()) paths.names.push_back(name);
    }
    return paths;
}

}  // namespace mv2::serversetup
