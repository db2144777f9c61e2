#include "engine/world/screenshot_name.h"

#include "platform/scene/fs_manager.h"

#include <cstdio>
#include <vector>

namespace mv2::world {
namespace {

// Past this many shots of one course something else is filling the folder.
constexpr int kMostScreenshots = 1000000;

}  // namespace

std::optional<std::string> NextScreenshotName(const std::string& folder, const std::string& baseName) {
    auto& disk = *scene::FileSystemManager::instance().disk();
    std::vector<char> name(folder.size() + baseName.size() + 32);
    for (int number = 1; number <= kMostScreenshots; ++number) {
        std::snprintf(name.data(), name.size(), "%s%s-%03d.bmp", folder.c_str(), baseName.c_str(), number);
        if (!disk.exists(name.data())) return std::string(name.data());
    }
    return std::nullopt;
}

}  // namespace mv2::world
