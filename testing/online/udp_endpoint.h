#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mv2::testing {

// An IPv4 address and port as a service simulator sees its peers. The address is
// in network byte order, the port in host order.
struct UdpAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const UdpAddress&) const = default;
    std::string text() const;
};
UdpAddress udpAddress(const char* dotted, uint16_t port);

struct Datagram {
    UdpAddress from;
    std::vector<uint8_t> bytes;
};

// A non-blocking UDP socket of a simulated server, bound on loopback.
class UdpEndpoint {
public:
    // Binds to the dotted address and port (0: any free one). ok() tells whether it worked.
    explicit UdpEndpoint(const char* dotted = "127.0.0.1", uint16_t port = 0);
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    UdpAddress address() const { return self_; }

    void sendTo(const UdpAddress& to, const std::vector<uint8_t>& bytes) const;
    // The next waiting datagram, if any (never blocks).
    std::optional<Datagram> receive() const;

private:
    int fd_ = -1;
    UdpAddress self_;
};

}  // namespace mv2::testing
