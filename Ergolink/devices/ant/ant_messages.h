#pragma once

// The ANT serial message protocol between a host and an ANT USB stick:
//   SYNC 0xA4, length of the payload, message ID, payload, checksum
// where the checksum is the XOR of every byte before it.

#include <cstdint>
#include <optional>
#include <vector>

namespace ergolink::ant {

inline constexpr uint8_t kSync = 0xA4;
inline constexpr size_t kMaxPayload = 32;

// Message IDs the library sends or receives.
enum MessageId : uint8_t {
    kChannelResponse = 0x40,  // channel response or channel event (payload: channel, ID, code)
    kUnassignChannel = 0x41,
    kAssignChannel = 0x42,
    kChannelPeriod = 0x43,
    kChannelRfFrequency = 0x45,
    kNetworkKey = 0x46,
    kResetSystem = 0x4A,
    kOpenChannel = 0x4B,
    kCloseChannel = 0x4C,
    kRequestMessage = 0x4D,
    kBroadcastData = 0x4E,
    kChannelId = 0x51,
    kStartup = 0x6F,
};

// In a channel response, this "answered message" marks a radio event of the channel.
inline constexpr uint8_t kRadioEvent = 0x01;

struct Message {
    uint8_t id = 0;
    std::vector<uint8_t> payload;
    bool operator==(const Message&) const = default;
};

std::vector<uint8_t> EncodeMessage(uint8_t id, const std::vector<uint8_t>& payload);

// Takes complete messages from the front of a received byte stream. Bytes before a
// SYNC, over-long lengths and messages with a wrong checksum are dropped; an
// incomplete message stays in the stream for the next bytes.
class MessageReader {
public:
    void append(const uint8_t* bytes, size_t n);
    std::optional<Message> next();
    size_t pending() const { return stream_.size(); }
    // Bytes dropped as noise or damage so far.
    size_t dropped() const { return dropped_; }

private:
    std::vector<uint8_t> stream_;
    size_t dropped_ = 0;
};

}  // namespace ergolink::ant
