#pragma once

#include "platform/scene/stream.h"
#include "platform/scene/vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mv2::world {

// The animated-tree files of a course (docs/formats.md): the tree index (main name +
// "tre") that lists every node's trees, or else one "*.tre" header file per tree type
// and one chunk file per node and type ("%sChunk%04dDT-*.tre").

// One instance of a tree: where it stands, its up vector (grass of a version-2 index
// only; zero otherwise), its scale in percent and its texture variant.
struct TreeInstanceRecord {
    scene::V3d position;
    scene::V3d up;
    std::int32_t scalePercent = 100;
    std::int32_t variant = 0;
};

// A record of the tree index: the node it belongs to, the tree type's number and name,
// its flags (1: grass; version 2 and later) and its instances.
struct TreeIndexRecord {
    std::uint32_t node = 0;
    std::uint32_t type = 0;
    std::string name;
    std::uint32_t flags = 0;
    std::vector<TreeInstanceRecord> instances;
};

struct TreeIndex {
    std::uint32_t version = 0;
    std::vector<std::uint32_t> nodes;  // the nodes that have trees, ascending
    std::vector<TreeIndexRecord> records;
    // The size of one instance in the file: 32 bytes from version 2 on, else 20.
    std::uint32_t instanceSize() const { return version >= 2 ? 32 : 20; }
};

// Reads the whole index. Nullopt when it is cut or a count or length runs past its end
// (nothing is allocated for what the file cannot hold; the stream's refusal says where).
std::optional<TreeIndex> ReadTreeIndex(scene::Stream& stream);
bool WriteTreeIndex(scene::Stream& stream, const TreeIndex& index);

// The header of a tree file or chunk file: a first u32 below 5 is the version and the
// name's length follows; otherwise it is the length itself and the version is 0.
struct TreeFileHeader {
    std::uint32_t version = 0;
    std::string name;
};
std::optional<TreeFileHeader> ReadTreeFileHeader(scene::Stream& stream);

// A chunk file: the header, then the instance count and the instances (positions, and
// from version 1 the scale percent and variant; version 0 gives 100 and 0).
struct TreeChunkFile {
    TreeFileHeader header;
    std::vector<TreeInstanceRecord> instances;
};
std::optional<TreeChunkFile> ReadTreeChunkFile(scene::Stream& stream);
bool WriteTreeChunkFile(scene::Stream& stream, const TreeChunkFile& file);

// The type number in a tree file's name: the decimal number at the start of its last
// six characters ("Oak01.tre" gives 1); 0 without one.
std::uint32_t TreeTypeFromFileName(std::string_view fileName);

}  // namespace mv2::world
