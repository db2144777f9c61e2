/*
 * Reads the course names and a course's world-file path from an ini file. The identifier from
 * courseKeyName serves twice: as a key in the sport's section for the name, and as the title of
 * the course's own section for the path.
 */
#include "tools/optimizer/course_table.h"

#include "engine/core/registry_layout.h"

namespace mv2::optimizer {

namespace {

constexpr size_t kNameBuffer = 30;        // 29 characters and the terminator
constexpr size_t kWorldFileBuffer = 260;  // 259 characters and the terminator
// Indexed by sport number, so the order is fixed: 0 is bike, 3 is Velkart.
constexpr const char* kSections[kCourseTableSports] = {"Bike Courses", "Run Courses", "Row Courses", "Velkart Courses"};

}  // namespace

CourseNameTable ReadCourseNames(const ini::IniFile& courses) {
    CourseNameTable table;
    for (int sport = 0; sport < kCourseTableSports; ++sport) {
        for (int course = 0; course < kCourseTableCourses; ++course) {
            const std::string name =
                courses.getString(kSections[sport], core::courseKeyName(sport, course), "not found", kNameBuffer);
            // The rest of the row stays empty, which marks the end of the list.
            if (name == "not found") break;
            table[sport][course] = name;
        }
    }
    return table;
}

std::string ReadCourseWorldFile(const ini::IniFile& courses, int sport, int courseIndex) {
    return courses.getString(core::courseKeyName(sport, courseIndex), "BSP", "", kWorldFileBuffer);
}

}  // namespace mv2::optimizer
