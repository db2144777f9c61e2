#pragma once

#include "platform/ini/ini.h"
#include "tools/optimizer/optimizer_switches.h"

#include <filesystem>
#include <string>

namespace mv2::optimizer {

enum CourseFileStatus : int {
    kNotInstalled = 0,  // no world-file path, or its sector tree (".rwl") is missing
    kNotOptimized = 1,  // its pack (".nmf") is missing or older than the sector tree
    kReadyForUse = 2,
};

// Where a course's files are: the sector tree below the working folder, found as
// Courses.txt names it (never outside that folder), and the pack in the course's
// data folder, where the engine writes it, under the world file's name.
struct CourseFiles {
    std::filesystem::path sectorTree;  // empty: not installed
    std::filesystem::path pack;        // empty: not known (no data folder)
};
CourseFiles LocateCourseFiles(const std::string& worldFile, const std::filesystem::path& workingFolder,
                              const std::string& packFolder);

// The state of course `courseIndex` of `sport`. Marks of that sport delete the pack
// first: every installed course's with the force mark, else the first marked
// course whose identifier ("BK2-005") the pack's path holds, whose mark is then
// cleared. Only a pack inside `packFolder` is ever deleted.
CourseFileStatus CheckCourseFiles(const ini::IniFile& courses, int sport, int courseIndex,
                                  const std::filesystem::path& workingFolder, const std::string& packFolder,
                                  OptimizerSwitches& marks);

}  // namespace mv2::optimizer
