#pragma once

#include <cstdint>

namespace mv2::net {

// The transport's own message identifiers: the first byte of a packet that the
// transport itself delivers. Game messages start with ID_TIMESTAMP and carry their
// own identifier after the time.
enum TransportMessageId : uint8_t {
    ID_PING = 1,                           // unconnected ping, answered by any host
    ID_PING_OPEN_CONNECTIONS = 2,          // unconnected ping, answered only while a connection is free
    ID_CONNECTION_REQUEST_ACCEPTED = 14,   // client: the host took us
    ID_CONNECTION_ATTEMPT_FAILED = 15,     // client: no answer within the attempts
    ID_NEW_INCOMING_CONNECTION = 17,       // host: a client was taken
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,  // client: the host is full
    ID_DISCONNECTION_NOTIFICATION = 19,    // the remote closed the connection on purpose
    ID_CONNECTION_LOST = 20,               // the remote fell silent
    ID_INVALID_PASSWORD = 23,              // client: the host refused our password
    ID_TIMESTAMP = 25,                     // byte 1..8: send time, rewritten into the receiver's clock
    ID_PONG = 26,                          // byte 1..8: time of our ping, then the host's response block
    ID_REMOTE_DISCONNECTION_NOTIFICATION = 28,
    ID_REMOTE_CONNECTION_LOST = 29,
    ID_USER_PACKET_ENUM = 100,
};

// How urgently a message leaves. The transport sends high and system priority at
// once; medium and low wait for the next pass of the network thread.
enum PacketPriority { SYSTEM_PRIORITY, HIGH_PRIORITY, MEDIUM_PRIORITY, LOW_PRIORITY };

// Reliable messages are resent until acknowledged and arrive in order per channel.
// Unreliable sequenced messages may be lost, and an older one that arrives after a
// newer one on the same channel is dropped.
enum PacketReliability { UNRELIABLE, UNRELIABLE_SEQUENCED, RELIABLE, RELIABLE_ORDERED, RELIABLE_SEQUENCED };

// Ordering channels open to the program.
inline constexpr int kUserChannels = 33;  // 0..32

}  // namespace mv2::net
