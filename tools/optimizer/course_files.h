#pragma once

#include "platform/ini/ini.h"
#include "tools/optimizer/optimizer_switches.h"

#include <filesystem>
#include <map>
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

// The packs the marks took away. A pack is not removed before its course was built
// anew: it is moved aside in its folder ("DemoLoop.nmf.old", where the engine does
// not look) and, once the engine built the course, removed when the build wrote a
// new pack or put back when it did not. What no build replaced goes at the end.
class SetAsidePacks {
public:
    SetAsidePacks() = default;
    SetAsidePacks(const SetAsidePacks&) = delete;
    SetAsidePacks& operator=(const SetAsidePacks&) = delete;
    ~SetAsidePacks() { discardAll(); }

    // Moves the course's pack aside, only when it is a ".nmf" file directly in
    // `packFolder` (a symbolic link is not followed).
    void setAside(int courseIndex, const std::filesystem::path& pack, const std::string& packFolder);
    // After the engine's build of the course: the new pack stays, else the old one returns.
    void settle(int courseIndex);
    // Removes the packs still set aside, as the marks asked.
    void discardAll();

    static std::filesystem::path asideName(const std::filesystem::path& pack);

private:
    std::map<int, std::filesystem::path> packs_;  // by course index: where the pack belongs
};

// The state of course `courseIndex` of `sport`. Marks of that sport take the pack
// away first: every installed course's with the force mark, else the first marked
// course whose identifier ("BK2-005") the pack's path holds, whose mark is then
// cleared. Only a pack inside `packFolder` is ever touched.
CourseFileStatus CheckCourseFiles(const ini::IniFile& courses, int sport, int courseIndex,
                                  const std::filesystem::path& workingFolder, const std::string& packFolder,
                                  OptimizerSwitches& marks, SetAsidePacks& setAside);

}  // namespace mv2::optimizer
