#pragma once

#include "platform/clock/clock.h"
#include "platform/net/message_ids.h"
#include "platform/net/packet.h"
#include "platform/net/system_address.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv2::net {

// Sees every datagram that reaches the socket before the transport does; returning
// true takes the datagram away from the transport. Called on the network thread.
// address: IPv4 in network byte order; port in host byte order.
using RawDatagramHook = bool (*)(uint32_t address, uint16_t port, const uint8_t* data, size_t length, void* user);

// A reliable UDP peer on ENet: it listens for connections (a host) or makes one
// (a client), or both. Connections carry a password and know the remote's clock,
// so that a message beginning with ID_TIMESTAMP arrives with its send time in the
// receiver's clock. A network thread services the socket between the calls of
// the program; the calls themselves may come from any one thread.
//
// The transport reports what happens to connections as packets whose first byte
// is one of the TransportMessageId values, in order with the program's messages.
class Peer {
public:
    // The clock gives GetTime(), the time of every time stamp and of pings.
    explicit Peer(Clock& clock = SystemClock::Instance());
    virtual ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Opens the socket on the port (0: any free port) for at most maxConnections
    // connections; the network thread sleeps threadSleepMs between its passes.
    // bindAddress: a dotted local address, or null for every interface.
    // True when already started.
    bool Startup(unsigned short maxConnections, int threadSleepMs, uint16_t port, const char* bindAddress = nullptr);
    // Tells every connected system that we leave, waits up to blockDurationMs for
    // them to hear it, then closes the socket. Pending packets are dropped.
    void Shutdown(unsigned blockDurationMs, uint8_t orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    bool IsActive() const;
    uint16_t GetBoundPort() const;  // 0 when inactive
    int GetSocket() const;          // -1 when inactive

    void SetMaximumIncomingConnections(unsigned short numberAllowed);
    unsigned short GetMaximumIncomingConnections() const;
    // A client must present these bytes exactly; length 0 lets everyone in.
    void SetIncomingPassword(const char* passwordData, int passwordDataLength);

    // Starts a connection attempt; false when the host cannot be resolved, the
    // peer is not started or a connection to that host exists. The outcome arrives
    // as ID_CONNECTION_REQUEST_ACCEPTED, ID_CONNECTION_ATTEMPT_FAILED (no answer
    // within attempts x msBetweenAttempts, or timeoutMs when larger),
    // ID_INVALID_PASSWORD or ID_NO_FREE_INCOMING_CONNECTIONS.
    bool Connect(const char* host, uint16_t remotePort, const char* passwordData, int passwordDataLength,
                 unsigned sendConnectionAttemptCount = 7, unsigned timeBetweenSendConnectionAttemptsMs = 500,
                 unsigned timeoutMs = 0);

    // Sends to target, or with broadcast to every connection but target (an
    // unassigned target then means all). Channels 0..32.
    bool Send(const uint8_t* data, size_t length, PacketPriority priority, PacketReliability reliability,
              uint8_t orderingChannel, SystemAddress target, bool broadcast);
    // The next packet, or null.
    PacketPtr Receive();

    // Drops one connection at once; with notification the remote receives
    // ID_DISCONNECTION_NOTIFICATION, without it the remote loses the connection.
    void CloseConnection(SystemAddress target, bool sendDisconnectionNotification, uint8_t orderingChannel = 0,
                         PacketPriority priority = LOW_PRIORITY);

    unsigned short NumberOfConnections() const;
    // Index among the connected systems, -1 for an address that is not connected.
    int GetIndexFromSystemAddress(SystemAddress address) const;
    SystemAddress GetSystemAddressFromIndex(int index) const;
    // Our own address: the bound address (or the first local one) with our port.
    SystemAddress GetInternalID() const;
    // Our address as the remote target sees it (the first connection when target
    // is unassigned); unassigned when not connected.
    SystemAddress GetExternalID(SystemAddress target) const;
    // Round-trip time in ms; -1 when not connected.
    int GetAveragePing(SystemAddress address) const;
    int GetLastPing(SystemAddress address) const;
    // Silence after which a connection is lost; an unassigned target sets it for
    // every connection, present and future.
    void SetTimeoutTime(uint32_t timeMs, SystemAddress target);
    // Measures the clocks of the connected systems again every few seconds.
    void SetOccasionalPing(bool doPing);

    // Sends an unconnected ping; a host answers with ID_PONG and its response block.
    bool Ping(const char* host, uint16_t remotePort, bool onlyReplyOnAcceptingConnections);
    void SetOfflinePingResponse(const uint8_t* data, size_t length);  // at most 400 bytes
    std::vector<uint8_t> GetOfflinePingResponse() const;

    // The local IPv4 addresses in dotted form ("" past the last): the bound
    // address when the peer was bound to one.
    std::string GetLocalIP(unsigned index) const;

    void SetRawDatagramHook(RawDatagramHook hook, void* user);
    // A datagram of another protocol, sent from our socket.
    bool SendRawDatagram(SystemAddress target, const uint8_t* data, size_t length);

    // The transport's 64-bit millisecond clock.
    uint64_t GetTime() const;

    // What ENet sent and received on the socket since the last Startup: whole datagrams with
    // their headers, the transport's own messages and acknowledgements included
    // (raw datagrams and unconnected pings are not). Zero before Startup.
    struct Traffic {
        uint64_t bytesSent = 0, bytesReceived = 0, datagramsSent = 0, datagramsReceived = 0;
    };
    Traffic GetTraffic() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mv2::net
