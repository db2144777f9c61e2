/*
 * Works out which files a course is loaded from. Names are derived purely from the main file's
 * path, while searches, times and existence checks resolve through the file-system manager.
 * ChooseCourseFile touches no disk: it decides from the stamps its caller passes in, where an
 * unreadable time is an empty optional.
 */
#include "engine/world/course_files.h"

#include "platform/paths/paths.h"
#include "platform/scene/fs_manager.h"

#include <algorithm>

namespace mv2::world {
namespace fs = std::filesystem;

CoursePaths CoursePaths::Of(const std::string& bsp) {
    CoursePaths p;
    p.bsp = bsp;
    // The min keeps the subtraction from wrapping on a name under three characters. "A\B.bsp"
    // gives "A\B." here, "A\B" as the stem and "A\" as the folder.
    p.mainName = bsp.substr(0, bsp.size() - std::min<std::size_t>(3, bsp.size()));
    p.mainStem = bsp.substr(0, bsp.size() - std::min<std::size_t>(4, bsp.size()));
    const auto slash = bsp.find_last_of("\\/");
    p.folder = slash == std::string::npos ? std::string() : bsp.substr(0, slash + 1);
    return p;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) { return paths::wildcardMatch(pattern, name); }

std::vector<std::string> FindCourseFiles(const std::string& folder, std::string_view pattern) {
    std::vector<std::string> found;
    const auto where = scene::FileSystemManager::instance().diskPath(folder.empty() ? std::string(".") : folder);
    if (!where) return found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*where, ec)) {
        const std::string name = entry.path().filename().string();
        // The folder is put in front unchanged, so it must end with its separator unless it is
        // empty.
        if (entry.is_regular_file(ec) && MatchesWildcard(name, pattern)) found.push_back(folder + name);
    }
    // Directory iteration has no specified order.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<fs::file_time_type> ModificationTime(const std::string& path) {
    const auto where = scene::FileSystemManager::instance().diskPath(path);
    if (!where) return std::nullopt;
    std::error_code ec;
    const auto time = fs::last_write_time(*where, ec);
    if (ec) return std::nullopt;
    return time;
}

bool CourseFileExists(const std::string& path) { return scene::FileSystemManager::instance().exists(path); }

CourseFileChoice ChooseCourseFile(const CourseFileStamp& rws, const CourseFileStamp& nps, const CourseFileStamp& nmf,
                                  bool adapterUnchanged, fs::file_time_type now) {
    // A missing .rws gets the earliest possible time, so an .nps with a later time counts as
    // newer.
    const fs::file_time_type rwsTime = rws.exists ? rws.time.value_or(now) : fs::file_time_type::min();
    const bool npsNewer = nps.exists && nps.time && *nps.time > rwsTime;
    CourseFileChoice choice = CourseFileChoice::Rws;
    if (!nmf.exists) {
        choice = CourseFileChoice::Rws;
    } else if (!nmf.time) {
        choice = npsNewer ? CourseFileChoice::Nps : CourseFileChoice::Rws;
    } else if (npsNewer) {
        // With the .rws at 10 and the .nps at 20, an .nmf at 25 is taken, while one at 15 or 20
        // yields Nps.
        choice = *nmf.time > *nps.time ? CourseFileChoice::Nmf : CourseFileChoice::Nps;
    } else {
        choice = *nmf.time > rwsTime ? CourseFileChoice::Nmf : CourseFileChoice::Rws;
    }
    // The optimized files were made on the display adapter of the last start.
    return adapterUnchanged ? choice : CourseFileChoice::Rws;
}

}  // namespace mv2::world
