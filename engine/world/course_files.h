#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::world {

// The names course loading derives from a course's main file (the description's BSP,
// "Courses\BK2-001\DemoLoop.bsp"): the main name without its last three characters
// ("...DemoLoop.", to which "rws", "nps", "nmf", "tre", "ntc" are added), the main
// stem without its four-character extension ("...DemoLoop") and its folder, up to and
// including the last "\" or "/" (empty for a name without a folder). A name shorter
// than the extension keeps what there is.
struct CoursePaths {
    std::string bsp, mainName, mainStem, folder;
    static CoursePaths Of(const std::string& bsp);
};

// Windows file-search patterns: "*" any run of characters, "?" any one, letters
// without regard to case.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// The files of a folder (a course path with "\" or "/") whose names match the pattern,
// as the folder followed by the name, in name order; nothing when the folder is not on
// the disk. Found through the file-system manager, so the folder resolves as every
// course file does.
std::vector<std::string> FindCourseFiles(const std::string& folder, std::string_view pattern);

// A file's modification time through the file-system manager; nothing when the file
// does not exist or its time cannot be read.
std::optional<std::filesystem::file_time_type> ModificationTime(const std::string& path);
bool CourseFileExists(const std::string& path);

// Which main file course loading reads: the authored stream (.rws), the optimized
// stream (.nps, packed into a memory pack before use) or the memory pack (.nmf).
enum class CourseFileChoice { Rws, Nps, Nmf };
struct CourseFileStamp {
    bool exists = false;
    std::optional<std::filesystem::file_time_type> time;  // nothing when it cannot be read
};
// The newest usable of the three: an .nps counts as newer when its time is later than
// the .rws's (an .rws whose time cannot be read counts as made `now`); an .nmf is taken
// when it is later than the newer of those two, and while its own time cannot be read
// the .nps counts when newer, else the .rws. The optimized files count only with an
// unchanged display adapter (`adapterUnchanged`); otherwise, and without an .nmf,
// the .rws is the choice.
CourseFileChoice ChooseCourseFile(const CourseFileStamp& rws, const CourseFileStamp& nps, const CourseFileStamp& nmf,
                                  bool adapterUnchanged, std::filesystem::file_time_type now);

}  // namespace mv2::world
