#include "platform/scene/chunk.h"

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

bool writeMatrixChunk(Stream& stream, const Matrix& m) {
    const float axes[12] = {m.right.x, m.right.y, m.right.z, m.up.x, m.up.y, m.up.z,
                            m.at.x,    m.at.y,    m.at.z,    m.pos.x, m.pos.y, m.pos.z};
    return writeChunkHeader(stream, chunk_id::Matrix, kMatrixChunkSize) &&
           writeChunkHeader(stream, chunk_id::Struct, kMatrixStructSize) && stream.writeReals(axes) &&
           stream.writeU32(m.flags & kMatrixTypeMask);
}

std::optional<Matrix> readMatrixChunk(Stream& stream) {
    const auto outer = findChunk(stream, chunk_id::Matrix);
    if (!outer || outer->size < kMatrixChunkSize) return std::nullopt;
    const auto inner = expectChunk(stream, chunk_id::Struct, kMatrixStructSize);
    if (!inner || inner->size > outer->size - kChunkHeaderSize) return std::nullopt;
    float axes[12];
    const auto type = stream.readReals(axes) ? stream.readU32() : std::nullopt;
    if (!type) return std::nullopt;
    // Anything the writer placed after the fields we know is passed over.
    if (!stream.skip(inner->size - kMatrixStructSize) || !stream.skip(outer->size - kChunkHeaderSize - inner->size))
        return std::nullopt;
    Matrix m;
    m.right = {axes[0], axes[1], axes[2]};
    m.up = {axes[3], axes[4], axes[5]};
    m.at = {axes[6], axes[7], axes[8]};
    m.pos = {axes[9], axes[10], axes[11]};
    m.flags = *type & kMatrixTypeMask;
    return m;
}

std::optional<std::vector<std::uint8_t>> readChunkBody(Stream& stream, const ChunkHeader& header) {
    return stream.readBytes(header.size);
}

}  // namespace mv2::scene
