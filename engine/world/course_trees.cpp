/*
 * Reads and writes the binary tree index and tree chunk files of a course, and takes a tree type's
 * number from a file name. Both readers go through the stream strictly in file order, and the
 * version read first decides which fields each later instance has. Counts are compared with what
 * the stream still holds before a vector is sized, and a failed read gives up the whole result.
 * The writers mirror that order and take their counts from the vectors, so the version must be set
 * to match the fields that are to be kept.
 */
#include "engine/world/course_trees.h"

#include <cctype>
#include <cstdlib>

namespace mv2::world {
namespace {

constexpr std::uint32_t kHighestHeaderVersion = 4;  // a first word above this is a name length

std::optional<std::string> readName(scene::Stream& stream, std::uint32_t length) {
    auto bytes = stream.readBytes(length);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The vector is filled as raw words in the order x, y, z, which take the 12 bytes that the
// instance sizes count for it.
bool readVector(scene::Stream& stream, scene::V3d& v) { return stream.readWords(std::span<scene::V3d, 1>(&v, 1)); }

// Instances read with one check of the whole run first, so a count the file cannot
// hold allocates nothing.
template <typename ReadOne>
bool readInstances(scene::Stream& stream, std::uint32_t count, std::uint32_t size, std::vector<TreeInstanceRecord>& out,
                   ReadOne readOne) {
    // The product is formed in 64 bits: 0x10000000 instances of 32 bytes would wrap to 0 in 32
    // bits and pass. The size has to equal what readOne takes from the stream for one instance.
    if (!stream.has(std::uint64_t{count} * size))
        return stream.refuse(std::to_string(count) + " tree instances that the file cannot hold");
    out.resize(count);
    for (auto& instance : out)
        if (!readOne(instance)) return false;
    return true;
}

}  // namespace

std::optional<TreeIndex> ReadTreeIndex(scene::Stream& stream) {
    TreeIndex index;
    const auto version = stream.readU32();
    const auto nodeCount = stream.readU32();
    if (!version || !nodeCount) return std::nullopt;
    index.version = *version;
    // Each node is one 4-byte word, so this bounds the resize by the bytes really there.
    if (!stream.has(std::uint64_t{*nodeCount} * 4)) {
        stream.refuse(std::to_string(*nodeCount) + " tree nodes that the file cannot hold");
        return std::nullopt;
    }
    index.nodes.resize(*nodeCount);
    if (!stream.readWords(std::span<std::uint32_t>(index.nodes))) return std::nullopt;
    const auto recordCount = stream.readU32();
    if (!recordCount) return std::nullopt;
    // Every record takes at least its node, type, name length and instance count.
    if (!stream.has(std::uint64_t{*recordCount} * 16)) {
        stream.refuse(std::to_string(*recordCount) + " tree records that the file cannot hold");
        return std::nullopt;
    }
    index.records.resize(*recordCount);
    const bool withUp = index.version >= 2;
    for (TreeIndexRecord& record : index.records) {
        const auto node = stream.readU32();
        const auto type = stream.readU32();
        const auto nameLength = stream.readU32();
        if (!node || !type || !nameLength) return std::nullopt;
        auto name = readName(stream, *nameLength);
        if (!name) return std::nullopt;
        record.node = *node;
        record.type = *type;
        record.name = std::move(*name);
        // The flags stand between the name and the instance count, and a version below 2 has none,
        // so record.flags keeps its 0. Reading them at another point would shift everything after.
        if (index.version > 1) {
            const auto flags = stream.readU32();
            if (!flags) return std::nullopt;
            record.flags = *flags;
        }
        const auto count = stream.readU32();
        if (!count) return std::nullopt;
        // The lambda must take exactly instanceSize() bytes: 12 for the position, 4 each for scale
        // and variant, and 12 more for the up vector from version 2 on, which makes 20 or 32.
        const bool read = readInstances(stream, *count, index.instanceSize(), record.instances, [&](auto& instance) {
            if (!readVector(stream, instance.position) || (withUp && !readVector(stream, instance.up))) return false;
            const auto scale = stream.readI32();
            const auto variant = stream.readI32();
            if (!scale || !variant) return false;
            instance.scalePercent = *scale;
            instance.variant = *variant;
            return true;
        });
        if (!read) return std::nullopt;
    }
    return index;
}

bool WriteTreeIndex(scene::Stream& stream, const TreeIndex& index) {
    // Once a write fails, ok stays false and the later writes are skipped by the && chains, though
    // the loops still run out. What was written before the failure stays in the stream.
    bool ok = stream.writeU32(index.version) && stream.writeU32(static_cast<std::uint32_t>(index.nodes.size()));
    for (const std::uint32_t node : index.nodes) ok = ok && stream.writeU32(node);
    ok = ok && stream.writeU32(static_cast<std::uint32_t>(index.records.size()));
    for (const TreeIndexRecord& record : index.records) {
        ok = ok && stream.writeU32(record.node) && stream.writeU32(record.type) &&
             stream.writeU32(static_cast<std::uint32_t>(record.name.size())) &&
             stream.write(record.name.data(), record.name.size());
        if (index.version > 1) ok = ok && stream.writeU32(record.flags);
        ok = ok && stream.writeU32(static_cast<std::uint32_t>(record.instances.size()));
        for (const TreeInstanceRecord& i : record.instances) {
            ok = ok && stream.writeReals(std::vector<float>{i.position.x, i.position.y, i.position.z});
            // Below version 2 the up vector is dropped, as the flags are, because the reader
            // expects neither there.
            if (index.version >= 2) ok = ok && stream.writeReals(std::vector<float>{i.up.x, i.up.y, i.up.z});
            ok = ok && stream.writeI32(i.scalePercent) && stream.writeI32(i.variant);
        }
    }
    return ok;
}

std::optional<TreeFileHeader> ReadTreeFileHeader(scene::Stream& stream) {
    const auto first = stream.readU32();
    if (!first) return std::nullopt;
    TreeFileHeader header;
    std::uint32_t length = *first;
    // A first word of 7 is a name of seven characters in version 0; a first word of 1 is the
    // version, and the next word gives the length. A first word of 0 also counts as a version and
    // is followed by a length.
    if (*first <= kHighestHeaderVersion) {
        header.version = *first;
        const auto second = stream.readU32();
        if (!second) return std::nullopt;
        length = *second;
    }
    auto name = readName(stream, length);
    if (!name) return std::nullopt;
    header.name = std::move(*name);
    return header;
}

std::optional<TreeChunkFile> ReadTreeChunkFile(scene::Stream& stream) {
    TreeChunkFile file;
    auto header = ReadTreeFileHeader(stream);
    if (!header) return std::nullopt;
    file.header = std::move(*header);
    const auto count = stream.readU32();
    if (!count) return std::nullopt;
    const bool scaled = file.header.version >= 1;
    // Version 0 holds positions alone, 12 bytes each, so scale and variant keep their defaults of
    // 100 and 0. From version 1 on the two words after the position make it 20.
    const bool read = readInstances(stream, *count, scaled ? 20 : 12, file.instances, [&](auto& instance) {
        if (!readVector(stream, instance.position)) return false;
        if (!scaled) return true;
        const auto scale = stream.readI32();
        const auto variant = stream.readI32();
        if (!scale || !variant) return false;
        instance.scalePercent = *scale;
        instance.variant = *variant;
        return true;
    });
    if (!read) return std::nullopt;
    return file;
}

bool WriteTreeChunkFile(scene::Stream& stream, const TreeChunkFile& file) {
    bool ok = true;
    // Version 0 is written without a version word. The reader then takes the name length for what
    // it is only above 4, so such a name needs at least five characters to be read back.
    if (file.header.version >= 1) ok = stream.writeU32(file.header.version);
    ok = ok && stream.writeU32(static_cast<std::uint32_t>(file.header.name.size())) &&
         stream.write(file.header.name.data(), file.header.name.size()) &&
         stream.writeU32(static_cast<std::uint32_t>(file.instances.size()));
    for (const TreeInstanceRecord& i : file.instances) {
        ok = ok && stream.writeReals(std::vector<float>{i.position.x, i.position.y, i.position.z});
        if (file.header.version >= 1) ok = ok && stream.writeI32(i.scalePercent) && stream.writeI32(i.variant);
    }
    return ok;
}

std::uint32_t TreeTypeFromFileName(std::string_view fileName) {
    // Only the last six characters count: "Oak12.tre" leaves "12.tre" and gives 12, "Oak112.tre"
    // gives 12 too, and "Oak1.tre" leaves "k1.tre", which starts with a letter and gives 0.
    const std::string_view last = fileName.size() > 6 ? fileName.substr(fileName.size() - 6) : fileName;
    std::uint32_t value = 0;
    for (const char c : last) {
        // The cast is needed because std::isdigit is undefined for negative values other than EOF,
        // which a plain char above 127 can be.
        if (!std::isdigit(static_cast<unsigned char>(c)) || value > 100000000) break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

}  // namespace mv2::world
