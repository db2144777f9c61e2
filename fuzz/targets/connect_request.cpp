// ENet connection requests, read on the socket before ENet takes them.
#include "platform/net/connect_request.h"
#include "fuzz/fuzz_target.h"

#include <enet/enet.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::fuzz::Bytes datagram(data, data + size);  // the reader may point into it
    if (auto request = mv2::net::FindConnectRequest(datagram.data(), datagram.size()))
        *request->incomingSessionId ^= *request->outgoingSessionId;
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // A request as ENet lays it out: the header of a peer without an id, with its send time, then the command.
    ENetProtocolHeader header{};
    header.peerID = ENET_HOST_TO_NET_16(static_cast<enet_uint16>(ENET_PROTOCOL_MAXIMUM_PEER_ID) |
                                        static_cast<enet_uint16>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
    header.sentTime = ENET_HOST_TO_NET_16(1234);
    ENetProtocolConnect connect{};
    connect.header.command = static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_CONNECT) |
                             static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    connect.header.channelID = 0xFF;
    connect.connectID = 0x12345678;
    connect.data = ENET_HOST_TO_NET_32(42);
    connect.channelCount = ENET_HOST_TO_NET_32(4);
    Bytes datagram(sizeof header + sizeof connect);
    std::memcpy(datagram.data(), &header, sizeof header);
    std::memcpy(datagram.data() + sizeof header, &connect, sizeof connect);
    return {datagram};
}
