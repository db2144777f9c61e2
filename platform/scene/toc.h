#pragma once

#include "platform/scene/chunk.h"

#include <optional>
#include <vector>

namespace mv2::scene {

// One chunk of a stream: its type, the byte offset of its header from the start
// of the file, and the size of its body.
struct TocEntry {
    std::uint32_t type = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    friend bool operator==(const TocEntry&, const TocEntry&) = default;
};

// A table of contents: lets a reader seek to any top-level chunk of a stream
// without parsing the chunks before it. Written as a chunk of its own in front
// of the chunks it lists.
class Toc {
public:
    // Lists every top-level chunk from the stream's position to its end. Offsets
    // count from the start of the stream. Fails on a truncated or oversized chunk,
    // one past 4 GB, or a stream that cannot tell its size.
    static std::optional<Toc> create(Stream& stream);
    // Finds the table-of-contents chunk and reads it; every entry is checked
    // against the chunk's size before anything is allocated. Fails on a damaged
    // table and on a stream that has none (the stream's refusal then says "no table
    // of contents chunk before the end": a caller that goes on without one clears it).
    static std::optional<Toc> read(Stream& stream);
    bool write(Stream& stream) const;

    // Bytes that write() produces, header included. A writer that puts the table
    // in front of the chunks it was made from shifts the offsets by this much.
    std::uint32_t chunkSize() const;
    void shiftOffsets(std::uint32_t delta);

    int numEntries() const { return static_cast<int>(entries_.size()); }
    const std::vector<TocEntry>& entries() const { return entries_; }
    // The first entry of `type` at or after index `from`; -1 when there is none.
    int findEntry(std::uint32_t type, int from = 0) const;

private:
    std::vector<TocEntry> entries_;
};

}  // namespace mv2::scene
