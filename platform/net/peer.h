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
    // connections. The network thread services ENet every threadSleepMs (at least
    // 1) and between passes waits on the socket, taking in what arrives at once.
    // bindAddress: a dotted local address, or null or "" for every interface.
    // True when the peer started or was already started; false when maxConnections
    // is 0, bindAddress is no dotted IPv4 address, or the socket cannot be opened
    // (the port is taken, or ENet cannot allocate its host); nothing is left open then.
    bool Startup(unsigned short maxConnections, int threadSleepMs, uint16_t port, const char* bindAddress = nullptr);
    // Tells every connected system that we leave, waits up to blockDurationMs for
    // them to hear it, then closes the socket. Pending packets are dropped. Does
    // nothing on a peer that is not started.
    void Shutdown(unsigned blockDurationMs, uint8_t orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    bool IsActive() const;
    uint16_t GetBoundPort() const;  // 0 when inactive
    int GetSocket() const;          // -1 when inactive

    // How many remotes may connect to us (0, the default, takes none).
    void SetMaximumIncomingConnections(unsigned short numberAllowed);
    unsigned short GetMaximumIncomingConnections() const;
    // A client must present these bytes exactly; null or a length of 0 or less lets
    // everyone in. Bytes past the 256th are not kept.
    void SetIncomingPassword(const char* passwordData, int passwordDataLength);

    // Starts a connection attempt. False, with nothing started, when the host is
    // null, empty or cannot be resolved, the password length is negative or longer
    // than 256, the peer is not started, a connection or attempt towards that
    // address exists already, or every ENet peer of this host is in use. The
    // outcome arrives as ID_CONNECTION_REQUEST_ACCEPTED, ID_CONNECTION_ATTEMPT_FAILED
    // (no answer within attempts x msBetweenAttempts, or timeoutMs when larger),
    // ID_INVALID_PASSWORD or ID_NO_FREE_INCOMING_CONNECTIONS.
    bool Connect(const char* host, uint16_t remotePort, const char* passwordData, int passwordDataLength,
                 unsigned sendConnectionAttemptCount = 7, unsigned timeBetweenSendConnectionAttemptsMs = 500,
                 unsigned timeoutMs = 0);

    // Sends to target, or with broadcast to every connection but target (an
    // unassigned target then means all). True when the message was handed to ENet
    // (a broadcast also when there is nobody to send it to). False, with nothing
    // sent, for null or empty data, a channel past 32, a peer that is not started,
    // or a target without an accepted connection (an attempt still under way
    // counts as none).
    bool Send(const uint8_t* data, size_t length, PacketPriority priority, PacketReliability reliability,
              uint8_t orderingChannel, SystemAddress target, bool broadcast);
    // The next packet, or null when none waits (or the peer is not started).
    PacketPtr Receive();

    // Drops one connection at once; with notification the remote receives
    // ID_DISCONNECTION_NOTIFICATION, without it the remote loses the connection.
    // Nothing happens for an address without an accepted connection; either way no
    // packet about it reaches our own program.
    void CloseConnection(SystemAddress target, bool sendDisconnectionNotification, uint8_t orderingChannel = 0,
                         PacketPriority priority = LOW_PRIORITY);

    unsigned short NumberOfConnections() const;  // accepted ones; 0 when inactive
    // Index among the connected systems, -1 for an address that is not connected.
    int GetIndexFromSystemAddress(SystemAddress address) const;
    // Unassigned for an index outside the connections or a free place.
    SystemAddress GetSystemAddressFromIndex(int index) const;
    // Our own address: the bound address (or the first local one) with our port;
    // unassigned when inactive.
    SystemAddress GetInternalID() const;
    // Our address as the remote target sees it (the first connection when target
    // is unassigned); unassigned when not connected to it.
    SystemAddress GetExternalID(SystemAddress target) const;
    // Round-trip time in ms; -1 when the address has no accepted connection.
    int GetAveragePing(SystemAddress address) const;
    int GetLastPing(SystemAddress address) const;
    // Silence after which a connection is lost; an unassigned target sets it for
    // every connection, present and future; an unknown target changes nothing.
    void SetTimeoutTime(uint32_t timeMs, SystemAddress target);
    // Measures the clocks of the connected systems again every few seconds.
    void SetOccasionalPing(bool doPing);

    // Sends an unconnected ping; a host answers with ID_PONG and its response block.
    // False when the host is null, empty or cannot be resolved, the peer is not
    // started, or the socket refuses the datagram (no route, a network that is
    // down). A true result says nothing of an answer.
    bool Ping(const char* host, uint16_t remotePort, bool onlyReplyOnAcceptingConnections);
    // What a ping receives after the time; null data clears it, more than 400
    // bytes are cut to 400.
    void SetOfflinePingResponse(const uint8_t* data, size_t length);
    std::vector<uint8_t> GetOfflinePingResponse() const;

    // The local IPv4 addresses in dotted form ("" past the last): the bound
    // address when the peer was bound to one.
    std::string GetLocalIP(unsigned index) const;

    // The hook sees datagrams only while the peer is started; null removes it.
    void SetRawDatagramHook(RawDatagramHook hook, void* user);
    // A datagram of another protocol, sent from our socket. False when the peer is
    // not started or the socket did not take the whole datagram.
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
