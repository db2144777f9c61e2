#include "platform/scene/chunk.h"

#include <algorithm>

namespace mv2::scene {

bool writeChunkHeader(Stream& stream, std::uint32_t type, std::uint32_t size) {
    return stream.writeU32(type) && stream.writeU32(size) && stream.writeU32(kLibraryStamp);
}

std::optional<ChunkHeader> readChunkHeader(Stream& stream) {
    ChunkHeader header;
    const auto type = stream.readU32();
    const auto size = stream.readU32();
    const auto version = stream.readU32();
    if (!type || !size || !version) return std::nullopt;
    header = {*type, *size, *version};
    if (!stream.has(header.size)) return std::nullopt;
    return header;
}

std::optional<ChunkHeader> findChunk(Stream& stream, std::uint32_t type) {
    while (true) {
        const auto header = readChunkHeader(stream);
        if (!header) return std::nullopt;
        if (header->type == type) return header;
        if (!stream.skip(header->size)) return std::nullopt;
    }
}

std::optional<ChunkHeader> expectChunk(Stream& stream, std::uint32_t type, std::uint32_t minimumSize) {
    const auto header = readChunkHeader(stream);
    if (!header || header->type != type || header->size < minimumSize) return std::nullopt;
    return header;
}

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

bool writeMatrixChunk(Stream& stream, const Matrix& m) {
    return writeChunkHeader(stream, chunk_id::Matrix, kMatrixChunkSize) &&
           writeChunkHeader(stream, chunk_id::Struct, kMatrixStructSize) && writeMatrixReals(stream, m) &&
           stream.writeU32(m.flags & kMatrixTypeMask);
}

std::optional<Matrix> readMatrixChunk(Stream& stream) {
    const auto outer = findChunk(stream, chunk_id::Matrix);
    if (!outer || outer->size < kMatrixChunkSize) return std::nullopt;
    const auto inner = expectChunk(stream, chunk_id::Struct, kMatrixStructSize);
    if (!inner || inner->size > outer->size - kChunkHeaderSize) return std::nullopt;
    auto m = readMatrixReals(stream);
    const auto type = m ? stream.readU32() : std::nullopt;
    if (!type) return std::nullopt;
    // Anything the writer placed after the fields we know is passed over.
    if (!stream.skip(inner->size - kMatrixStructSize) || !stream.skip(outer->size - kChunkHeaderSize - inner->size))
        return std::nullopt;
    m->flags = *type & kMatrixTypeMask;
    return m;
}

std::optional<std::vector<std::uint8_t>> readChunkBody(Stream& stream, const ChunkHeader& header) {
    return stream.readBytes(header.size);
}

}  // namespace mv2::scene

namespace mv2::scene {

bool writeStringChunk(Stream& stream, std::string_view text) {
    const std::size_t padded = (text.size() + 1 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bytes(padded, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return writeChunkHeader(stream, chunk_id::String, static_cast<std::uint32_t>(padded)) &&
           stream.write(bytes.data(), bytes.size());
}

std::optional<std::string> readStringChunk(Stream& stream) {
    const auto header = expectChunk(stream, chunk_id::String);
    if (!header) return std::nullopt;
    const auto bytes = stream.readBytes(header->size);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

bool writeChunk(Stream& stream, std::uint32_t type, const std::function<bool(Stream&)>& body) {
    MemoryWriteStream inner;
    if (!body(inner)) return false;
    return writeChunkHeader(stream, type, static_cast<std::uint32_t>(inner.bytes().size())) &&
           stream.write(inner.bytes().data(), inner.bytes().size());
}

std::optional<MemoryReadStream> openChunk(Stream& stream, std::uint32_t type) {
    const auto header = expectChunk(stream, type);
    if (!header) return std::nullopt;
    auto body = stream.readBytes(header->size);
    if (!body) return std::nullopt;
    return MemoryReadStream(std::move(*body));
}

std::optional<MemoryReadStream> findAndOpenChunk(Stream& stream, std::uint32_t type) {
    const auto header = findChunk(stream, type);
    if (!header) return std::nullopt;
    auto body = stream.readBytes(header->size);
    if (!body) return std::nullopt;
    return MemoryReadStream(std::move(*body));
}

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

std::optional<std::uint32_t> readListCount(Stream& body) {
    auto header = openChunk(body, chunk_id::Struct);
    const auto count = header ? header->readU32() : std::nullopt;
    if (!count || !body.has(std::uint64_t{*count} * kChunkHeaderSize)) return std::nullopt;
    return count;
}

}  // namespace mv2::scene
