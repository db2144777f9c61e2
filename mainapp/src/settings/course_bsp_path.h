#pragma once

#include <optional>
#include <string>

namespace mv2::mainapp {

// The main world file of a course (sport 0..3, course index from 0) as the
// course catalogue names it: key "BSP" of the course's section ("RW2-005" for
// rowing course index 4) of Courses.txt in the working folder, at most 255
// characters. None for an empty or missing value or a sport without sections.
std::optional<std::string> GetCourseBspPath(int sport, int courseIndex);

// The folder part of a course path, up to and including its last '\' or '/'
// (empty when it has neither).
std::string FolderPartOf(const std::string& path);
// The name after the last '\' or '/' (the whole text when it has neither).
std::string FileNamePartOf(const std::string& path);

}  // namespace mv2::mainapp
