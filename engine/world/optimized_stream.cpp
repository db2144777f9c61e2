#include "engine/world/optimized_stream.h"

#include "platform/scene/atomic.h"
#include "platform/scene/chunk.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace mv2::world {
namespace {

using scene::Stream;
namespace chunk_id = scene::chunk_id;

constexpr float kWrittenCountedVersion = 3.0f;

// The chunk types a course stream can hold at its top level; anything else where a
// chunk header should stand is the tail.
bool isCourseChunkType(std::uint32_t type) {
    switch (type) {
        case chunk_id::Clump:
        case chunk_id::Atomic:
        case chunk_id::World:
        case chunk_id::TexDictionary:
        case chunk_id::TableOfContents:
        case chunk_id::Spline:
        case chunk_id::Geometry:
        case chunk_id::Texture:
        case chunk_id::Light:
        case chunk_id::AnimAnimation:
        case chunk_id::UVAnimDictionary: return true;
        default: return false;
    }
}

bool readFlags(Stream& stream, std::vector<std::int32_t>& values, std::size_t n) {
    values.resize(n);
    if (!stream.readWords(std::span<std::int32_t>(values))) return false;
    for (auto& v : values) v = v != 0;
    return true;
}

bool readCounts(Stream& stream, std::vector<std::int32_t>& values, std::size_t n) {
    values.resize(n);
    if (!stream.readWords(std::span<std::int32_t>(values))) return false;
    for (auto& v : values) v = std::clamp(v, 0, kMaxBlockAtomics);
    return true;
}

// Reopens the stream and stands at `offset`; null when it is not there.
std::unique_ptr<Stream> reopenAt(const StreamOpener& open, std::uint64_t offset) {
    auto stream = open();
    if (!stream || !stream->skip(offset)) return nullptr;
    return stream;
}

// The offset where the tail of a stream with a table of contents begins: after the
// chunk whose header stands at the largest offset. The chunks are passed over in the
// table's order of offsets, so a stream cut short is refused at the chunk it ends in.
std::optional<std::uint64_t> tailAfterTable(const StreamOpener& open, const scene::Toc& toc,
                                            std::optional<scene::StreamRefusal>& refusal) {
    std::vector<scene::TocEntry> entries = toc.entries();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    auto stream = open();
    if (!stream) return std::nullopt;
    for (const scene::TocEntry& entry : entries) {
        if (entry.offset < stream->position() || !stream->skip(entry.offset - stream->position())) {
            stream->clearRefusal();
            stream->refuseAt(stream->position(),
                             "the table of contents names a chunk at byte " + std::to_string(entry.offset) +
                                 ", beyond the end of the stream",
                             entry.type);
            refusal = stream->refusal();
            return std::nullopt;
        }
        // The header names the body's size; a body that is not there whole is where the stream was cut.
        const std::uint64_t left = stream->remaining().value_or(0);
        const auto header = scene::readChunkHeader(*stream);
        if (!header || !stream->skip(header->size)) {
            const std::uint32_t size = header ? header->size : entry.size;
            stream->clearRefusal();
            stream->refuseAt(entry.offset,
                             "cut short: a chunk of " + std::to_string(std::uint64_t{size} + scene::kChunkHeaderSize) +
                                 " bytes, " + std::to_string(left) + " left",
                             entry.type);
            refusal = stream->refusal();
            return std::nullopt;
        }
    }
    return stream->position();
}

// Walks the top-level chunks by their sizes; the number of clumps met and where the
// walk stopped (the first bytes that are no chunk of a course stream).
std::pair<int, std::uint64_t> walkChunks(Stream& stream) {
    int clumps = 0;
    while (stream.has(scene::kChunkHeaderSize)) {
        const std::uint64_t at = stream.position();
        const auto type = stream.readU32();
        const auto size = stream.readU32();
        const auto stamp = stream.readU32();
        if (!type || !size || !stamp || !isCourseChunkType(*type) || !stream.skip(*size)) {
            stream.clearRefusal();
            return {clumps, at};
        }
        if (*type == chunk_id::Clump) ++clumps;
    }
    return {clumps, stream.position()};
}

}  // namespace

std::optional<CourseStreamTail> ReadStreamTail(Stream& stream) {
    const auto version = stream.readReal();
    const auto count = stream.readU32();
    if (!version || !count) return std::nullopt;
    const bool counted = *version > kCountedTailVersion;
    // The flags and counts must be there whole before anything is made for them.
    const std::uint64_t needed = std::uint64_t{*count} * 4 * (counted ? 3 : 1);
    if (!stream.has(needed)) {
        stream.refuse("a tail of " + std::to_string(*count) + " blocks that the stream cannot hold");
        return std::nullopt;
    }
    CourseStreamTail tail;
    tail.version = *version;
    if (!readFlags(stream, tail.present, *count)) return std::nullopt;
    if (counted) {
        if (!readCounts(stream, tail.countsA, *count) || !readCounts(stream, tail.countsB, *count)) return std::nullopt;
    } else {
        tail.countsA.assign(*count, 1);
        tail.countsB.assign(*count, 1);
    }
    tail.spheres.assign(*count, {0, 0, 0, 0});
    for (auto& sphere : tail.spheres) {
        if (!stream.readReals(sphere)) {
            sphere = {0, 0, 0, 0};
            tail.spheresCut = true;
            stream.clearRefusal();
            break;
        }
        if (sphere[3] == 0.0f) sphere[3] = kUnboundedRadius;
    }
    return tail;
}

bool WriteStreamTail(Stream& stream, const CourseStreamTail& tail) {
    const std::size_t n = tail.present.size();
    bool ok = stream.writeReal(tail.version) && stream.writeU32(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n && ok; ++i) ok = stream.writeU32(tail.present[i] ? 1 : 0);
    if (tail.version > kCountedTailVersion) {
        for (std::size_t i = 0; i < n && ok; ++i) ok = stream.writeI32(i < tail.countsA.size() ? tail.countsA[i] : 0);
        for (std::size_t i = 0; i < n && ok; ++i) ok = stream.writeI32(i < tail.countsB.size() ? tail.countsB[i] : 0);
    }
    for (std::size_t i = 0; i < n && ok; ++i)
        ok = stream.writeReals(i < tail.spheres.size() ? tail.spheres[i] : std::array<float, 4>{});
    return ok;
}

std::optional<CourseStreamContents> ReadCourseStream(const StreamOpener& open) {
    auto stream = open();
    if (!stream) return std::nullopt;
    CourseStreamContents contents;
    std::optional<std::uint64_t> tailAt;
    contents.toc = scene::Toc::read(*stream);
    if (contents.toc) {
        tailAt = tailAfterTable(open, *contents.toc, contents.refusal);
    } else {
        // No table (or a damaged one): the clump chunks are walked from the start.
        contents.refusal = stream->refusal();
        stream = open();
        if (!stream) return std::nullopt;
        const auto [clumps, end] = walkChunks(*stream);
        contents.clumpCount = clumps;
        if (clumps > 0) tailAt = end;
    }
    if (!tailAt) return contents;
    auto tailStream = reopenAt(open, *tailAt);
    if (!tailStream) return contents;
    contents.tail = ReadStreamTail(*tailStream);
    if (!contents.tail) contents.refusal = tailStream->refusal();
    return contents;
}

std::optional<CourseStreamContents> ReadCourseStreamFile(const std::string& path) {
    return ReadCourseStream([&] { return scene::openFileStream(path, scene::FileMode::Read); });
}

bool WriteOptimizedStream(const std::string& path, std::span<const std::shared_ptr<scene::Clump>> clumps,
                          const CourseStreamTail& tail, LoadingProgress& progress) {
    auto show = [&](int percent) {
        char text[64];
        std::snprintf(text, sizeof text, "Creating optimized terrain file (%02d%%)...", percent);
        if (progress.show) progress.show(percent, text);
    };
    progress.reached = 0;
    show(0);

    const std::size_t n = tail.present.size();
    CourseStreamTail written = tail;
    if (written.version <= kCountedTailVersion) written.version = kWrittenCountedVersion;
    written.countsA.resize(n, 0);
    written.countsB.resize(n, 0);
    written.spheres.resize(n, {0, 0, 0, 0});

    scene::MemoryWriteStream chunks;
    int step = 0;
    for (std::size_t i = 0; i < n; ++i) {
        step = static_cast<int>(85 * (i + 1) / n);
        show(progress.reached + step);
        scene::Clump* clump = i < clumps.size() ? clumps[i].get() : nullptr;
        written.present[i] = clump != nullptr;
        if (!clump) continue;
        const int atomics = clump->numAtomics();
        written.countsB[i] = std::clamp(written.countsB[i], 0, atomics);
        written.countsA[i] = atomics - written.countsB[i];
        const auto& walk = clump->atomics();
        for (auto atomic = walk.rbegin(); atomic != walk.rend(); ++atomic)
            if (!(*atomic)->streamWrite(chunks)) return false;
    }
    progress.reached += step + 2;
    show(progress.reached);

    scene::MemoryReadStream listed(chunks.bytes());
    auto toc = scene::Toc::create(listed);
    if (!toc) return false;
    // The table goes in front of the chunks it lists, so every offset moves by its size.
    toc->shiftOffsets(toc->chunkSize());
    progress.reached += 5;
    show(progress.reached);

    const bool ok = scene::writeFileWith(path, [&](Stream& out) {
        return toc->write(out) && out.write(chunks.bytes().data(), chunks.bytes().size()) &&
               WriteStreamTail(out, written) && out.flush();
    });
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return false;
    }
    progress.reached += 5;
    show(progress.reached);
    progress.reached += 3;
    show(progress.reached);
    return true;
}

}  // namespace mv2::world
