/*
 * Writes and checks the ten bytes at the start of a game message; both directions apply the same
 * identifier range, so what the writer refuses the reader refuses too.
 */
#include "engine/mp/message_header.h"

#include "platform/net/byte_order.h"
#include "platform/net/message_ids.h"

namespace mv2::mp {

bool WriteMessageHeader(uint8_t* buffer, int identifier, uint64_t transportTime) {
    if (identifier < kFirstGameMessage || identifier > kLastGameMessage) return false;
    buffer[0] = net::ID_TIMESTAMP;
    net::PutU64(buffer + 1, transportTime);
    buffer[9] = static_cast<uint8_t>(identifier);
    return true;
}

std::optional<HeaderFields> ReadMessageHeader(const uint8_t* data, size_t length) {
    // The length test comes first, as byte 9 is read next.
    if (!data || length < kHeaderSize || data[0] != net::ID_TIMESTAMP) return std::nullopt;
    uint8_t id = data[9];
    if (id < kFirstGameMessage || id > kLastGameMessage) return std::nullopt;
    return HeaderFields{net::GetU64(data + 1), id};
}

}  // namespace mv2::mp
