/*
 * Wraps an IPv4 UDP socket that sends and receives whole datagrams without waiting. The
 * constructor binds it and stores the resulting address in self_, which peers can then be given as
 * a target. Addresses stay in network byte order throughout; ports are swapped only where they
 * enter or leave a sockaddr_in.
 */
#include "testing/online/udp_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::testing {

namespace {

sockaddr_in toSockaddr(const UdpAddress& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = a.ip;
    s.sin_port = htons(a.port);
    return s;
}

}  // namespace

std::string UdpAddress::text() const {
    in_addr a{};
    a.s_addr = ip;
    return std::string(inet_ntoa(a)) + ":" + std::to_string(port);
}

UdpAddress udpAddress(const char* dotted, uint16_t port) { return UdpAddress{inet_addr(dotted), port}; }

UdpEndpoint::UdpEndpoint(const char* dotted, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) return;
    const sockaddr_in self = toSockaddr(udpAddress(dotted, port));
    socklen_t length = sizeof self;
    sockaddr_in bound{};
    // With port 0 the real port is known only after bind(), so it is read back into bound. A
    // failure of either call leaves fd_ at -1 and ok() false.
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    // Makes recvfrom() return at once with an error when nothing waits, which lets callers loop on
    // receive() until it is empty.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    self_ = UdpAddress{bound.sin_addr.s_addr, ntohs(bound.sin_port)};
}

UdpEndpoint::~UdpEndpoint() {
    if (fd_ >= 0) close(fd_);
}

void UdpEndpoint::sendTo(const UdpAddress& to, const std::vector<uint8_t>& bytes) const {
    const sockaddr_in target = toSockaddr(to);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

std::optional<Datagram> UdpEndpoint::receive() const {
    uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // Only a negative result means no datagram: one with no payload gives n == 0 and is returned
    // with empty bytes.
    if (n < 0) return std::nullopt;
    return Datagram{UdpAddress{from.sin_addr.s_addr, ntohs(from.sin_port)}, std::vector<uint8_t>(buffer, buffer + n)};
}

}  // namespace mv2::testing
