/*
 * Tells whether a course is missing, needs a build or is ready, by comparing the write times of
 * its sector tree and its pack. CheckCourseFiles gets the world-file path from the course table
 * and LocateCourseFiles turns it into the two paths. Marked packs are moved aside before the times
 * are compared, so a marked course comes out as not optimized. SetAsidePacks remembers a moved
 * pack until settle or discardAll deals with it.
 */
#include "tools/optimizer/course_files.h"

#include "engine/core/registry_layout.h"
#include "platform/paths/paths.h"
#include "tools/optimizer/course_table.h"

#include <system_error>

namespace mv2::optimizer {

namespace fs = std::filesystem;

namespace {

constexpr size_t kExtensionLength = 3;

// The text with its last three characters replaced (the extension of "x.bsp").
std::string withExtension(const std::string& path, const char* extension) {
    // The dot stays in place, so the new extension comes without one: "DemoLoop.bsp" loses "bsp"
    // and gains "rwl".
    return path.size() < kExtensionLength ? std::string() : path.substr(0, path.size() - kExtensionLength) + extension;
}

// The world file's own name: what follows its last separator.
std::string fileNameOf(const std::string& worldFile) {
    const size_t separator = worldFile.find_last_of("\\/");
    return separator == std::string::npos ? worldFile : worldFile.substr(separator + 1);
}

bool isPlainFile(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link, a folder or a failed lookup gives false.
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

}  // namespace

fs::path SetAsidePacks::asideName(const fs::path& pack) { return fs::path(pack.string() + ".old"); }

void SetAsidePacks::setAside(int courseIndex, const fs::path& pack, const std::string& packFolder) {
    if (pack.empty() || packFolder.empty() || pack.extension() != ".nmf") return;
    // packFolder needs its trailing separator: "data/a/" has the parent "data/a", which matches
    // the pack "data/a/x.nmf", while "data/a" would give "data" and the pack would stay where it
    // is.
    if (pack.parent_path().lexically_normal() != fs::path(packFolder).lexically_normal().parent_path()) return;
    if (!isPlainFile(pack)) return;
    std::error_code ec;
    fs::rename(pack, asideName(pack), ec);
    if (ec) {
        fs::remove(pack, ec);  // it goes all the same, as the mark asked
        return;
    }
    packs_[courseIndex] = pack;
}

void SetAsidePacks::settle(int courseIndex) {
    const auto found = packs_.find(courseIndex);
    if (found == packs_.end()) return;
    // Copied first, because erase destroys the entry that `found` points to.
    const fs::path pack = found->second;
    packs_.erase(found);
    std::error_code ec;
    // Whatever stands at the pack's name now counts as the new pack, even a link; the old file
    // returns only to an empty place.
    if (fs::exists(fs::symlink_status(pack, ec)))
        fs::remove(asideName(pack), ec);
    else if (isPlainFile(asideName(pack)))
        fs::rename(asideName(pack), pack, ec);
}

void SetAsidePacks::discardAll() {
    std::error_code ec;
    for (const auto& [course, pack] : packs_)
        if (isPlainFile(asideName(pack))) fs::remove(asideName(pack), ec);
    packs_.clear();
}

CourseFiles LocateCourseFiles(const std::string& worldFile, const fs::path& workingFolder,
                              const std::string& packFolder) {
    CourseFiles files;
    if (worldFile.empty()) return files;
    if (const auto tree = paths::resolve(workingFolder, withExtension(worldFile, "rwl"))) files.sectorTree = *tree;
    const std::string packName = withExtension(fileNameOf(worldFile), "nmf");
    // A name of no more than the extension ("x/.." gives none) is no pack's.
    if (!packFolder.empty() && packName.size() > kExtensionLength + 1) files.pack = fs::path(packFolder) / packName;
    return files;
}

CourseFileStatus CheckCourseFiles(const ini::IniFile& courses, int sport, int courseIndex,
                                  const fs::path& workingFolder, const std::string& packFolder,
                                  OptimizerSwitches& marks, SetAsidePacks& setAside) {
    const CourseFiles files =
        LocateCourseFiles(ReadCourseWorldFile(courses, sport, courseIndex), workingFolder, packFolder);
    std::error_code ec;
    // Returning here leaves the marks and the pack of a course that is not installed untouched.
    if (files.sectorTree.empty() || !fs::is_regular_file(files.sectorTree, ec)) return kNotInstalled;
    const fs::file_time_type treeTime = fs::last_write_time(files.sectorTree, ec);

    if (sport >= 0 && sport < kSportsWithMarks) {
        if (marks.force) {
            setAside.setAside(courseIndex, files.pack, packFolder);
        } else {
            for (int course = 0; course < kMarkedCourses; ++course) {
                if (!marks.marks[sport][course]) continue;
                // The pack's path, not courseIndex, picks the mark: marks[0][4] goes with a path
                // that holds "BK2-005".
                if (files.pack.string().find(core::courseKeyName(sport, course)) == std::string::npos) continue;
                setAside.setAside(courseIndex, files.pack, packFolder);
                // Cleared so that a check after the build does not take the new pack as well.
                marks.marks[sport][course] = false;
                break;
            }
        }
    }
    if (files.pack.empty() || !fs::exists(files.pack, ec)) return kNotOptimized;
    const fs::file_time_type packTime = fs::last_write_time(files.pack, ec);
    // Equal times count as ready; a pack time that cannot be read counts as not optimized.
    return ec || packTime < treeTime ? kNotOptimized : kReadyForUse;
}

}  // namespace mv2::optimizer
