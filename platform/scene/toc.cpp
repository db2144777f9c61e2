/*
 * Builds, reads and writes a list of the top-level chunks in a stream. Scanning hops from header
 * to header and skips the bodies, so nested chunks are not listed. To put a table in front of its
 * chunks, a caller scans them, shifts the offsets by the table's own size and then writes it. That
 * size depends only on the number of entries, so it is known before the shift.
 */
#include "platform/scene/toc.h"

#include <limits>
#include <string>

namespace mv2::scene {
namespace {
constexpr std::uint32_t kEntrySize = 12;
}

std::optional<Toc> Toc::create(Stream& stream) {
    Toc toc;
    while (true) {
        const auto left = stream.remaining();
        if (!left) return std::nullopt;
        // Ending exactly on a chunk boundary is the only success; an empty stream gives an empty
        // table.
        if (*left == 0) return toc;
        // Taken before the header is read, because reading it moves the position on to the body.
        const std::uint64_t offset = stream.position();
        const auto header = readChunkHeader(stream);
        if (!header) return std::nullopt;
        if (offset > std::numeric_limits<std::uint32_t>::max()) {
            stream.refuseAt(offset, "a chunk beyond the 4 GB a table of contents can name", header->type);
            return std::nullopt;
        }
        if (!stream.skip(header->size)) return std::nullopt;
        toc.entries_.push_back({header->type, static_cast<std::uint32_t>(offset), header->size});
    }
}

std::optional<Toc> Toc::read(Stream& stream) {
    const auto header = findChunk(stream, chunk_id::TableOfContents);
    if (!header) return std::nullopt;
    const std::uint64_t body = stream.position();
    if (header->size < 4) {
        stream.refuseAt(body - kChunkHeaderSize, "a table of contents without its count", header->type);
        return std::nullopt;
    }
    const auto count = stream.readU32();
    if (!count) return std::nullopt;
    // Dividing avoids the 32-bit overflow that count * 12 could have: a size of 40 allows (40 - 4)
    // / 12 = 3 entries. It also keeps the subtraction in the final skip from going below zero.
    if (*count > (header->size - 4) / kEntrySize) {
        stream.refuseAt(body, std::to_string(*count) + " entries that cannot fit in the table", header->type);
        return std::nullopt;
    }
    Toc toc;
    toc.entries_.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = stream.readU32();
        const auto offset = stream.readU32();
        const auto size = stream.readU32();
        if (!type || !offset || !size) return std::nullopt;
        toc.entries_.push_back({*type, *offset, *size});
    }
    // Leaves the stream at the chunk's end even when spare bytes follow the entries.
    if (!stream.skip(header->size - 4 - *count * kEntrySize)) return std::nullopt;
    return toc;
}

std::uint32_t Toc::chunkSize() const {
    return kChunkHeaderSize + 4 + static_cast<std::uint32_t>(entries_.size()) * kEntrySize;
}

bool Toc::write(Stream& stream) const {
    if (!writeChunkHeader(stream, chunk_id::TableOfContents, chunkSize() - kChunkHeaderSize) ||
        !stream.writeU32(static_cast<std::uint32_t>(entries_.size())))
        return false;
    for (const auto& entry : entries_)
        if (!stream.writeU32(entry.type) || !stream.writeU32(entry.offset) || !stream.writeU32(entry.size))
            return false;
    return true;
}

// Each call adds to the offsets again, so shift once per table; the sums are 32-bit and must fit.
void Toc::shiftOffsets(std::uint32_t delta) {
    for (auto& entry : entries_) entry.offset += delta;
}

// A negative start counts as 0. Passing the last result plus one finds the next entry of the same
// type.
int Toc::findEntry(std::uint32_t type, int from) const {
    for (int i = from < 0 ? 0 : from; i < numEntries(); ++i)
        if (entries_[i].type == type) return i;
    return -1;
}

}  // namespace mv2::scene
