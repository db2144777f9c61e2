#pragma once

// NAT negotiation inside a fuzz target. Its three servers are one socket on
// loopback that nobody reads, and the partner that a CONNECT names is a second
// one: nothing a negotiator sends leaves the machine or reaches another
// program's port, whatever address the fuzzer writes into a CONNECT.

#include "fuzz/fuzz_target.h"

#include <cstdint>
#include <span>

#include <netinet/in.h>

namespace mv2::fuzz {

struct NatNegSandbox {
    // Binds both sockets and points the endpoints' negotiation host and port at the servers'.
    NatNegSandbox();
    sockaddr_in servers{};
    sockaddr_in partner{};
    // The datagram as the target hands it on: a CONNECT's partner address is the sandbox's partner.
    Bytes confined(std::span<const std::uint8_t> datagram) const;
};

}  // namespace mv2::fuzz
