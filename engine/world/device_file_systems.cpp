/*
 * Serves files relative to one fixed folder through the file-system manager, and makes the current
 * folder the default device. Install clears the former default first, then registers and selects
 * its own device. Paths are turned into disk paths before the disk device sees them.
 */
#include "engine/world/device_file_systems.h"

#include <algorithm>
#include <system_error>

namespace mv2::world {
namespace {

// The longest current folder the device takes, as the buffer it was read into allowed.
constexpr std::size_t kMaxFolderText = 260;

}  // namespace

FolderDevice::FolderDevice(std::string name, std::filesystem::path folder)
    : scene::FileSystemDevice(std::move(name)), folder_(std::move(folder)) {}

std::string FolderDevice::located(std::string_view path) const {
    std::string native(path);
    // Backslashes are turned first, so that a path starting with one also counts as absolute
    // below.
    std::replace(native.begin(), native.end(), '\\', '/');
    if (!native.empty() && native.front() == '/') return native;
    return (folder_ / native).string();
}

std::unique_ptr<scene::DeviceFile> FolderDevice::open(std::string_view path, scene::FileMode mode) {
    return disk_.open(located(path), mode);
}

bool FolderDevice::exists(std::string_view path) { return disk_.exists(located(path)); }

DeviceFileSystems::~DeviceFileSystems() {
    if (unc_) scene::FileSystemManager::instance().unregisterDevice(*unc_);
}

bool DeviceFileSystems::Install() {
    UninstallDefault();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    // The extra 1 leaves room for an end mark, so a folder of up to 259 characters passes.
    if (ec || folder.string().size() + 1 > kMaxFolderText) return false;
    auto& manager = scene::FileSystemManager::instance();
    auto unc = std::make_shared<FolderDevice>("unc", folder);
    if (!manager.registerDevice(unc)) return false;
    if (!manager.setDefaultDevice(unc)) {
        manager.unregisterDevice(*unc);
        return false;
    }
    unc_ = std::move(unc);
    return true;
}

void DeviceFileSystems::UninstallDefault() {
    auto& manager = scene::FileSystemManager::instance();
    if (const auto current = manager.defaultDevice(); current && current != manager.disk())
        manager.unregisterDevice(*current);
    // Another device may have become the default since Install, so this one is unregistered on its
    // own.
    if (unc_) manager.unregisterDevice(*unc_);
    unc_.reset();
}

bool DefaultFileSystemInstalled() {
    auto& manager = scene::FileSystemManager::instance();
    return manager.defaultDevice() != manager.disk();
}

}  // namespace mv2::world
