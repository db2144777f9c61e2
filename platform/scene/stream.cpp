/*
 * Carries values between callers and bytes in a device file or in memory, low byte first on every
 * machine. The typed reads end in readExact, which checks what remains before it calls the virtual
 * read; the typed writes end in the virtual write. A failed check stores its cause in a record
 * that nested streams share through nestIn, and a later failure leaves that first cause in place.
 * openFileStream supplies the file-backed stream, while the memory streams keep their own position
 * or buffer.
 */
#include "platform/scene/stream.h"

#include <bit>
#include <cstring>

namespace mv2::scene {
namespace {

// "cut short: reading 12 bytes, 5 left"
std::string cutShort(const char* what, std::uint64_t length, std::optional<std::uint64_t> left) {
    return "cut short: " + std::string(what) + " " + std::to_string(length) + " bytes, " +
           (left ? std::to_string(*left) : std::string("an unknown number")) + " left";
}

// Works in one direction only: every mode other than Read is treated as writing. It owns the
// device file, which is released with the stream.
class FileStream : public Stream {
public:
    FileStream(std::unique_ptr<DeviceFile> file, FileMode mode) : file_(std::move(file)), mode_(mode) {}

    std::size_t read(void* buffer, std::size_t length) override {
        return mode_ == FileMode::Read ? file_->read(buffer, length) : 0;
    }
    bool write(const void* buffer, std::size_t length) override {
        // A partial write counts as failure, though the bytes that did go out stay in the file.
        return mode_ != FileMode::Read && file_->write(buffer, length) == length;
    }
    bool skip(std::uint64_t length) override {
        // A writer has nothing to jump over, so it emits zeros in blocks of at most 256: a skip of
        // 600 writes 256, 256 and 88. If a block fails, the earlier ones remain written.
        if (mode_ != FileMode::Read) {
            const std::uint8_t zeros[256] = {};
            while (length > 0) {
                // The comparison is made in 64 bits before the cast, so a large length is not cut
                // down on a machine with a smaller size_t.
                const std::size_t n = length < sizeof zeros ? static_cast<std::size_t>(length) : sizeof zeros;
                if (!write(zeros, n)) return false;
                length -= n;
            }
            return true;
        }
        // When the size is unknown, has() lets the request through and the seek decides.
        if (!has(length)) return refuse(cutShort("passing over", length, remaining()));
        if (length == 0) return true;  // a seek would throw away the read buffer for nothing
        return file_->seek(static_cast<std::int64_t>(length), SeekOrigin::Current) ||
               refuse("the file could not be passed over by " + std::to_string(length) + " bytes");
    }
    std::uint64_t position() const override { return file_->position(); }
    bool flush() override { return mode_ == FileMode::Read || file_->flush(); }
    std::optional<std::uint64_t> remaining() const override {
        // Reports nothing left, so readExact refuses any non-empty read before it reaches the
        // file.
        if (mode_ != FileMode::Read) return 0;
        const auto size = file_->size();
        if (!size) return std::nullopt;
        const auto at = file_->position();
        // A position beyond the end gives 0; the unsigned subtraction would otherwise wrap to a
        // huge count.
        return at < *size ? *size - at : 0;
    }

private:
    std::unique_ptr<DeviceFile> file_;
    FileMode mode_;
};

template <typename T>
std::optional<T> readLittle(Stream& stream) {
    std::uint8_t bytes[sizeof(T)];
    if (!stream.readExact(bytes, sizeof bytes)) return std::nullopt;
    std::uint64_t value = 0;
    // Starts at the last byte, the most significant: 34 12 gives 0x12, then 0x1234. The test runs
    // before the decrement, so the unsigned index stops properly after 0.
    for (std::size_t i = sizeof(T); i-- > 0;) value = (value << 8) | bytes[i];
    return static_cast<T>(value);
}

template <typename T>
bool writeLittle(Stream& stream, T value) {
    std::uint8_t bytes[sizeof(T)];
    auto bits = static_cast<std::uint64_t>(value);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
    return stream.write(bytes, sizeof bytes);
}

}  // namespace

// An unknown remainder counts as enough; a shortage then shows up as a short read.
bool Stream::has(std::uint64_t length) const {
    const auto left = remaining();
    return !left || *left >= length;
}

bool Stream::readExact(void* buffer, std::size_t length) {
    if (!has(length)) return refuse(cutShort("reading", length, remaining()));
    // These bytes are consumed even when too few arrive, so that refusal's offset lies after them.
    // The check above refuses at the start of the value instead.
    const std::size_t got = read(buffer, length);
    return got == length ||
           refuse("the read stopped after " + std::to_string(got) + " of " + std::to_string(length) + " bytes");
}

std::optional<std::vector<std::uint8_t>> Stream::readBytes(std::size_t length) {
    // The check comes before the allocation, so a damaged length cannot ask for gigabytes.
    const auto left = remaining();
    // Stricter than has(): an unknown remainder is refused too, because nothing would then limit
    // the allocation.
    if (!left || *left < length) {
        refuse(cutShort("reading", length, left));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(length);
    // An empty vector may have a null data pointer, so a zero length never reaches the read.
    if (length > 0 && !readExact(bytes.data(), length)) return std::nullopt;
    return bytes;
}

std::optional<std::uint8_t> Stream::readU8() { return readLittle<std::uint8_t>(*this); }
std::optional<std::uint16_t> Stream::readU16() { return readLittle<std::uint16_t>(*this); }
std::optional<std::uint32_t> Stream::readU32() { return readLittle<std::uint32_t>(*this); }
std::optional<std::int32_t> Stream::readI32() {
    const auto bits = readU32();
    if (!bits) return std::nullopt;
    // Keeps the bit pattern, so FF FF FF FF becomes -1.
    return std::bit_cast<std::int32_t>(*bits);
}
std::optional<float> Stream::readReal() {
    const auto bits = readU32();
    if (!bits) return std::nullopt;
    return std::bit_cast<float>(*bits);
}
bool Stream::writeU8(std::uint8_t value) { return writeLittle(*this, value); }
bool Stream::writeU16(std::uint16_t value) { return writeLittle(*this, value); }
bool Stream::writeU32(std::uint32_t value) { return writeLittle(*this, value); }
bool Stream::writeI32(std::int32_t value) { return writeU32(std::bit_cast<std::uint32_t>(value)); }
bool Stream::writeReal(float value) { return writeU32(std::bit_cast<std::uint32_t>(value)); }
// Stops at the first failure, leaving the earlier values written. An empty span succeeds.
bool Stream::writeReals(std::span<const float> values) {
    for (float value : values)
        if (!writeReal(value)) return false;
    return true;
}

const std::optional<StreamRefusal>& Stream::refusal() const {
    static const std::optional<StreamRefusal> none;
    // The reference leads into the shared record, so a later refuse or clearRefusal on any stream
    // sharing it changes what the caller sees.
    return refusal_ ? *refusal_ : none;
}

bool Stream::refuse(std::string reason) { return refuseAt(position(), std::move(reason)); }

bool Stream::refuseAt(std::uint64_t at, std::string reason, std::uint32_t chunkType) {
    if (!refusal_) refusal_ = std::make_shared<std::optional<StreamRefusal>>();
    // Turns the local offset into one from the outermost stream: offset 4 in a body that began at
    // byte 12 is stored as 16. A chunk type of 0 means this stream's own.
    if (!*refusal_) *refusal_ = StreamRefusal{origin_ + at, chunkType ? chunkType : chunkType_, std::move(reason)};
    return false;
}

void Stream::clearRefusal() {
    // Empties the record but keeps the pointer, so nested streams stay joined to it. The refusal
    // is thereby forgotten for all of them.
    if (refusal_) refusal_->reset();
}

void Stream::nestIn(const Stream& parent, std::uint32_t chunkType, std::uint64_t bodyStart) {
    // The record must exist before it is shared; otherwise parent and body would each make their
    // own later and the parent would miss the refusal.
    if (!parent.refusal_) parent.refusal_ = std::make_shared<std::optional<StreamRefusal>>();
    refusal_ = parent.refusal_;
    // Origins add up through the levels: a body at byte 12 of a parent that itself starts at 100
    // has origin 112.
    origin_ = parent.origin_ + bodyStart;
    chunkType_ = chunkType;
}

std::unique_ptr<Stream> openFileStream(std::string_view path, FileMode mode, const FileSystemManager& manager) {
    auto file = manager.open(path, mode);
    if (!file) return nullptr;
    return std::make_unique<FileStream>(std::move(file), mode);
}

bool writeFileWith(std::string_view path, const std::function<bool(Stream&)>& write) {
    const auto stream = openFileStream(path, FileMode::Write);
    // Writes are buffered: a full disk shows only when the bytes are handed over.
    return stream && write(*stream) && stream->flush();
}

std::size_t MemoryReadStream::read(void* buffer, std::size_t length) {
    // at_ never passes the size, so the subtraction cannot wrap.
    const std::size_t n = std::min(length, bytes_.size() - at_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
}

bool MemoryReadStream::skip(std::uint64_t length) {
    // Compares with what is left instead of adding to at_, since that sum could overflow for a
    // huge length.
    if (length > bytes_.size() - at_) return refuse(cutShort("passing over", length, bytes_.size() - at_));
    at_ += static_cast<std::size_t>(length);
    return true;
}

bool MemoryWriteStream::write(const void* buffer, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    return true;
}

bool MemoryWriteStream::skip(std::uint64_t length) {
    bytes_.resize(bytes_.size() + static_cast<std::size_t>(length), 0);
    return true;
}

}  // namespace mv2::scene
