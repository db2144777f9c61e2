/*
 * Converts IPv4 addresses to and from text; ResolveHost tries AddressFromDotted before the system
 * resolver, so a numeric address costs no lookup.
 */
#include "platform/net/system_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace mv2::net {

std::string SystemAddress::ToString(bool writePort) const {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = binaryAddress;
    inet_ntop(AF_INET, &a, text, sizeof text);
    std::string out = text;
    if (writePort) out += ":" + std::to_string(port);
    return out;
}

bool SystemAddress::IsUnassigned() const { return *this == UNASSIGNED_SYSTEM_ADDRESS; }

std::optional<SystemAddress> AddressFromDotted(const char* dotted, uint16_t port) {
    if (!dotted) return std::nullopt;
    in_addr a{};
    if (inet_pton(AF_INET, dotted, &a) != 1) return std::nullopt;
    return SystemAddress{a.s_addr, port};
}

std::optional<SystemAddress> ResolveHost(const char* host, uint16_t port) {
    if (!host || !*host) return std::nullopt;
    if (auto dotted = AddressFromDotted(host, port)) return dotted;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    // The hints admit only AF_INET results, which makes this cast valid. The first result is
    // taken, and its address is copied out before freeaddrinfo releases the list.
    SystemAddress out{reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr, port};
    freeaddrinfo(found);
    return out;
}

}  // namespace mv2::net
