#pragma once

#include <optional>
#include <string>

namespace mv2::world {

// The name of the next screenshot of a course: the folder and the course's base name,
// "-" and the first number from 1 that no file has yet, three digits at least
// ("Courses/BK2-001/course-003.bmp"; number 1000 takes four). Nullopt when every
// number up to a million is taken.
std::optional<std::string> NextScreenshotName(const std::string& folder, const std::string& baseName);

}  // namespace mv2::world
