#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::scene {

enum class FileMode { Read, Write, Append };
enum class SeekOrigin { Begin, Current, End };

// An open file of a device.
class DeviceFile {
public:
    virtual ~DeviceFile() = default;
    // Copies up to `length` bytes and returns how many were copied; never reads past the end.
    virtual std::size_t read(void* buffer, std::size_t length) = 0;
    // Returns the number of bytes written.
    virtual std::size_t write(const void* buffer, std::size_t length) = 0;
    virtual bool seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::uint64_t position() const = 0;
    // The file's size in bytes, when the device knows it.
    virtual std::optional<std::uint64_t> size() const = 0;
    virtual bool eof() const = 0;
    // Hands what was written to the device; false when it could not take it (a full
    // disk shows here, not at write time, because writes are buffered).
    virtual bool flush() { return true; }
};

// A file-system device: the disk, or a pack of files held in memory. A device
// named "MEM" has the prefix "MEM:\"; paths that carry no prefix go to the default device.
class FileSystemDevice {
public:
    explicit FileSystemDevice(std::string name) : name_(std::move(name)) {}
    virtual ~FileSystemDevice() = default;

    const std::string& name() const { return name_; }
    // Null when the file cannot be opened. `path` is the whole path, prefix included.
    virtual std::unique_ptr<DeviceFile> open(std::string_view path, FileMode mode) = 0;
    virtual bool exists(std::string_view path) = 0;
    // Where on the disk a path of this device lies (found without regard to case, or
    // as written when nothing matches), for what only the disk tells: modification
    // times and folder listings. Nothing for a path that lies in no folder on disk.
    virtual std::optional<std::filesystem::path> diskPath(std::string_view) { return std::nullopt; }

private:
    std::string name_;
};

// Files on disk. Paths may be written with "\" and in another case than the files
// on disk (course files are named that way); a relative path resolves from the
// current folder.
class DiskDevice : public FileSystemDevice {
public:
    DiskDevice() : FileSystemDevice("DISK") {}
    std::unique_ptr<DeviceFile> open(std::string_view path, FileMode mode) override;
    bool exists(std::string_view path) override;
    std::optional<std::filesystem::path> diskPath(std::string_view path) override;
};

// The named devices of the process and the default one. It starts with the disk
// device as default. Safe to call from several threads.
class FileSystemManager {
public:
    FileSystemManager();
    static FileSystemManager& instance();

    // False when a device of that name is already registered.
    bool registerDevice(std::shared_ptr<FileSystemDevice> device);
    // Removes a device; when it was the default, the disk device takes over.
    void unregisterDevice(const FileSystemDevice& device);
    std::shared_ptr<FileSystemDevice> find(std::string_view name) const;

    std::shared_ptr<FileSystemDevice> defaultDevice() const;
    // False when the device is not registered.
    bool setDefaultDevice(const std::shared_ptr<FileSystemDevice>& device);

    // The device that serves a path: the one its "NAME:\" prefix names (null for
    // an unknown name), else the default device.
    std::shared_ptr<FileSystemDevice> deviceFor(std::string_view path) const;
    std::unique_ptr<DeviceFile> open(std::string_view path, FileMode mode) const;
    bool exists(std::string_view path) const;
    std::optional<std::filesystem::path> diskPath(std::string_view path) const;

    const std::shared_ptr<FileSystemDevice>& disk() const { return disk_; }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<FileSystemDevice> disk_;
    std::vector<std::shared_ptr<FileSystemDevice>> devices_;
    std::shared_ptr<FileSystemDevice> default_;
};

// The device name of a path such as "MEM:\x.nps" ("MEM"), or nullopt when it has no prefix.
std::optional<std::string_view> devicePrefix(std::string_view path);

}  // namespace mv2::scene
