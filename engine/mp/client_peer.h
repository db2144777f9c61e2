#pragma once

#include "platform/net/peer.h"

#include <string>
#include <vector>

namespace mv2::mp {

// The connection of one local bike to the host.
class MV2ClientPeer : public net::Peer {
public:
    // bindAddress: the local address to open the socket on ("" for every interface).
    explicit MV2ClientPeer(Clock& clock = SystemClock::Instance(), std::string bindAddress = "");
    ~MV2ClientPeer() override;

    // Keeps the text with its NUL as the connection password; null or "" clears it.
    void SetPassword(const char* text);
    // Ends a connection it has (100 ms to say goodbye), starts the peer on
    // clientPort (when not yet started) and, given a host, starts a connection
    // attempt: 7 attempts 500 ms apart. True when the attempt started, or when there
    // is no host (null or "") and the peer is started. False when a port lies
    // outside 0..65535, clientPort cannot be opened (taken; the peer then stays
    // inactive), the host name cannot be resolved, or the transport refuses the
    // attempt (see net::Peer::Connect); the peer stays for a later try.
    bool Connect(const char* host, int hostPort, int clientPort, int threadSleepMs);
    // Sends to the host. False, with nothing sent, when the peer is not started, has
    // no accepted connection to the host yet (or any more), or refuses the message
    // (null or empty data, a channel past 32; see net::Peer::Send).
    bool Send(const uint8_t* data, size_t length, net::PacketPriority priority, net::PacketReliability reliability,
              uint8_t orderingChannel);
    // Starts the peer on any port (when not yet started) and sends an unconnected
    // ping to host:port. False when the port lies outside 0..65535, the peer cannot
    // start, or the ping cannot leave (see net::Peer::Ping).
    bool PingHost(const char* host, int port, bool onlyAccepting);
    int GetLastPingToHost() const;              // -1 before the peer is connected
    net::SystemAddress GetHostAddress() const;  // unassigned before
    // Our address as the host sees it; before the host told us, our own
    // (unassigned while the peer is not started).
    net::SystemAddress GetMyAddress() const;
    // The time-out of the connection to the host; nothing before it is accepted.
    void SetTimeoutTime(uint32_t ms);
    using net::Peer::SetTimeoutTime;
    bool IsConnected() const { return NumberOfConnections() == 1; }

private:
    std::vector<char> password_;
    std::string bindAddress_;
};

}  // namespace mv2::mp
