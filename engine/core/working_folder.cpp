/*
 * Keeps one process-wide folder behind a mutex and resolves file names against it, falling back to
 * the process's current folder while none is set.
 */
#include "engine/core/working_folder.h"

#include "platform/paths/paths.h"

#include <mutex>

namespace mv2::core {

namespace {

struct Setting {
    std::mutex mutex;
    std::filesystem::path folder;
};

Setting& setting() {
    static Setting s;
    return s;
}

}  // namespace

std::filesystem::path workingFolder() {
    std::lock_guard lock(setting().mutex);
    if (!setting().folder.empty()) return setting().folder;
    // With an error code the call reports a failure as an empty path instead of throwing.
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

void setWorkingFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(setting().mutex);
    setting().folder = folder;
}

std::filesystem::path workingFile(const char* windowsPath) {
    // One copy serves both the lookup and the joined path, so a setWorkingFolder from another
    // thread cannot mix two folders.
    std::filesystem::path base = workingFolder();
    if (auto found = paths::resolve(base, windowsPath)) return *found;
    auto relative = paths::nativeRelative(windowsPath);
    return relative ? base / *relative : base;
}

}  // namespace mv2::core
