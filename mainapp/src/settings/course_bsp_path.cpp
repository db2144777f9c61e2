/*
 * Looks up a course's world file in the course catalogue and splits such paths into folder and
 * name. Both separators count, since catalogue paths may use either.
 */
#include "mainapp/src/settings/course_bsp_path.h"

#include "engine/core/registry_layout.h"
#include "engine/core/working_folder.h"
#include "platform/ini/ini.h"

namespace mv2::mainapp {

namespace {

// A buffer of 256 bytes holds 255 characters.
constexpr size_t kBspBuffer = 256;

}  // namespace

std::optional<std::string> GetCourseBspPath(int sport, int courseIndex) {
    // Refused before the section name is built, so a bad sport or index never reaches the
    // catalogue.
    if (sport < 0 || sport > 3 || courseIndex < 0) return std::nullopt;
    std::string section = core::courseKeyName(sport, courseIndex);
    if (section.empty()) return std::nullopt;
    std::string path =
        ini::getPrivateProfileString(section, "BSP", "", kBspBuffer, core::workingFile(".\\Courses.txt"));
    if (path.empty()) return std::nullopt;
    return path;
}

std::string FolderPartOf(const std::string& path) {
    size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string FileNamePartOf(const std::string& path) {
    size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? path : path.substr(last + 1);
}

}  // namespace mv2::mainapp
