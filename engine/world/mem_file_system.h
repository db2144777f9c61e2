#pragma once

#include "engine/world/lod_blocks.h"
#include "engine/world/mem_pack.h"
#include "platform/scene/fs_manager.h"

#include <memory>
#include <string>
#include <vector>

namespace mv2::world {
class MemPackDevice;
}

// A set of course files held in memory and served through a file-system device of
// its own, "MEM:\": the optimized course stream (entry 0) and the course's lightmaps
// (docs/formats.md gives the pack file and the entry-number rule). While active the
// device is the default file system, so plain names of the files it holds resolve in
// memory too; a plain name it does not hold goes on to the file system that was the
// default before, so nothing else of the disk is hidden while the pack serves.
//
// At most one pack is registered at a time (the device's name is "MEM"). Everything
// runs on the user-interface thread. A file opened on an entry keeps the entry's bytes
// alive after the pack is gone.
class EIMemFileSystem {
public:
    // A pack of `entryCount` entries (at most kMaxPackEntries) whose entry 0 is the
    // file at `path`, read whole; registered and active. Null when the file cannot be
    // read, the count is out of range, or another pack is registered.
    static std::unique_ptr<EIMemFileSystem> Create(const std::string& path, int entryCount, bool namedMode,
                                                   bool saveAllowed);
    // The pack of the ".nmf" file at `path`; registered and active. Null when the file
    // cannot be opened or read (a cut or damaged pack), or another pack is registered.
    static std::unique_ptr<EIMemFileSystem> Open(const std::string& path, bool namedMode);
    // The pack course loading uses: a path containing ".nmf" is opened; any other is
    // an optimized stream, packed with the lightmaps of its folder's "Textures\" and
    // saved as `packPath` (the progress shows "Saving optimized terrain file (%02d%%)...").
    // Null when neither works.
    static std::unique_ptr<EIMemFileSystem> OpenOrCreate(const std::string& path, const std::string& packPath,
                                                         mv2::world::LoadingProgress& progress);

    virtual ~EIMemFileSystem();
    EIMemFileSystem(const EIMemFileSystem&) = delete;
    EIMemFileSystem& operator=(const EIMemFileSystem&) = delete;

    // Reads a disk file into the entry its name selects (named mode), or into the first
    // empty entry (list mode). False, adding nothing, when the file cannot be read, its
    // name selects no entry, or the entry is the stream's or holds a file already: no
    // two names ever share an entry.
    bool AddFile(const std::string& path);
    // Writes the pack to `packPath`, or else to the course's data folder under the
    // stream's name with "nmf" for its extension. Only a pack made by Create in named
    // mode is written; false for any other, or when the file cannot be written (the
    // pack stays usable in memory either way).
    bool Save(const std::string& packPath = {});
    // On: the device becomes the default file system; off: the file system that was
    // the default before it (the disk device when that one is gone) serves again.
    void SetActive(bool on);
    bool IsActive() const { return active; }
    // "MEM:\" and the stream's file name: where the loader opens the stream.
    const std::string& GetStreamPath() const { return streamPath; }

    // The entry a name is found at, when the pack holds a file of that name: entry 0
    // by the stream's name, any other (named mode) at the entry its lightmap name
    // selects and only when that entry holds this very name, or (list mode) by the
    // name among the entries. Names are compared without regard to case.
    std::optional<int> FindEntry(std::string_view name) const;
    const std::vector<mv2::world::MemPackEntry>& entries() const { return entries_; }

    std::shared_ptr<mv2::scene::FileSystemDevice> previousFileSystem;
    std::string devicePrefix = "MEM:\\";
    std::string streamPath;
    std::string streamFileName;
    bool active = false;
    bool namedMode = true;
    bool saveAllowed = false;

private:
    EIMemFileSystem(std::vector<mv2::world::MemPackEntry> entries, std::string streamName, bool namedMode,
                    bool saveAllowed);
    // Registers the device and makes it the default; false when another pack holds the name.
    bool install();

    std::vector<mv2::world::MemPackEntry> entries_;
    std::shared_ptr<mv2::world::MemPackDevice> device_;
};
