/*
 * Keeps a course stream and its lightmaps in memory and answers file opens from them through a
 * device registered with the file-system manager. A factory gathers the entries first, then
 * install registers the device, notes the default it replaces and switches it on. An open reduces
 * the path to its file name, finds the entry and hands out a file object that shares the entry's
 * bytes; plain names not found go on to the earlier default. Adding and saving switch the device
 * off while they touch the disk.
 */
#include "engine/world/mem_file_system.h"

#include "engine/core/mv2_game.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace mv2::world {
namespace {

using scene::DeviceFile;
using scene::FileMode;
using scene::FileSystemManager;
using scene::SeekOrigin;

bool equalNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // unsigned char parameters matter too: std::tolower is undefined for negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// An open entry: reads stop at its end, writes grow it, and a seek stays inside it.
class MemPackFile final : public DeviceFile {
public:
    // The bytes are shared, not copied: a write through one open file shows in the entry and in
    // other files open on it, while each keeps its own position.
    explicit MemPackFile(std::shared_ptr<std::vector<std::uint8_t>> data) : data_(std::move(data)) {}

    std::size_t read(void* buffer, std::size_t length) override {
        // The inner min keeps the unsigned subtraction from wrapping. With 10 bytes, position 8
        // and length 5, n is 2.
        const std::size_t n = std::min(length, data_->size() - std::min(position_, data_->size()));
        if (n) std::copy_n(data_->data() + position_, n, static_cast<std::uint8_t*>(buffer));
        position_ += n;
        return n;
    }
    std::size_t write(const void* buffer, std::size_t length) override {
        // With 10 bytes and position 8, writing 5 grows the entry to 13; a write that ends inside
        // the entry leaves its size alone.
        if (data_->size() < position_ + length) data_->resize(position_ + length);
        std::copy_n(static_cast<const std::uint8_t*>(buffer), length, data_->data() + position_);
        position_ += length;
        return length;
    }
    // A position outside the entry is refused: nothing may read or write beyond it.
    bool seek(std::int64_t offset, SeekOrigin origin) override {
        const auto base = static_cast<std::int64_t>(origin == SeekOrigin::Begin     ? 0
                                                    : origin == SeekOrigin::Current ? position_
                                                                                    : data_->size());
        // The end itself is a valid position, where eof holds: from the end of a 10-byte entry,
        // offsets -10 to 0 pass and 1 does not. A refused seek leaves the position unchanged.
        if ((offset < 0 && -offset > base) || offset > static_cast<std::int64_t>(data_->size()) - base) return false;
        position_ = static_cast<std::size_t>(base + offset);
        return true;
    }
    std::uint64_t position() const override { return position_; }
    std::optional<std::uint64_t> size() const override { return data_->size(); }
    bool eof() const override { return position_ >= data_->size(); }

private:
    std::shared_ptr<std::vector<std::uint8_t>> data_;
    std::size_t position_ = 0;
};

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
    const auto stream = scene::openFileStream(path, FileMode::Read);
    if (!stream) return std::nullopt;
    // A stream that cannot tell how much remains counts as a failed read, since the length is
    // needed up front.
    const auto size = stream->remaining();
    if (!size) return std::nullopt;
    return stream->readBytes(static_cast<std::size_t>(*size));
}

// The lightmaps beside a stream, in name order: the files of its folder's "Textures"
// matching "LM_*.dds", or when there is none those matching "????0000.dds".
std::vector<std::filesystem::path> lightmapFiles(const std::string& streamPath) {
    namespace fs = std::filesystem;
    std::string folder(streamPath.substr(0, streamPath.size() - FileNameOfPath(streamPath).size()));
    // Forward slashes let std::filesystem split the path on platforms where a backslash is an
    // ordinary character.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const fs::path parent = folder.empty() ? fs::path(".") : fs::path(folder);
    fs::path textures = parent / "Textures";
    std::error_code ec;
    // Looks for the folder under any spelling of its case, for file systems that tell case apart.
    // With the error code, a folder that cannot be opened yields an empty walk instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(parent, ec))
        if (equalNoCase(entry.path().filename().string(), "Textures")) textures = entry.path();
    auto isDds = [](const std::string& name) {
        return name.size() > 4 && equalNoCase(std::string_view(name).substr(name.size() - 4), ".dds");
    };
    std::vector<fs::path> lm, numbered;
    for (const auto& entry : fs::directory_iterator(textures, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || !isDds(name)) continue;
        if (name.size() > 3 && equalNoCase(std::string_view(name).substr(0, 3), "LM_")) {
            lm.push_back(entry.path());
        } else if (name.size() == 12 && name.compare(4, 4, "0000") == 0) {
            // Twelve characters ending in ".dds" leave eight: any four, then "0000", as in
            // "abcd0000.dds".
            numbered.push_back(entry.path());
        }
    }
    auto& found = lm.empty() ? numbered : lm;
    // Directory order is unspecified. Sorting makes the result repeatable, and in named mode it
    // decides which of two files competing for one entry gets it: the first.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// The "MEM" device of a pack: "MEM:\" names are looked up in the pack; plain names,
// while the device is the default, too, and those the pack does not hold go on to the
// file system that was the default before.
class MemPackDevice final : public scene::FileSystemDevice {
public:
    explicit MemPackDevice(EIMemFileSystem& pack) : FileSystemDevice("MEM"), pack_(&pack) {}

    std::unique_ptr<DeviceFile> open(std::string_view path, FileMode mode) override {
        if (const auto entry = lookup(path)) return std::make_unique<MemPackFile>(entry->data);
        // A name with a device prefix was meant for that device, so a miss fails here; only plain
        // names go on. The exists and diskPath calls follow the same rule.
        if (scene::devicePrefix(path) || !pack_) return nullptr;
        return next()->open(path, mode);
    }
    bool exists(std::string_view path) override {
        if (lookup(path)) return true;
        return !scene::devicePrefix(path) && pack_ && next()->exists(path);
    }
    std::optional<std::filesystem::path> diskPath(std::string_view path) override {
        if (lookup(path) || scene::devicePrefix(path) || !pack_) return std::nullopt;
        return next()->diskPath(path);
    }
    // The pack is going: every later open fails.
    void detach() { pack_ = nullptr; }

private:
    const MemPackEntry* lookup(std::string_view path) const {
        if (!pack_) return nullptr;
        // The folder part is ignored, so the same file name matches whatever path leads to it.
        const auto index = pack_->FindEntry(FileNameOfPath(path));
        return index ? &pack_->entries()[static_cast<std::size_t>(*index)] : nullptr;
    }
    std::shared_ptr<scene::FileSystemDevice> next() const {
        const auto& previous = pack_->previousFileSystem;
        // Forwarding to this very device would recurse without end, so the disk device steps in
        // when the earlier default is missing or is this one.
        return previous && previous.get() != this ? previous : FileSystemManager::instance().disk();
    }

    EIMemFileSystem* pack_;
};

}  // namespace mv2::world

using namespace mv2::world;

// Registration is left to install because it can fail, and the factories then discard the pack.
EIMemFileSystem::EIMemFileSystem(std::vector<MemPackEntry> entries, std::string streamName, bool named, bool save)
    : streamFileName(std::move(streamName)), namedMode(named), saveAllowed(save), entries_(std::move(entries)) {
    streamPath = devicePrefix + streamFileName;
}

EIMemFileSystem::~EIMemFileSystem() {
    // The default is put back while the device is still registered. Detaching then covers anyone
    // still holding the device, whose pointer to the pack would otherwise dangle. A pack that
    // failed to install has no device_, so it leaves the registered pack alone.
    SetActive(false);
    if (device_) {
        device_->detach();
        mv2::scene::FileSystemManager::instance().unregisterDevice(*device_);
    }
}

bool EIMemFileSystem::install() {
    auto& manager = mv2::scene::FileSystemManager::instance();
    auto device = std::make_shared<MemPackDevice>(*this);
    if (!manager.registerDevice(device)) return false;
    device_ = std::move(device);
    // Must be read before activation; afterwards the default would be this device itself.
    previousFileSystem = manager.defaultDevice();
    SetActive(true);
    return true;
}

std::unique_ptr<EIMemFileSystem> EIMemFileSystem::Create(const std::string& path, int entryCount, bool named,
                                                         bool save) {
    // Checked before the count sizes the vector. Entries past 0 start empty, for AddFile to fill.
    if (entryCount < 1 || entryCount > kMaxPackEntries) return nullptr;
    auto bytes = readWholeFile(path);
    if (!bytes) return nullptr;
    std::vector<MemPackEntry> entries(static_cast<std::size_t>(entryCount));
    entries[0] =
        MemPackEntry{std::string(FileNameOfPath(path)), std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes))};
    std::unique_ptr<EIMemFileSystem> pack(
        new EIMemFileSystem(std::move(entries), std::string(FileNameOfPath(path)), named, save));
    if (!pack->install()) return nullptr;
    return pack;
}

std::unique_ptr<EIMemFileSystem> EIMemFileSystem::Open(const std::string& path, bool named) {
    auto entries = mv2::scene::readFileWith(path, [](mv2::scene::Stream& s) { return ReadMemPack(s); });
    if (!entries || entries->empty()) return nullptr;
    // A copy, because the next line moves the entries away.
    const std::string stream = (*entries)[0].name;
    std::unique_ptr<EIMemFileSystem> pack(new EIMemFileSystem(std::move(*entries), stream, named, false));
    // The stream is the pack's, whatever the pack file is called.
    pack->streamFileName = stream.empty() ? std::string(FileNameOfPath(path)) : stream;
    pack->streamPath = pack->devicePrefix + pack->streamFileName;
    if (!pack->install()) return nullptr;
    return pack;
}

std::unique_ptr<EIMemFileSystem> EIMemFileSystem::OpenOrCreate(const std::string& path, const std::string& packPath,
                                                               LoadingProgress& progress) {
    if (path.find(".nmf") != std::string::npos) return Open(path, true);
    auto show = [&](int percent, const char* text) {
        progress.reached = percent;
        if (progress.show) progress.show(percent, text);
    };
    auto showPercent = [&](int percent) {
        char text[64];
        std::snprintf(text, sizeof text, "Saving optimized terrain file (%02d%%)...", percent);
        show(percent, text);
    };
    showPercent(0);

    const auto lightmaps = lightmapFiles(path);
    int highest = 0;
    for (const auto& file : lightmaps)
        highest = std::max(highest, LightmapEntryIndex(file.filename().string()).value_or(0));
    // The highest entry number sets the size, not the number of files, as numbers may have gaps.
    // With 12 as the highest, 14 entries give slots 0 to 13; without lightmaps there are 2.
    auto pack = Create(path, highest + 2, true, true);
    showPercent(30);
    if (!pack) return nullptr;
    // The steps count the files, so a pack without lightmaps divides by nothing.
    const int files = static_cast<int>(lightmaps.size());
    for (int k = 0; k < files; ++k) {
        // A file that AddFile refuses is left out of the pack, and the loop carries on.
        pack->AddFile(lightmaps[static_cast<std::size_t>(k)].string());
        // Multiplying before dividing keeps the integer steps: four files give 45, 60, 75 and 90.
        showPercent(30 + 60 * (k + 1) / files);
    }
    // The result is not needed: the pack serves from memory even if it could not be written.
    pack->Save(packPath);
    show(100, "Saving optimized terrain file (100%)");
    return pack;
}

std::optional<int> EIMemFileSystem::FindEntry(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    if (!entries_.empty() && entries_[0].holdsFile() && equalNoCase(entries_[0].name, name)) return 0;
    if (!namedMode) {
        for (std::size_t i = 1; i < entries_.size(); ++i)
            if (entries_[i].holdsFile() && equalNoCase(entries_[i].name, name)) return static_cast<int>(i);
        return std::nullopt;
    }
    // The number in the name leads straight to the slot without a search. The name is still
    // compared, since different names can give the same number.
    const auto index = LightmapEntryIndex(name);
    if (!index || static_cast<std::size_t>(*index) >= entries_.size()) return std::nullopt;
    const MemPackEntry& entry = entries_[static_cast<std::size_t>(*index)];
    if (!entry.holdsFile() || !equalNoCase(entry.name, name)) return std::nullopt;
    return index;
}

bool EIMemFileSystem::AddFile(const std::string& path) {
    const std::string name(FileNameOfPath(path));
    std::optional<std::size_t> slot;
    if (namedMode) {
        const auto index = LightmapEntryIndex(name);
        if (index && static_cast<std::size_t>(*index) < entries_.size()) slot = static_cast<std::size_t>(*index);
    } else if (!FindEntry(name)) {
        // Entry 0 belongs to the stream, so the search starts at 1, and it stops at the first free
        // slot.
        for (std::size_t i = 1; i < entries_.size() && !slot; ++i)
            if (!entries_[i].holdsFile()) slot = i;
    }
    if (!slot || entries_[*slot].holdsFile()) return false;
    // Disk files: the pack itself must not answer while it is being filled.
    const bool wasActive = active;
    SetActive(false);
    auto bytes = readWholeFile(path);
    // Restored before the result is checked, so a failed read also leaves the pack as active as it
    // was.
    SetActive(wasActive);
    if (!bytes) return false;
    entries_[*slot] = MemPackEntry{name, std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes))};
    return true;
}

bool EIMemFileSystem::Save(const std::string& packPath) {
    SetActive(false);
    bool written = false;
    if (saveAllowed && namedMode) {
        std::string target = packPath;
        if (target.empty() && MV2Game::GetInstance() && MV2Game::GetGameData()) {
            // Without a given path, the stream name's last three characters give way to "nmf":
            // "course.dff" becomes "course.nmf". The min keeps the subtraction from wrapping on
            // names shorter than three.
            MV2Game::GetCourseFolder(target, MV2Game::GetGameData()->CourseID);
            if (!target.empty())
                target +=
                    streamFileName.substr(0, streamFileName.size() - std::min<std::size_t>(3, streamFileName.size())) +
                    "nmf";
        }
        // The flush is part of the result, so data that fails to leave the buffer counts as not
        // written.
        written = !target.empty() && mv2::scene::writeFileWith(target, [&](mv2::scene::Stream& s) {
            return WriteMemPack(s, entries_) && s.flush();
        });
    }
    // The pack serves again whatever became of the file.
    SetActive(true);
    return written;
}

void EIMemFileSystem::SetActive(bool on) {
    auto& manager = mv2::scene::FileSystemManager::instance();
    // Asking for the state already in force does nothing, so callers may repeat it. If the manager
    // refuses the device, active stays false.
    if (on && !active && device_) {
        active = manager.setDefaultDevice(device_);
    } else if (!on && active) {
        if (!previousFileSystem || !manager.setDefaultDevice(previousFileSystem))
            manager.setDefaultDevice(manager.disk());
        active = false;
    }
}
