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
    return path.size() < kExtensionLength ? std::string() : path.substr(0, path.size() - kExtensionLength) + extension;
}

// The world file's own name: what follows its last separator.
std::string fileNameOf(const std::string& worldFile) {
    const size_t separator = worldFile.find_last_of("\\/");
    return separator == std::string::npos ? worldFile : worldFile.substr(separator + 1);
}

// Deletes the pack only when it is a ".nmf" file directly in the pack folder.
void deletePack(const fs::path& pack, const std::string& packFolder) {
    if (pack.empty() || packFolder.empty() || pack.extension() != ".nmf") return;
    if (pack.parent_path().lexically_normal() != fs::path(packFolder).lexically_normal().parent_path()) return;
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(pack, ec))) fs::remove(pack, ec);
}

}  // namespace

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
                                  OptimizerSwitches& marks) {
    const CourseFiles files =
        LocateCourseFiles(ReadCourseWorldFile(courses, sport, courseIndex), workingFolder, packFolder);
    std::error_code ec;
    if (files.sectorTree.empty() || !fs::is_regular_file(files.sectorTree, ec)) return kNotInstalled;
    const fs::file_time_type treeTime = fs::last_write_time(files.sectorTree, ec);

    if (sport >= 0 && sport < kSportsWithMarks) {
        if (marks.force) {
            deletePack(files.pack, packFolder);
        } else {
            for (int course = 0; course < kMarkedCourses; ++course) {
                if (!marks.marks[sport][course]) continue;
                if (files.pack.string().find(core::courseKeyName(sport, course)) == std::string::npos) continue;
                deletePack(files.pack, packFolder);
                marks.marks[sport][course] = false;
                break;
            }
        }
    }
    if (files.pack.empty() || !fs::exists(files.pack, ec)) return kNotOptimized;
    const fs::file_time_type packTime = fs::last_write_time(files.pack, ec);
    return ec || packTime < treeTime ? kNotOptimized : kReadyForUse;
}

}  // namespace mv2::optimizer
