#pragma once

#include "platform/net/system_address.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace mv2::net {

// The transport's own messages on its internal channel, between the connection
// itself and the first message of the program:
// - the client opens with Hello (its password and clock);
// - the host answers Accept (the address it sees the client at, and its clock) or
//   closes the connection with the refusal identifier as the close reason;
// - either side measures the other's clock with time requests while connected.
inline constexpr size_t kMaxPasswordLength = 256;

struct Hello {
    uint64_t clientTime = 0;
    std::vector<uint8_t> password;  // the bytes the client was given, NUL included
};
struct Accept {
    SystemAddress clientAsSeen;
    uint64_t echoedClientTime = 0;
    uint64_t hostTime = 0;
};
struct TimeRequest {
    uint64_t senderTime = 0;
};
struct TimeReply {
    uint64_t echoedTime = 0;
    uint64_t replierTime = 0;
};
using HandshakeMessage = std::variant<Hello, Accept, TimeRequest, TimeReply>;

std::vector<uint8_t> EncodeHandshake(const HandshakeMessage& message);
// Nothing for a message of unknown type or of the wrong length.
std::optional<HandshakeMessage> DecodeHandshake(const uint8_t* data, size_t length);

}  // namespace mv2::net
