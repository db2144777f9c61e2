/*
 * Builds and parses the two voice messages, voice frames and player lists, byte by byte, so the
 * host's byte order and struct padding play no part. Each parser checks the length field against
 * the whole message before it reads the contents. A player list cannot pass as a voice frame: its
 * bytes 4 to 7 are zero, which would require a length of 8, and a list has at least 20.
 */
#include "online/voice/voice_messages.h"

#include <cstring>

namespace mv2::online {

namespace {

constexpr size_t kListCountOffset = 8;
constexpr size_t kListTextOffset = 12;
constexpr size_t kListTrailerBytes = 7;
constexpr size_t kListCountAboveText = 10;  // the count is the text's length + 10
// What a list message holds besides its text: header, terminator and trailer.
constexpr size_t kListFrameBytes = kListTextOffset + 1 + kListTrailerBytes;
constexpr char kNameSeparator = '|';

uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> BuildVoiceFrame(uint16_t frameStamp, const uint8_t* data, size_t length) {
    std::vector<uint8_t> message(kVoiceFrameHeaderBytes + length, 0);
    message[0] = static_cast<uint8_t>(frameStamp);
    message[1] = static_cast<uint8_t>(frameStamp >> 8);
    writeU32(&message[4], static_cast<uint32_t>(length));
    // The data pointer may be null when the length is zero.
    if (length) std::memcpy(&message[kVoiceFrameHeaderBytes], data, length);
    return message;
}

std::optional<VoiceFrameView> ParseVoiceFrame(const uint8_t* message, size_t length) {
    if (!message || length < kVoiceFrameHeaderBytes) return std::nullopt;
    // In 64 bits the sum below cannot wrap, even for a length field near the 32-bit limit.
    const uint64_t n = readU32(message + 4);
    if (n + kVoiceFrameHeaderBytes != length) return std::nullopt;
    // The view points into the message, which must outlive it.
    return VoiceFrameView{static_cast<uint16_t>(message[0] | message[1] << 8), message + kVoiceFrameHeaderBytes,
                          static_cast<size_t>(n)};
}

std::vector<uint8_t> BuildPlayerListMessage(const std::vector<std::string>& names) {
    constexpr size_t maxText = kPlayerListMessageBytes - kListFrameBytes;
    std::string text;
    for (const std::string& name : names) {
        const size_t added = (text.empty() ? 0 : 1) + name.size();
        // The frame takes 20 of the 2016 bytes, leaving 1996 for text, separators included.
        if (text.size() + added > maxText) break;
        if (!text.empty()) text += kNameSeparator;
        text += name;
    }
    std::vector<uint8_t> message(kListFrameBytes + text.size(), 0);
    // For "ab" and "cde" the text is "ab|cde", 6 bytes: the count is 16 and the message 26 bytes.
    writeU32(&message[kListCountOffset], static_cast<uint32_t>(text.size() + kListCountAboveText));
    std::memcpy(&message[kListTextOffset], text.data(), text.size());
    return message;
}

std::optional<std::vector<std::string>> ParsePlayerListMessage(const uint8_t* message, size_t length) {
    if (!message || length < kListFrameBytes) return std::nullopt;
    const uint64_t count = readU32(message + kListCountOffset);
    // The first test keeps the subtraction below from wrapping; the second proves that the text
    // and its terminator lie inside the message.
    if (count < kListCountAboveText || count + kListCountAboveText != length) return std::nullopt;
    const size_t textLength = static_cast<size_t>(count - kListCountAboveText);
    const char* text = reinterpret_cast<const char*>(message + kListTextOffset);
    // The terminator closes the text where the count says, and nowhere before.
    if (text[textLength] != '\0' || std::memchr(text, '\0', textLength)) return std::nullopt;
    std::vector<std::string> names;
    if (textLength == 0) return names;
    size_t start = 0;
    for (size_t i = 0; i <= textLength; ++i) {
        // The step at textLength closes the last name, which no separator follows.
        if (i == textLength || text[i] == kNameSeparator) {
            names.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return names;
}

}  // namespace mv2::online
