/*
 * Builds and reads the datagrams of unconnected pings. Ping and pong share one prefix of
 * identifier, time and marker, and a pong adds the response block after it. Both parsers check the
 * marker and length before they read anything else.
 */
#include "platform/net/offline_ping.h"

#include "platform/net/byte_order.h"
#include "platform/net/message_ids.h"

#include <cstring>

namespace mv2::net {

namespace {
constexpr uint8_t kMarker[kOfflineMarkerSize] = {'M', 'V', '2', 0xA5, 'P', 'I', 'N', 'G'};
// 1 + 8 + 8 = 17 bytes, with the marker starting at offset 9.
constexpr size_t kPrefix = 1 + 8 + kOfflineMarkerSize;

std::vector<uint8_t> Prefix(uint8_t id, uint64_t time) {
    std::vector<uint8_t> out(kPrefix);
    out[0] = id;
    PutU64(out.data() + 1, time);
    std::memcpy(out.data() + 9, kMarker, kOfflineMarkerSize);
    return out;
}

bool HasMarker(const uint8_t* data, size_t length) {
    // The length is tested first so that memcmp stays inside the datagram.
    return length >= kPrefix && std::memcmp(data + 9, kMarker, kOfflineMarkerSize) == 0;
}
}  // namespace

std::vector<uint8_t> EncodeOfflinePing(bool onlyAcceptingHosts, uint64_t time) {
    return Prefix(onlyAcceptingHosts ? ID_PING_OPEN_CONNECTIONS : ID_PING, time);
}

std::vector<uint8_t> EncodeOfflinePong(uint64_t pingTime, const std::vector<uint8_t>& response) {
    std::vector<uint8_t> out = Prefix(ID_PONG, pingTime);
    out.insert(out.end(), response.begin(), response.end());
    return out;
}

std::optional<OfflinePing> ParseOfflinePing(const uint8_t* data, size_t length) {
    // A ping has nothing after the marker, so any extra byte rejects it.
    if (length != kPrefix || !HasMarker(data, length)) return std::nullopt;
    if (data[0] != ID_PING && data[0] != ID_PING_OPEN_CONNECTIONS) return std::nullopt;
    return OfflinePing{data[0] == ID_PING_OPEN_CONNECTIONS, GetU64(data + 1)};
}

std::optional<std::vector<uint8_t>> ParseOfflinePong(const uint8_t* data, size_t length) {
    if (!HasMarker(data, length) || data[0] != ID_PONG) return std::nullopt;
    // HasMarker has ensured length >= kPrefix, so the unsigned subtraction cannot wrap.
    if (length - kPrefix > kMaxOfflinePingResponse) return std::nullopt;
    // Keeps the identifier and time and skips the marker: a 20-byte datagram gives 9 + 3 = 12
    // bytes.
    std::vector<uint8_t> out(data, data + 9);
    out.insert(out.end(), data + kPrefix, data + length);
    return out;
}

}  // namespace mv2::net
