/*
 * Picks the connection request out of a raw ENet datagram by checking the header, then the length,
 * then the command, and only then reading fields. The result holds copies of two values but points
 * into the datagram for the session bytes.
 */
#include "platform/net/connect_request.h"

#include <enet/enet.h>

#include <cstring>

namespace mv2::net {

std::optional<ConnectRequest> FindConnectRequest(uint8_t* datagram, size_t length) {
    // Only the peer word is required at first, since the sent time after it is optional.
    if (!datagram || length < offsetof(ENetProtocolHeader, sentTime)) return std::nullopt;
    enet_uint16 peerWord;
    std::memcpy(&peerWord, datagram, sizeof peerWord);
    peerWord = ENET_NET_TO_HOST_16(peerWord);
    const enet_uint16 flags = peerWord & ENET_PROTOCOL_HEADER_FLAG_MASK;
    // The peer word also holds flag and session bits, which must be cleared before the id can be
    // compared.
    const enet_uint16 peerId = peerWord & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    // A request comes from a remote that has no peer id of ours yet; a compressed
    // datagram cannot be read here (the transport never compresses).
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID || (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED)) return std::nullopt;
    const size_t headerSize = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader)
                                                                            : offsetof(ENetProtocolHeader, sentTime);
    if (length < headerSize + sizeof(ENetProtocolConnect)) return std::nullopt;
    uint8_t* command = datagram + headerSize;
    // The command byte carries flags beside the command number, so it is masked first.
    if ((command[0] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return std::nullopt;
    ConnectRequest r;
    std::memcpy(&r.connectId, command + offsetof(ENetProtocolConnect, connectID), sizeof r.connectId);
    std::memcpy(&r.data, command + offsetof(ENetProtocolConnect, data), sizeof r.data);
    r.data = ENET_NET_TO_HOST_32(r.data);
    // These pointers are valid only as long as the datagram buffer, and writing through them
    // changes the datagram itself.
    r.incomingSessionId = command + offsetof(ENetProtocolConnect, incomingSessionID);
    r.outgoingSessionId = command + offsetof(ENetProtocolConnect, outgoingSessionID);
    return r;
}

}  // namespace mv2::net
