#pragma once

#include "platform/scene/fs_manager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::scene {

// A sequential byte stream over a file or a block of memory. Values are
// little-endian whatever the machine. Every read is checked against what remains,
// so a short or damaged stream fails the read instead of returning garbage.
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
    bool readExact(void* buffer, std::size_t length);
    // Reads `length` bytes into a new buffer, after checking they are there.
    std::optional<std::vector<std::uint8_t>> readBytes(std::size_t length);

    std::optional<std::uint8_t> readU8();
    std::optional<std::uint16_t> readU16();
    std::optional<std::uint32_t> readU32();
    std::optional<std::int32_t> readI32();
    std::optional<float> readReal();
    bool readReals(std::span<float> values);

    bool writeU8(std::uint8_t value);
    bool writeU16(std::uint16_t value);
    bool writeU32(std::uint32_t value);
    bool writeI32(std::int32_t value);
    bool writeReal(float value);
    bool writeReals(std::span<const float> values);
};

// A stream over a file of a device (see FileSystemManager). Null when it does not open.
std::unique_ptr<Stream> openFileStream(std::string_view path, FileMode mode,
                                       const FileSystemManager& manager = FileSystemManager::instance());

// Opens a file for writing and hands its stream to `write`.
bool writeFileWith(std::string_view path, const std::function<bool(Stream&)>& write);

// Opens a file for reading and hands its stream to `read`; an empty result when it does not open.
template <typename Read>
auto readFileWith(std::string_view path, Read&& read) -> decltype(read(std::declval<Stream&>())) {
    const auto stream = openFileStream(path, FileMode::Read);
    if (!stream) return {};
    return read(*stream);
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
