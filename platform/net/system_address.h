#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mv2::net {

// Where a datagram comes from or goes to: an IPv4 address in network byte order
// and a port in host byte order. The engine's records store exactly these six
// bytes, so the layout is fixed.
struct SystemAddress {
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    bool operator==(const SystemAddress&) const = default;

    // "a.b.c.d" or "a.b.c.d:port".
    std::string ToString(bool writePort = true) const;
    bool IsUnassigned() const;
};

// No connection in a record, and "every connection" as a send target.
inline constexpr SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};

// Builds an address from a dotted IPv4 text; nothing for null or anything else.
std::optional<SystemAddress> AddressFromDotted(const char* dotted, uint16_t port);

// A dotted text is used as it is; a host name is looked up first (IPv4 only, and
// the lookup blocks). Nothing for null or "", or a name without an IPv4 address.
std::optional<SystemAddress> ResolveHost(const char* host, uint16_t port);

}  // namespace mv2::net
