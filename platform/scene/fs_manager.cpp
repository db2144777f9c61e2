/*
 * Opens files through named devices, with the disk as the built-in one. A path such as pak:/a.txt
 * goes to the device of that name, and a path without a prefix to the default device.
 * FileSystemManager picks the device under its mutex and releases the lock before asking it to
 * open anything. DiskDevice makes the path native, tolerates names that differ in case, and hands
 * back a DiskFile, which owns the C stream and counts its own position.
 */
#include "platform/scene/fs_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace mv2::scene {
namespace fs = std::filesystem;
namespace {

// Sizes are compared first because std::equal reads as many characters of `b` as `a` has. The
// parameters are unsigned because std::tolower is undefined for negative characters.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Takes over an open stream, which must not be null, and closes it on destruction. Reads, writes
// and seeks have to go through this class, or the counted position drifts from the real one.
class DiskFile : public DeviceFile {
public:
    DiskFile(std::FILE* file, FileMode mode) : file_(file) {
        // Readers ask for the position and what remains before every value. Asking
        // the system each time costs a call per value and, through the flush, throws
        // the read buffer away; so the position is counted here, and a file opened
        // for reading keeps the size it had.
        if (mode == FileMode::Read) readSize_ = systemSize();
        if (mode == FileMode::Append) position_ = systemSize().value_or(0);
    }
    ~DiskFile() override { std::fclose(file_); }

    std::size_t read(void* buffer, std::size_t length) override {
        return advance(std::fread(buffer, 1, length, file_));
    }
    std::size_t write(const void* buffer, std::size_t length) override {
        return advance(std::fwrite(buffer, 1, length, file_));
    }
    bool seek(std::int64_t offset, SeekOrigin origin) override {
        const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
        // The position is asked for even after a failed seek, so the count matches the stream
        // again. Seeking by -4 from the end of a 100-byte file gives 96.
        const bool moved = std::fseek(file_, static_cast<long>(offset), whence) == 0;
        const long at = std::ftell(file_);
        position_ = at < 0 ? 0 : static_cast<std::uint64_t>(at);
        return moved;
    }
    std::uint64_t position() const override { return position_; }
    std::optional<std::uint64_t> size() const override { return readSize_ ? readSize_ : systemSize(); }
    // True as soon as the last byte is read, with no failed read needed first. False when the size
    // cannot be found.
    bool eof() const override {
        const auto total = size();
        return total && position() >= *total;
    }
    bool flush() override { return std::fflush(file_) == 0 && !std::ferror(file_); }

private:
    std::size_t advance(std::size_t bytes) {
        position_ += bytes;
        return bytes;
    }
    std::optional<std::uint64_t> systemSize() const {
        // fstat does not see bytes still in the stream's buffer, so they are pushed out first.
        std::fflush(file_);
        struct stat info {};
        if (fstat(fileno(file_), &info) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(info.st_size);
    }

    std::FILE* file_;
    std::uint64_t position_ = 0;
    std::optional<std::uint64_t> readSize_;
};

// Finds an existing path component by component, ignoring case where the exact
// name is missing. Returns the path as written when nothing matches.
fs::path resolveNoCase(const fs::path& wanted) {
    std::error_code ec;
    if (fs::exists(wanted, ec)) return wanted;
    // With data/tex.dds on disk, Data/Tex.DDS goes from . to ./data to ./data/tex.dds, and the
    // leading dot is taken off at the end.
    fs::path found = wanted.has_root_path() ? wanted.root_path() : fs::path(".");
    for (const auto& part : wanted.relative_path()) {
        fs::path next = found / part;
        if (!fs::exists(next, ec)) {
            std::vector<fs::path> matches;
            for (const auto& entry : fs::directory_iterator(found, ec))
                if (equalNoCase(entry.path().filename().string(), part.string())) matches.push_back(entry.path());
            if (matches.empty()) return wanted;
            // Folder order is unspecified, so sorting makes the choice between names that differ
            // only in case repeatable.
            std::sort(matches.begin(), matches.end());
            next = matches.front();
        }
        found = next;
    }
    return wanted.has_root_path() ? found : found.lexically_relative(".");
}

fs::path nativePath(std::string_view path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return fs::path(native);
}

}  // namespace

// A prefix is letters and digits before the first colon, with a slash or backslash right after it:
// pak:/a gives pak, while pak:a and my pak:/a give none. The result points into the characters of
// `path` and must not outlive them.
std::optional<std::string_view> devicePrefix(std::string_view path) {
    const auto colon = path.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= path.size()) return std::nullopt;
    if (path[colon + 1] != '\\' && path[colon + 1] != '/') return std::nullopt;
    const auto name = path.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); })) return std::nullopt;
    return name;
}

std::unique_ptr<DeviceFile> DiskDevice::open(std::string_view path, FileMode mode) {
    fs::path native = nativePath(path);
    if (native.empty()) return nullptr;
    if (mode == FileMode::Read) {
        native = resolveNoCase(native);
    } else if (native.has_parent_path()) {
        // Folder and file are matched in two steps, because a new file matches nothing and a
        // single step would then lose the folder's real case. With a folder save on disk,
        // Save/new.txt becomes save/new.txt. A file that exists in another case is reused.
        const fs::path folder = resolveNoCase(native.parent_path());
        const fs::path existing = resolveNoCase(folder / native.filename());
        native = existing;
    }
    const char* how = mode == FileMode::Read ? "rb" : mode == FileMode::Write ? "wb" : "ab";
    std::FILE* file = std::fopen(native.c_str(), how);
    if (!file) return nullptr;
    return std::make_unique<DiskFile>(file, mode);
}

bool DiskDevice::exists(std::string_view path) {
    std::error_code ec;
    const fs::path native = nativePath(path);
    return !native.empty() && fs::is_regular_file(resolveNoCase(native), ec);
}

std::optional<fs::path> DiskDevice::diskPath(std::string_view path) {
    const fs::path native = nativePath(path);
    if (native.empty()) return std::nullopt;
    // A path comes back whether or not anything exists there.
    return resolveNoCase(native);
}

FileSystemManager::FileSystemManager() : disk_(std::make_shared<DiskDevice>()) {
    devices_.push_back(disk_);
    default_ = disk_;
}

FileSystemManager& FileSystemManager::instance() {
    static FileSystemManager manager;
    return manager;
}

// Names must differ by more than case, since find returns the first match and a second device
// would never be reached.
bool FileSystemManager::registerDevice(std::shared_ptr<FileSystemDevice> device) {
    if (!device) return false;
    std::lock_guard lock(mutex_);
    for (const auto& known : devices_)
        if (equalNoCase(known->name(), device->name())) return false;
    devices_.push_back(std::move(device));
    return true;
}

void FileSystemManager::unregisterDevice(const FileSystemDevice& device) {
    std::lock_guard lock(mutex_);
    if (&device == disk_.get()) return;  // the disk stays: it is the fallback default
    std::erase_if(devices_, [&](const auto& known) { return known.get() == &device; });
    if (default_.get() == &device) default_ = disk_;
}

// Returns a shared pointer, so a device unregistered while in use lives until its last user lets
// go.
std::shared_ptr<FileSystemDevice> FileSystemManager::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& known : devices_)
        if (equalNoCase(known->name(), name)) return known;
    return nullptr;
}

std::shared_ptr<FileSystemDevice> FileSystemManager::defaultDevice() const {
    std::lock_guard lock(mutex_);
    return default_;
}

bool FileSystemManager::setDefaultDevice(const std::shared_ptr<FileSystemDevice>& device) {
    std::lock_guard lock(mutex_);
    // Null is refused here too, as it is never in the list.
    if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) return false;
    default_ = device;
    return true;
}

std::shared_ptr<FileSystemDevice> FileSystemManager::deviceFor(std::string_view path) const {
    // An unknown prefix gives null and does not fall back to the default device, so open and
    // exists then fail.
    if (const auto prefix = devicePrefix(path)) return find(*prefix);
    return defaultDevice();
}

std::unique_ptr<DeviceFile> FileSystemManager::open(std::string_view path, FileMode mode) const {
    const auto device = deviceFor(path);
    // The device receives the full path, prefix included.
    return device ? device->open(path, mode) : nullptr;
}

bool FileSystemManager::exists(std::string_view path) const {
    const auto device = deviceFor(path);
    return device && device->exists(path);
}

std::optional<fs::path> FileSystemManager::diskPath(std::string_view path) const {
    const auto device = deviceFor(path);
    return device ? device->diskPath(path) : std::nullopt;
}

}  // namespace mv2::scene
