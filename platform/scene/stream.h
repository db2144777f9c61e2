#pragma once

#include "platform/scene/fs_manager.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace mv2::scene {

// Where and why a reader refused a stream: the first refusal met while reading it
// or any chunk body opened from it, so that a caller can log what a damaged or cut
// file was refused for (describeRefusal in chunk.h words it).
struct StreamRefusal {
    std::uint64_t offset = 0;     // bytes from the start of the outermost stream
    std::uint32_t chunkType = 0;  // the innermost chunk whose header or body holds the offset; 0 outside every chunk
    std::string reason;           // what stood there, in words
};

// A sequential byte stream over a file or a block of memory. Values are
// little-endian whatever the machine. Every read is checked against what remains,
// so a short or damaged stream fails the read instead of returning garbage.
//
// A read that fails records why (see refusal()); so do the chunk readers of chunk.h
// and the object readers when what they read makes no sense. A chunk body opened
// from a stream (openChunk and its kin) records into the stream it came from, with
// offsets counted from that stream's start.
class Stream {
public:
    virtual ~Stream() = default;

    // Copies up to `length` bytes; returns how many were copied.
    virtual std::size_t read(void* buffer, std::size_t length) = 0;
    virtual bool write(const void* buffer, std::size_t length) = 0;
    // Moves forward by `length` bytes; false (and the position unchanged) when
    // that would pass the end of a stream being read.
    virtual bool skip(std::uint64_t length) = 0;
    // Bytes from the start of the stream.
    virtual std::uint64_t position() const = 0;
    // Bytes left to read; nullopt when the stream cannot tell.
    virtual std::optional<std::uint64_t> remaining() const = 0;
    // Makes sure every byte written so far has reached the file; false when any of
    // them could not be stored. A writer checks it before it reports success.
    virtual bool flush() { return true; }

    // True when `length` bytes can still be read (or the stream cannot tell).
    bool has(std::uint64_t length) const;
    // False when fewer than `length` bytes are left or the read comes back short.
    bool readExact(void* buffer, std::size_t length);
    // Reads `length` bytes into a new buffer, after checking they are there
    // (nullopt when they are not: nothing is allocated for a damaged length).
    std::optional<std::vector<std::uint8_t>> readBytes(std::size_t length);

    // Each is nullopt when the stream ends before the value does.
    std::optional<std::uint8_t> readU8();
    std::optional<std::uint16_t> readU16();
    std::optional<std::uint32_t> readU32();
    std::optional<std::int32_t> readI32();
    std::optional<float> readReal();
    // Reads values made of 4-byte little-endian fields (u32, i32, reals, and records
    // of nothing but those, such as V3d) with one check and one read for the lot.
    // False, with nothing promised about `values`, when the stream ends first.
    template <typename T, std::size_t N>
    bool readWords(std::span<T, N> values);
    bool readReals(std::span<float> values) { return readWords(values); }

    bool writeU8(std::uint8_t value);
    bool writeU16(std::uint16_t value);
    bool writeU32(std::uint32_t value);
    bool writeI32(std::int32_t value);
    bool writeReal(float value);
    bool writeReals(std::span<const float> values);

    // The first refusal recorded by this stream or a chunk body opened from it
    // (nothing while every read succeeded and every reader was content).
    const std::optional<StreamRefusal>& refusal() const;
    // Records a refusal where the stream stands (or at `position` of this stream),
    // in the chunk this stream is the body of (or in `chunkType`), unless one is
    // recorded already: the first cause is kept, not what failed because of it.
    // Returns false, so a reader that returns bool can `return s.refuse(...)`.
    bool refuse(std::string reason);
    bool refuseAt(std::uint64_t position, std::string reason, std::uint32_t chunkType = 0);
    // Forgets the refusal: for a reader that looked for something optional, found
    // it absent and goes on.
    void clearRefusal();
    // Makes this stream, the body of a chunk of `chunkType` that began at byte
    // `bodyStart` of `parent`, record its refusals in the parent's record.
    void nestIn(const Stream& parent, std::uint32_t chunkType, std::uint64_t bodyStart);

protected:
    Stream() = default;
    Stream(const Stream&) = default;
    Stream(Stream&&) = default;
    Stream& operator=(const Stream&) = default;
    Stream& operator=(Stream&&) = default;

private:
    // Shared with the chunk bodies opened from this stream; made on first use.
    mutable std::shared_ptr<std::optional<StreamRefusal>> refusal_;
    std::uint64_t origin_ = 0;  // where this stream's first byte stands in the outermost stream
    std::uint32_t chunkType_ = 0;
};

template <typename T, std::size_t N>
bool Stream::readWords(std::span<T, N> values) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0 && alignof(T) == 4,
                  "values made of 4-byte fields only");
    if (!readExact(values.data(), values.size_bytes())) return false;
    if constexpr (std::endian::native == std::endian::big) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(values.data());
        for (std::size_t i = 0; i < values.size_bytes(); i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
    return true;
}

// A stream over a file of a device (see FileSystemManager). Null when it does not open.
std::unique_ptr<Stream> openFileStream(std::string_view path, FileMode mode,
                                       const FileSystemManager& manager = FileSystemManager::instance());

// Opens a file for writing and hands its stream to `write`.
bool writeFileWith(std::string_view path, const std::function<bool(Stream&)>& write);

// Opens a file for reading and hands its stream to `read`; an empty result when it
// does not open. With `refusal`, an empty result leaves there why: the stream's
// refusal, "the file does not open" or, from a reader that gave no reason, a
// refusal where the reader stopped.
template <typename Read>
auto readFileWith(std::string_view path, Read&& read, StreamRefusal* refusal = nullptr)
    -> decltype(read(std::declval<Stream&>())) {
    const auto stream = openFileStream(path, FileMode::Read);
    if (!stream) {
        if (refusal) *refusal = {0, 0, "the file does not open"};
        return {};
    }
    auto result = read(*stream);
    if (!result && refusal) {
        stream->refuse("the reader refused what stands here");
        *refusal = *stream->refusal();
    }
    return result;
}

// Reads from bytes that the caller keeps alive (or from its own copy).
class MemoryReadStream : public Stream {
public:
    explicit MemoryReadStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    explicit MemoryReadStream(std::vector<std::uint8_t> owned) : owned_(std::move(owned)), bytes_(owned_) {}
    MemoryReadStream(const MemoryReadStream&) = delete;
    // Moving keeps the owned buffer where it is, so the view stays valid.
    MemoryReadStream(MemoryReadStream&&) = default;
    MemoryReadStream& operator=(MemoryReadStream&&) = default;
    MemoryReadStream& operator=(const MemoryReadStream&) = delete;

    std::size_t read(void* buffer, std::size_t length) override;
    bool write(const void*, std::size_t) override { return false; }
    bool skip(std::uint64_t length) override;
    std::uint64_t position() const override { return at_; }
    std::optional<std::uint64_t> remaining() const override { return bytes_.size() - at_; }

private:
    std::vector<std::uint8_t> owned_;
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Collects written bytes in memory; `bytes()` or `take()` hands them over.
class MemoryWriteStream : public Stream {
public:
    std::size_t read(void*, std::size_t) override { return 0; }
    bool write(const void* buffer, std::size_t length) override;
    bool skip(std::uint64_t length) override;  // writes zeros
    std::uint64_t position() const override { return bytes_.size(); }
    std::optional<std::uint64_t> remaining() const override { return 0; }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace mv2::scene
