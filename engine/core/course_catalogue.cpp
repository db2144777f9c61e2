/*
 * Looks up course names and tree counts in ini files, loading the file again on each lookup and
 * keeping nothing in between. The sport picks the section, and the zero-based course index becomes
 * the key through courseKeyName. Missing entries arrive as default texts, which the readers turn
 * into the end of a list, an empty name or 0.
 */
#include "engine/core/course_catalogue.h"

#include "engine/core/course_data_struct.h"
#include "engine/core/course_ini_reader.h"
#include "engine/core/mv2_game.h"
#include "engine/core/registry_layout.h"
#include "engine/core/working_folder.h"
#include "platform/ini/ini.h"
#include "platform/paths/paths.h"

namespace {

// A path made by appending a file name to a folder text, found without regard to
// the case of its last component.
std::filesystem::path findFile(const std::string& path) {
    // A bare file name has no parent, so the current folder is searched. Without a match the path
    // is returned as given.
    std::filesystem::path file(path);
    if (auto found =
            mv2::paths::resolve(file.parent_path().empty() ? "." : file.parent_path(), file.filename().string()))
        return *found;
    return file;
}

}  // namespace

const char* CourseCatalogueSection(int sport) {
    switch (sport) {
        case 0: return "Bike Courses";
        case 1: return "Run Courses";
        case 2: return "Row Courses";
        case 3: return "Velkart Courses";
        default: return "";
    }
}

bool ReadCourseNameTable(CourseNames& table, const MV2Game* engine) {
    for (auto& row : table) row.fill({});
    std::filesystem::path file;
    if (!engine || !engine->GlobalData) {
        file = mv2::core::workingFile("Courses.txt");
    } else {
        const _GlobalDataStruct& global = *engine->GlobalData;
        file = findFile((engine->LegacyRegistry ? global.InstallPath : global.DataPath) + "Courses.txt");
    }
    mv2::ini::IniFile catalogue = mv2::ini::IniFile::load(file);
    bool found = false;
    for (int sport = 0; sport < kCourseNameSports; ++sport) {
        for (int n = 1; n <= kCoursesPerSport; ++n) {
            std::string name =
                catalogue.getString(CourseCatalogueSection(sport), mv2::core::courseKeyName(sport, n - 1), "not found",
                                    kCourseTableNameLimit + 1);
            // The first missing key ends the sport: with courses 1, 2 and 4 listed, only two are
            // stored.
            if (name == "not found") break;
            table[sport][n - 1] = name;
            found = true;
        }
    }
    return found;
}

bool ReadCourseDisplayName(_CourseDataStruct* record, int sport, int index) {
    if (!record) return false;
    // Cleared before the section is checked, so a failed lookup cannot leave the previous course's
    // name behind.
    record->DisplayName.clear();
    const char* section = CourseCatalogueSection(sport);
    if (!*section) return false;
    mv2::ini::IniFile catalogue = mv2::ini::IniFile::load(mv2::core::workingFile("Courses.txt"));
    record->DisplayName =
        catalogue.getString(section, mv2::core::courseKeyName(sport, index), "", kDisplayNameLimit + 1);
    return !record->DisplayName.empty();
}

// The sport is ignored; GetCourseFolder finds the folder from the index alone.
int ReadCourseTreeCount(int /*sport*/, int index, const char* key) {
    std::string folder;
    MV2Game::GetCourseFolder(folder, index);
    if (folder.empty()) return 0;
    std::string value =
        mv2::ini::getPrivateProfileString("TreeCount", key ? key : "", "0", 256, findFile(folder + "TreeCount.ini"));
    return value.empty() ? 0 : mv2::core::CourseIniReader::toInteger(value);
}
