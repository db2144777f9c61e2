#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mv2::net {

// Unconnected pings travel as raw datagrams beside the connections on the same
// socket. A marker after the time keeps them apart from the transport's own
// datagrams and from other protocols.
//   ping: [ID_PING or ID_PING_OPEN_CONNECTIONS][u64 sender time][marker]
//   pong: [ID_PONG][u64 time of the ping][marker][response block]
// The program receives a pong without the marker: [ID_PONG][u64 time][block].
inline constexpr size_t kOfflineMarkerSize = 8;
inline constexpr size_t kMaxOfflinePingResponse = 400;

std::vector<uint8_t> EncodeOfflinePing(bool onlyAcceptingHosts, uint64_t time);
std::vector<uint8_t> EncodeOfflinePong(uint64_t pingTime, const std::vector<uint8_t>& response);

struct OfflinePing {
    bool onlyAcceptingHosts;
    uint64_t time;
};
std::optional<OfflinePing> ParseOfflinePing(const uint8_t* data, size_t length);

// The packet the program receives, or nothing when the datagram is no pong (no
// marker, another identifier) or its block is longer than 400 bytes.
std::optional<std::vector<uint8_t>> ParseOfflinePong(const uint8_t* data, size_t length);

}  // namespace mv2::net
