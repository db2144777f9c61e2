#pragma once

#include "platform/scene/fs_manager.h"

#include <filesystem>
#include <memory>
#include <string>

namespace mv2::world {

// The files of one folder under a name of the file-system manager: relative paths
// resolve from the folder (without regard to case, as the disk device does),
// absolute ones as they stand.
class FolderDevice final : public scene::FileSystemDevice {
public:
    FolderDevice(std::string name, std::filesystem::path folder);
    std::unique_ptr<scene::DeviceFile> open(std::string_view path, scene::FileMode mode) override;
    bool exists(std::string_view path) override;
    std::optional<std::filesystem::path> diskPath(std::string_view path) override {
        return disk_.diskPath(located(path));
    }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::string located(std::string_view path) const;
    std::filesystem::path folder_;
    scene::DiskDevice disk_;
};

// The file systems a started device installs: "unc", the folder the program was
// started in, as the default. Linux has no drive letters, so no file system per
// drive is made; absolute paths reach the disk through "unc" as they stand.
class DeviceFileSystems {
public:
    // Takes back what Install registered, and nothing else.
    ~DeviceFileSystems();
    // False, with nothing left registered, when the current folder cannot be read or a
    // device cannot be registered.
    bool Install();
    // Unregisters the default file system (whichever it is) and this one, as the
    // device's stop does; the disk device serves again.
    void UninstallDefault();

private:
    std::shared_ptr<scene::FileSystemDevice> unc_;
};

// A file system other than the plain disk is the default (a started device's, or a
// course memory pack): the camera makes its 2D layer only then.
bool DefaultFileSystemInstalled();

}  // namespace mv2::world
