/*
 * Works out where a sport's data and its courses' data live, creates the folders on demand and
 * returns their paths as text ending in a separator. Both makers start from the data root and add
 * the sport's product folder; a sport without one falls back to the root itself.
 */
#include "engine/core/data_folder.h"

#include "engine/core/debug_output.h"
#include "engine/core/registry_layout.h"
#include "platform/paths/paths.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace mv2::core {

namespace {

std::string withSeparator(const fs::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

// The data root is the user's own folder (or one they chose); it is made when it
// is missing but its rights are left as they are.
bool ensureDataRoot(const fs::path& root) {
    // The error code overload reports a failed query as false without throwing, so an unreadable
    // or missing root goes on to makeOwnerFolder.
    std::error_code ec;
    return fs::is_directory(root, ec) || paths::makeOwnerFolder(root);
}

}  // namespace

std::string productFolderName(int sport) {
    switch (sport) {
        case 0: return "Trelvan/Movantris2KT_for_Cycling";
        case 1: return "Trelvan/Movantris2KT_for_Running";
        case 2: return "Trelvan/Movantris2KT_for_Rowing";
        default: return {};
    }
}

std::string MakeDataFolder(int sport) {
    fs::path root = paths::dataRoot();
    std::string product = productFolderName(sport);
    fs::path folder = product.empty() ? root : root / product;
    bool made = product.empty() ? ensureDataRoot(root) : paths::makeOwnerFolder(folder);
    // The empty string is the failure signal, so callers must test for it before appending a file
    // name.
    if (!made) return {};
    std::string dataPath = withSeparator(folder);
    OutputDebugText("Data path: " + dataPath + "\n");
    return dataPath;
}

std::optional<std::string> MakeCourseFolder(int sport, int course) {
    fs::path root = paths::dataRoot();
    std::string product = productFolderName(sport);
    if (product.empty()) {
        if (!ensureDataRoot(root)) return std::nullopt;
        return withSeparator(root);
    }
    fs::path courses = root / product / "Courses";
    // The parent is made in its own call, ahead of the course folder, so a failure here stops
    // before anything is made below it.
    if (!paths::makeOwnerFolder(courses)) return std::nullopt;
    fs::path folder = courses / courseKeyName(sport, course);
    if (!paths::makeOwnerFolder(folder)) return std::nullopt;
    return withSeparator(folder);
}

}  // namespace mv2::core
