#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mv2::mp {

// The ten bytes that begin every game message. The first byte is the transport's
// time-stamp marker, so the receiving transport rewrites the send time into its
// own clock before the message is handed on.
#pragma pack(push, 1)
struct MV2MessageHeader {
    uint8_t timeStampMarker;  // 25
    uint64_t sendTime;        // transport milliseconds, little-endian
    uint8_t messageId;        // 106..129
};
#pragma pack(pop)
static_assert(sizeof(MV2MessageHeader) == 10);

inline constexpr size_t kHeaderSize = sizeof(MV2MessageHeader);
inline constexpr uint8_t kFirstGameMessage = 106;
inline constexpr uint8_t kLastGameMessage = 129;

// Writes the header for a game message identifier at the start of buffer (which
// holds at least 10 bytes) and returns true; any other identifier leaves the
// buffer untouched and returns false.
bool WriteMessageHeader(uint8_t* buffer, int identifier, uint64_t transportTime);

struct HeaderFields {
    uint64_t sendTime;
    uint8_t messageId;
};
// The header of a received game message; nothing when the packet is shorter than
// a header, lacks the marker or carries an identifier outside 106..129.
std::optional<HeaderFields> ReadMessageHeader(const uint8_t* data, size_t length);

}  // namespace mv2::mp
