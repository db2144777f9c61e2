/*
 * Frames data as chunks: a 12-byte header of type, body size and stamp, then a body that may
 * itself hold chunks. Because the size comes before the body, writeChunk() gathers the body in
 * memory first, while chunks of known size are written directly. Reading checks the size in a
 * header against what the stream has left before the body is used. From there a caller either
 * searches past other types or demands a type next, and can take the body as a stream of its own.
 * Failed reads return nullopt, with format errors recorded as a refusal in the stream.
 */
#include "platform/scene/chunk.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace mv2::scene {

bool writeChunkHeader(Stream& stream, std::uint32_t type, std::uint32_t size) {
    return stream.writeU32(type) && stream.writeU32(size) && stream.writeU32(kLibraryStamp);
}

// On success the stream stands at the first byte of the body. The stamp is returned without being
// checked.
std::optional<ChunkHeader> readChunkHeader(Stream& stream) {
    // Kept so that a bad size is reported at the header and not at the body after it.
    const std::uint64_t start = stream.position();
    if (!stream.has(kChunkHeaderSize)) {
        const auto left = stream.remaining();
        stream.refuse("cut short: a chunk header of 12 bytes, " + std::to_string(left.value_or(0)) + " left");
        return std::nullopt;
    }
    std::uint32_t fields[3];
    if (!stream.readWords(std::span(fields))) return std::nullopt;
    const ChunkHeader header{fields[0], fields[1], fields[2]};
    // Later code relies on this check when it sizes buffers from header.size.
    if (!stream.has(header.size)) {
        const auto left = stream.remaining();
        stream.refuseAt(start,
                        "cut short: a body of " + std::to_string(header.size) + " bytes, " +
                            std::to_string(left.value_or(0)) + " left",
                        header.type);
        return std::nullopt;
    }
    return header;
}

// Skips whole bodies, so a chunk nested inside another type is not found. On success the stream
// stands at the start of the matching body.
std::optional<ChunkHeader> findChunk(Stream& stream, std::uint32_t type) {
    while (true) {
        // Only an exact end counts as not found. If 1 to 11 bytes are left over, readChunkHeader()
        // reports a header cut short instead.
        if (stream.remaining() == 0) {
            stream.refuse("no " + chunkTypeName(type) + " chunk before the end");
            return std::nullopt;
        }
        const auto header = readChunkHeader(stream);
        if (!header) return std::nullopt;
        if (header->type == type) return header;
        if (!stream.skip(header->size)) return std::nullopt;
    }
}

// The header stays consumed when the type or size is refused, so the caller cannot try another
// type at the same place without seeking back.
std::optional<ChunkHeader> expectChunk(Stream& stream, std::uint32_t type, std::uint32_t minimumSize) {
    const std::uint64_t start = stream.position();
    const auto header = readChunkHeader(stream);
    if (!header) return std::nullopt;
    if (header->type != type) {
        stream.refuseAt(start, "a " + chunkTypeName(type) + " chunk belongs here", header->type);
        return std::nullopt;
    }
    if (header->size < minimumSize) {
        stream.refuseAt(
            start,
            "a body of " + std::to_string(header->size) + " bytes, at least " + std::to_string(minimumSize) + " needed",
            header->type);
        return std::nullopt;
    }
    return header;
}

// The order right, up, at, pos is shared with readMatrixReals(), and both must change together.
bool writeMatrixReals(Stream& stream, const Matrix& m) {
    const float axes[12] = {m.right.x, m.right.y, m.right.z, m.up.x,  m.up.y,  m.up.z,
                            m.at.x,    m.at.y,    m.at.z,    m.pos.x, m.pos.y, m.pos.z};
    return stream.writeReals(axes);
}

std::optional<Matrix> readMatrixReals(Stream& stream) {
    float a[12];
    if (!stream.readReals(a)) return std::nullopt;
    Matrix m;
    m.right = {a[0], a[1], a[2]};
    m.up = {a[3], a[4], a[5]};
    m.at = {a[6], a[7], a[8]};
    m.pos = {a[9], a[10], a[11]};
    m.update();
    return m;
}

// Both sizes are constants, so the headers go out directly with no buffering. The constants have
// to follow any change in the fields written here.
bool writeMatrixChunk(Stream& stream, const Matrix& m) {
    return writeChunkHeader(stream, chunk_id::Matrix, kMatrixChunkSize) &&
           writeChunkHeader(stream, chunk_id::Struct, kMatrixStructSize) && writeMatrixReals(stream, m) &&
           stream.writeU32(m.flags & kMatrixTypeMask);
}

// Other chunks may come before the matrix chunk, but its struct must be the first thing inside it.
std::optional<Matrix> readMatrixChunk(Stream& stream) {
    const auto outer = findChunk(stream, chunk_id::Matrix);
    if (!outer) return std::nullopt;
    const std::uint64_t body = stream.position();
    if (outer->size < kMatrixChunkSize) {
        // Stepping back over the header reports the matrix chunk where it begins.
        stream.refuseAt(body - kChunkHeaderSize, "a matrix chunk smaller than its fields", chunk_id::Matrix);
        return std::nullopt;
    }
    const auto inner = expectChunk(stream, chunk_id::Struct, kMatrixStructSize);
    if (!inner) return std::nullopt;
    // An inner size can fit in the stream and still run past its parent. This check also keeps the
    // unsigned subtraction in the skip below from wrapping.
    if (inner->size > outer->size - kChunkHeaderSize) {
        stream.refuseAt(body, "fields that run past the matrix chunk", chunk_id::Struct);
        return std::nullopt;
    }
    auto m = readMatrixReals(stream);
    const auto type = m ? stream.readU32() : std::nullopt;
    if (!type) return std::nullopt;
    // Anything the writer placed after the fields we know is passed over.
    if (!stream.skip(inner->size - kMatrixStructSize) || !stream.skip(outer->size - kChunkHeaderSize - inner->size))
        return std::nullopt;
    // The stored type replaces the flags left by readMatrixReals(), limited to the same bits that
    // writeMatrixChunk() stores.
    m->flags = *type & kMatrixTypeMask;
    return m;
}

// The header must be the one just read, with the stream still at the start of its body.
std::optional<std::vector<std::uint8_t>> readChunkBody(Stream& stream, const ChunkHeader& header) {
    return stream.readBytes(header.size);
}

std::string chunkTypeName(std::uint32_t type) {
    static constexpr std::pair<std::uint32_t, const char*> kNames[] = {
        {chunk_id::Struct, "struct"},
        {chunk_id::String, "string"},
        {chunk_id::Extension, "extension"},
        {chunk_id::Camera, "camera"},
        {chunk_id::Texture, "texture"},
        {chunk_id::Material, "material"},
        {chunk_id::MaterialList, "material list"},
        {chunk_id::World, "world"},
        {chunk_id::Spline, "spline"},
        {chunk_id::Matrix, "matrix"},
        {chunk_id::FrameList, "frame list"},
        {chunk_id::Geometry, "geometry"},
        {chunk_id::Clump, "clump"},
        {chunk_id::Light, "light"},
        {chunk_id::Atomic, "atomic"},
        {chunk_id::TexDictionary, "texture dictionary"},
        {chunk_id::Image, "image"},
        {chunk_id::GeometryList, "geometry list"},
        {chunk_id::AnimAnimation, "animation"},
        {chunk_id::TableOfContents, "table of contents"},
        {chunk_id::UVAnimDictionary, "UV-animation dictionary"},
        {chunk_id::Skin, "skin"},
        {chunk_id::HAnimHierarchy, "bone hierarchy"},
        {chunk_id::UserData, "user data"},
        {chunk_id::WorldSector, "world sector"},
        {chunk_id::Lightmap, "lightmap"},
    };
    // A type missing from the table falls through and is named by its number in hex.
    for (const auto& [id, name] : kNames)
        if (id == type) return name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", type);
    return hex;
}

// A chunk type of 0 means no chunk is known, and the text is then just "at byte 40: " and the
// reason. Otherwise the chunk's number and name go in front.
std::string describeRefusal(const StreamRefusal& refusal) {
    std::string text = "at byte " + std::to_string(refusal.offset);
    if (refusal.chunkType != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", refusal.chunkType);
        text = "chunk " + std::string(hex) + " (" + chunkTypeName(refusal.chunkType) + ") " + text;
    }
    return text + ": " + refusal.reason;
}

}  // namespace mv2::scene

namespace mv2::scene {

bool writeStringChunk(Stream& stream, std::string_view text) {
    // Room for the text and at least one terminating zero, rounded up to a multiple of 4: 3
    // characters take 4 bytes, 4 take 8, and an empty text takes 4.
    const std::size_t padded = (text.size() + 1 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bytes(padded, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return writeChunkHeader(stream, chunk_id::String, static_cast<std::uint32_t>(padded)) &&
           stream.write(bytes.data(), bytes.size());
}

std::optional<std::string> readStringChunk(Stream& stream) {
    const auto header = expectChunk(stream, chunk_id::String);
    if (!header) return std::nullopt;
    std::string text(header->size, '\0');  // the header's size was checked against what is left
    if (!stream.readExact(text.data(), text.size())) return std::nullopt;
    // The text ends at the first zero, which drops the padding. Without a zero, find() returns
    // npos and the minimum keeps the whole body.
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

// If body fails, nothing of this chunk has reached the stream. Nested calls each buffer their own
// body, so an inner chunk is complete before its parent's size is taken.
bool writeChunk(Stream& stream, std::uint32_t type, const std::function<bool(Stream&)>& body) {
    MemoryWriteStream inner;
    if (!body(inner)) return false;
    return writeChunkHeader(stream, type, static_cast<std::uint32_t>(inner.bytes().size())) &&
           stream.write(inner.bytes().data(), inner.bytes().size());
}

namespace {

// The body of the chunk whose header was just read, as a stream of its own that
// records its refusals in `stream`'s.
std::optional<MemoryReadStream> openBody(Stream& stream, const ChunkHeader& header) {
    // Taken before readBytes() moves the stream, so nestIn() receives the place where the body
    // starts.
    const std::uint64_t start = stream.position();
    auto bytes = stream.readBytes(header.size);
    if (!bytes) return std::nullopt;
    MemoryReadStream body(std::move(*bytes));
    body.nestIn(stream, header.type, start);
    return body;
}

}  // namespace

// The body is read out whole, so the outer stream already stands after the chunk. A reader can
// leave trailing fields unread, and it cannot run into the next chunk.
std::optional<MemoryReadStream> openChunk(Stream& stream, std::uint32_t type) {
    const auto header = expectChunk(stream, type);
    if (!header) return std::nullopt;
    return openBody(stream, *header);
}

// Differs from openChunk() in passing over chunks of other types, where openChunk() refuses the
// first one that does not match.
std::optional<MemoryReadStream> findAndOpenChunk(Stream& stream, std::uint32_t type) {
    const auto header = findChunk(stream, type);
    if (!header) return std::nullopt;
    return openBody(stream, *header);
}

// Writes the count in a struct chunk, then calls item once per index in rising order. Each item
// should write at least one whole chunk, because readListCount() counts on a header for each.
bool writeListChunk(Stream& stream, std::uint32_t type, std::size_t count,
                    const std::function<bool(Stream&, std::size_t index)>& item) {
    return writeChunk(stream, type, [&](Stream& out) {
        if (!writeChunk(out, chunk_id::Struct,
                        [&](Stream& s) { return s.writeU32(static_cast<std::uint32_t>(count)); }))
            return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!item(out, i)) return false;
        return true;
    });
}

// Leaves body at the first item, ready for the caller to read that many.
std::optional<std::uint32_t> readListCount(Stream& body) {
    auto header = openChunk(body, chunk_id::Struct);
    const auto count = header ? header->readU32() : std::nullopt;
    if (!count) return std::nullopt;
    // Each item needs at least its 12-byte header, so a count of 10 requires 120 bytes. This
    // bounds the count before a caller loops or allocates by it, and the 64-bit product cannot
    // wrap.
    if (!body.has(std::uint64_t{*count} * kChunkHeaderSize)) {
        // Refused through the struct's own stream, so that the report points at the count and not
        // at the items.
        header->refuseAt(0, "a count of " + std::to_string(*count) + " items that cannot fit in what is left");
        return std::nullopt;
    }
    return count;
}

}  // namespace mv2::scene
