/*
 * Narrows the general network peer to a client with one connection, the host, which is looked up
 * at connection index 0. Connect and PingHost start the peer when it is not running; sending, the
 * time-out and the address queries then use whatever address that index holds. The password is
 * read at each Connect, so it has to be set before.
 */
#include "engine/mp/client_peer.h"

#include <cstring>

namespace mv2::mp {

MV2ClientPeer::MV2ClientPeer(Clock& clock, std::string bindAddress)
    : net::Peer(clock), bindAddress_(std::move(bindAddress)) {}

MV2ClientPeer::~MV2ClientPeer() = default;

void MV2ClientPeer::SetPassword(const char* text) {
    if (!text || !*text) {
        password_.clear();
        return;
    }
    // The NUL is counted, so "abc" is kept and later passed on as 4 bytes.
    password_.assign(text, text + std::strlen(text) + 1);
}

bool MV2ClientPeer::Connect(const char* host, int hostPort, int clientPort, int threadSleepMs) {
    // This comes before the port checks, so the old connection ends even when the new ports are
    // refused.
    if (NumberOfConnections() == 1) Shutdown(100, 0, net::LOW_PRIORITY);
    if (clientPort < 0 || clientPort > 65535 || hostPort < 0 || hostPort > 65535) return false;
    // A peer already running, for instance since a PingHost, is not started again, and clientPort
    // and threadSleepMs are then not applied.
    if (!IsActive() && !Startup(1, threadSleepMs, static_cast<uint16_t>(clientPort), bindAddress_.c_str()))
        return false;
    if (!host || !*host) return true;
    // A host that does not begin like a dotted address is a name: look it up first.
    std::string target = host;
    if (host[0] != '0' && host[0] != '1' && host[0] != '2') {
        auto resolved = net::ResolveHost(host, static_cast<uint16_t>(hostPort));
        if (!resolved) return false;
        target = resolved->ToString(false);
    }
    return net::Peer::Connect(target.c_str(), static_cast<uint16_t>(hostPort),
                              password_.empty() ? nullptr : password_.data(), static_cast<int>(password_.size()), 7,
                              500, 0);
}

bool MV2ClientPeer::Send(const uint8_t* data, size_t length, net::PacketPriority priority,
                         net::PacketReliability reliability, uint8_t orderingChannel) {
    if (!IsActive()) return false;
    return net::Peer::Send(data, length, priority, reliability, orderingChannel, GetHostAddress(), false);
}

bool MV2ClientPeer::PingHost(const char* host, int port, bool onlyAccepting) {
    // Checked while still an int, because the cast to 16 bits would turn 65537 into port 1.
    if (port < 0 || port > 65535) return false;
    if (!IsActive() && !Startup(1, 0, 0, bindAddress_.c_str())) return false;
    return Ping(host, static_cast<uint16_t>(port), onlyAccepting);
}

int MV2ClientPeer::GetLastPingToHost() const {
    if (!IsActive()) return -1;
    return GetLastPing(GetHostAddress());
}

net::SystemAddress MV2ClientPeer::GetHostAddress() const { return GetSystemAddressFromIndex(0); }

net::SystemAddress MV2ClientPeer::GetMyAddress() const {
    net::SystemAddress seen = GetExternalID(GetHostAddress());
    return seen.IsUnassigned() ? GetInternalID() : seen;
}

void MV2ClientPeer::SetTimeoutTime(uint32_t ms) { net::Peer::SetTimeoutTime(ms, GetHostAddress()); }

}  // namespace mv2::mp
