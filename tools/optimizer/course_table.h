#pragma once

#include "platform/ini/ini.h"

#include <array>
#include <string>

namespace mv2::optimizer {

inline constexpr int kCourseTableSports = 4;  // bike, run, row, pedal car
inline constexpr int kCourseTableCourses = 32;

// The course names of Courses.txt by sport and course index; an empty name ends a
// sport's list.
using CourseNameTable = std::array<std::array<std::string, kCourseTableCourses>, kCourseTableSports>;

// Sections "Bike Courses", "Run Courses", "Row Courses" and "Velkart Courses" with the
// keys "BK2-001", "RN2-001", "RW2-001", "VK2-001", ... up to the first one missing;
// each name cut to 29 characters, at most 32 names a sport.
CourseNameTable ReadCourseNames(const ini::IniFile& courses);

// The world-file path ("BSP") of a course's own section, at most 259 characters;
// empty when missing.
std::string ReadCourseWorldFile(const ini::IniFile& courses, int sport, int courseIndex);

}  // namespace mv2::optimizer
