/*
 * Keeps NAT negotiation on loopback: construction redirects the endpoints' host and port, and a
 * datagram is then copied with a CONNECT's partner address overwritten.
 */
#include "fuzz/natneg_sandbox.h"

#include "fuzz/loopback.h"
#include "online/core/endpoints.h"
#include "online/natneg/natneg_packets.h"

#include <cstring>

#include <arpa/inet.h>

namespace mv2::fuzz {

NatNegSandbox::NatNegSandbox() {
    // Neither descriptor is closed, so both ports stay taken for the life of the process.
    servers = boundAddress(loopbackUdpSocket());
    partner = boundAddress(loopbackUdpSocket());
    online::OnlineEndpoints e = online::OnlineCurrentEndpoints();
    e.natNegHost = "127.0.0.1";
    e.natNegPort = ntohs(servers.sin_port);
    online::OnlineSetEndpoints(e);
}

Bytes NatNegSandbox::confined(std::span<const std::uint8_t> datagram) const {
    using namespace online::natneg;
    Bytes bytes(datagram.begin(), datagram.end());
    // The size is tested before byte 7 is read; a datagram that fails a test passes unchanged.
    if (hasMagic(bytes.data(), bytes.size()) && bytes.size() >= kConnectMinimum && bytes[7] == kConnect) {
        std::memcpy(&bytes[kConnectPartnerIp], &partner.sin_addr.s_addr, 4);
        std::memcpy(&bytes[kConnectPartnerPort], &partner.sin_port, 2);  // both in network order
    }
    return bytes;
}

}  // namespace mv2::fuzz
