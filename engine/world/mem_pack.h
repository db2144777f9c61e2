#pragma once

#include "platform/scene/stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::world {

// The course memory pack file (".nmf", docs/formats.md): the optimized course stream
// as entry 0 and the course's lightmaps at the entries their names select.

// One entry: the file's name (empty for an entry that never got a file; written as
// "?") and its bytes. The bytes are shared with the files opened on them.
struct MemPackEntry {
    std::string name;
    std::shared_ptr<std::vector<std::uint8_t>> data;

    bool holdsFile() const { return !name.empty(); }
    std::size_t size() const { return data ? data->size() : 0; }
};

// Lightmaps take the entries 1 to kMaxLightmapIndex; entry 0 is the stream.
inline constexpr int kMaxLightmapIndex = 10000;
// The most entries a pack can need: the stream, every lightmap index and the spare
// entry a pack is built with.
inline constexpr int kMaxPackEntries = kMaxLightmapIndex + 2;

// The entry a lightmap's file name selects (the name without its folder):
// "LM_" and a number n select n + 1 (LM_0.dds is entry 1); a name that begins with a
// number N of at least 10000 selects N / 10000 (00010000.dds is entry 1, 00120000.dds
// entry 12). Nothing for any other name (no leading digits, or a number below 10000,
// which would fall on the stream's entry 0) and for an entry above kMaxLightmapIndex.
// The letters "LM_" are matched without regard to case, as file names on disk are.
std::optional<int> LightmapEntryIndex(std::string_view fileName);

// Reads a pack: its entry count, then each entry's name, size and bytes. Nullopt
// when the file is cut or a count or length runs past its end (the stream's
// refusal then says where); nothing is allocated for a length the file cannot hold.
// A name "?" is an entry without a file.
std::optional<std::vector<MemPackEntry>> ReadMemPack(scene::Stream& stream);

// Writes the entries in the same layout, "?" for an entry without a name.
bool WriteMemPack(scene::Stream& stream, const std::vector<MemPackEntry>& entries);

// The last component of a path written with "\" or "/".
std::string_view FileNameOfPath(std::string_view path);

}  // namespace mv2::world
