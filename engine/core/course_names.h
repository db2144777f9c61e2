#pragma once

#include <array>
#include <string>

// The display names of the courses of the bike, run and row sports (in that order),
// by course index; an empty name means the course does not exist.
inline constexpr int kCourseNameSports = 3;
inline constexpr int kCoursesPerSport = 32;
using CourseNames = std::array<std::array<std::string, kCoursesPerSport>, kCourseNameSports>;
