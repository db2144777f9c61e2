#pragma once

#include "platform/scene/matrix.h"
#include "platform/scene/stream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mv2::scene {

// Chunk types. The numbers that stored files and the ride-history format fix are
// kept; see docs/formats.md for the layout of each chunk of ours.
namespace chunk_id {
constexpr std::uint32_t Struct = 0x01;
constexpr std::uint32_t String = 0x02;
constexpr std::uint32_t Extension = 0x03;
constexpr std::uint32_t Camera = 0x05;
constexpr std::uint32_t Texture = 0x06;
constexpr std::uint32_t Material = 0x07;
constexpr std::uint32_t MaterialList = 0x08;
constexpr std::uint32_t World = 0x0B;
constexpr std::uint32_t Spline = 0x0C;
constexpr std::uint32_t Matrix = 0x0D;
constexpr std::uint32_t FrameList = 0x0E;
constexpr std::uint32_t Geometry = 0x0F;
constexpr std::uint32_t Clump = 0x10;
constexpr std::uint32_t Light = 0x12;
constexpr std::uint32_t Atomic = 0x14;
constexpr std::uint32_t TexDictionary = 0x16;
constexpr std::uint32_t Image = 0x18;
constexpr std::uint32_t GeometryList = 0x1A;
constexpr std::uint32_t AnimAnimation = 0x1B;
constexpr std::uint32_t TableOfContents = 0x24;
constexpr std::uint32_t UVAnimDictionary = 0x2B;
// Chunks of our own layouts that have no number fixed by stored files.
constexpr std::uint32_t Skin = 0x4D560001;
constexpr std::uint32_t HAnimHierarchy = 0x4D560002;
constexpr std::uint32_t UserData = 0x4D560003;
constexpr std::uint32_t WorldSector = 0x4D560004;
constexpr std::uint32_t Lightmap = 0x4D560005;
}  // namespace chunk_id

// The library stamp this engine writes into every chunk header. Readers ignore it.
constexpr std::uint32_t kLibraryStamp = 0x37002;

// Every chunk starts with 12 bytes: type, size of the body that follows, stamp.
constexpr std::uint32_t kChunkHeaderSize = 12;

struct ChunkHeader {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::uint32_t version = kLibraryStamp;
};

bool writeChunkHeader(Stream& stream, std::uint32_t type, std::uint32_t size);

// Reads a header. Fails (nullopt, the refusal recorded on the stream) when the
// header is short or its size runs past the end of the stream: a truncated or
// oversized chunk is refused here, before any reader trusts its size.
std::optional<ChunkHeader> readChunkHeader(Stream& stream);

// Reads headers, skipping every chunk of another type by its size, until one of
// `type` is found; the stream then stands at that chunk's body. Nullopt when the
// stream ends first or a header on the way is refused.
std::optional<ChunkHeader> findChunk(Stream& stream, std::uint32_t type);

// Reads a chunk header that must be of `type` and whose body must hold at least
// `minimumSize` bytes; nullopt when it is not, or is refused.
std::optional<ChunkHeader> expectChunk(Stream& stream, std::uint32_t type, std::uint32_t minimumSize = 0);

// "world sector" for chunk_id::WorldSector; the number in hex for a type we do not know.
std::string chunkTypeName(std::uint32_t type);
// A refusal as a log line: "chunk 0x4D560004 (world sector) at byte 1234: a triangle
// names vertex 99 of 4", or "at byte 0: the file does not open" outside any chunk.
std::string describeRefusal(const StreamRefusal& refusal);

// A matrix as 12 reals: right, up, at, position. Read back, its type is unknown.
bool writeMatrixReals(Stream& stream, const Matrix& matrix);
std::optional<Matrix> readMatrixReals(Stream& stream);

// The matrix chunk: a matrix chunk header (size 64) around a struct chunk
// (size 52) of the right, up, at and position vectors and the matrix type bits.
constexpr std::uint32_t kMatrixStructSize = 52;
constexpr std::uint32_t kMatrixChunkSize = kChunkHeaderSize + kMatrixStructSize;
bool writeMatrixChunk(Stream& stream, const Matrix& matrix);
// Finds the next matrix chunk (other chunks before it are skipped) and reads it.
std::optional<Matrix> readMatrixChunk(Stream& stream);

// Reads the body of a chunk whose header was just read, into memory, so a
// reader can parse it without ever stepping outside it.
std::optional<std::vector<std::uint8_t>> readChunkBody(Stream& stream, const ChunkHeader& header);

}  // namespace mv2::scene

namespace mv2::scene {

// A string chunk: the text's bytes and a terminating NUL, padded with NULs to a
// multiple of 4 bytes.
bool writeStringChunk(Stream& stream, std::string_view text);
// Reads the next chunk, which must be a string chunk; the text ends at its first NUL.
std::optional<std::string> readStringChunk(Stream& stream);

// Writes a chunk whose body the callback writes into memory first, so the header
// can carry the body's size.
bool writeChunk(Stream& stream, std::uint32_t type, const std::function<bool(Stream&)>& body);

// Reads the next chunk, which must be of `type`, into memory: the parser then
// reads from a stream that ends where the chunk ends, so no damaged size inside
// can take it past the chunk. The body records its refusals in `stream` (with
// offsets from `stream`'s start and the chunk's type). Nullopt when the next
// chunk is not of `type` or is cut short.
std::optional<MemoryReadStream> openChunk(Stream& stream, std::uint32_t type);
// The same for the first chunk of `type`, passing over chunks of other types.
std::optional<MemoryReadStream> findAndOpenChunk(Stream& stream, std::uint32_t type);

// A list chunk: a struct with the item count, then the items, each written by `item`.
bool writeListChunk(Stream& stream, std::uint32_t type, std::size_t count,
                    const std::function<bool(Stream&, std::size_t index)>& item);
// Reads the count struct at the start of a list chunk's body. Each item is a chunk,
// so a count that could not fit in what remains is refused (nullopt).
std::optional<std::uint32_t> readListCount(Stream& body);

}  // namespace mv2::scene
