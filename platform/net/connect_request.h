#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mv2::net {

// ENet's connection request as it arrives on the socket, before ENet reads it.
// The transport looks at it to tell a remote that restarted (a new connect id from
// the address of a live connection) from a repeated request of the same attempt.
struct ConnectRequest {
    uint32_t connectId;  // as ENet keeps it (its own byte order), compared as it stands
    uint32_t data;       // the word given to enet_host_connect, host byte order
    // The sessions the request proposes, inside the datagram: ENet takes a proposal
    // and moves one step past it, so proposing the old connection's sessions makes
    // the new one differ from them.
    uint8_t* incomingSessionId;
    uint8_t* outgoingSessionId;
};

// The request carried by a datagram, or nothing when it is no uncompressed ENet
// datagram that begins with a connection request.
std::optional<ConnectRequest> FindConnectRequest(uint8_t* datagram, size_t length);

}  // namespace mv2::net
