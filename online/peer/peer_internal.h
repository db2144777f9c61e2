#pragma once

#include "online/peer/peer_transport.h"

#include <cstdint>

// The steps the transport's files share. Every entry point (the tick and each API
// call) holds its socket for its whole run, so nothing it works on is freed under it:
// a socket whose owner closed it, or that failed, is freed when the last hold goes,
// and a closed connection is freed by a later tick once nothing holds it. After any
// step that can run a callback, callers look at PeerSocketGoing and PeerConnectionOver
// and stop when they say so.

namespace mv2::online {

// Unacknowledged reliable datagram in the outgoing buffer.
struct PeerOutgoingMessage {
    int32_t offset;
    int32_t length;  // of the whole datagram
    uint16_t serial;
    uint16_t unused;
    uint32_t lastSend;
};
static_assert(sizeof(PeerOutgoingMessage) == 16);

// Reliable message that arrived ahead of its turn; its data is in the incoming buffer.
struct PeerIncomingMessage {
    int32_t offset;
    int32_t length;  // of the data after the header
    int32_t type;
    uint16_t serial;
    uint16_t unused;
};
static_assert(sizeof(PeerIncomingMessage) == 16);

inline bool PeerSocketGoing(const GTI2Socket* socket) { return socket->freePending != 0; }
inline bool PeerConnectionOver(const GTI2Connection* connection) {
    return connection->state == PeerStateClosed || PeerSocketGoing(connection->socket);
}

// Holds (peer_socket.cpp). The socket is freed when its last hold goes while a free
// is pending; a connection's hold only keeps the tick from freeing it.
void PeerHoldSocket(GTI2Socket* socket);
void PeerReleaseSocket(GTI2Socket* socket);
inline void PeerHoldConnection(GTI2Connection* connection) { ++connection->callbackDepth; }
inline void PeerReleaseConnection(GTI2Connection* connection) { --connection->callbackDepth; }

// Sending (peer_socket.cpp). A datagram the socket cannot take now is dropped (reliable
// ones are resent). Unreachable hosts become events on the connection, when one is
// given. False when the socket failed: the fatal path has run and the socket is going.
bool PeerSendDatagram(GTI2Socket* socket, GTI2Connection* connection, uint32_t address, uint16_t port,
                      const unsigned char* data, int length);
bool PeerSendOnConnection(GTI2Connection* connection, const unsigned char* data, int length);
void PeerSendClosedNotice(GTI2Socket* socket, uint32_t address, uint16_t port);
// Closes every connection as PeerCloseNow does, reports the error once and frees the
// socket when the last hold goes.
void PeerSocketFailed(GTI2Socket* socket);
// Classifies one datagram from an address (the receive path).
void PeerHandleDatagram(GTI2Socket* socket, uint32_t address, uint16_t port, const unsigned char* data, int length);
GTI2Connection* PeerFindConnection(const GTI2Socket* socket, uint32_t address, uint16_t port);

// Connections (peer_connection.cpp).
GTI2Connection* PeerNewConnection(GTI2Socket* socket, uint32_t address, uint16_t port, int initiator);
void PeerFreeConnection(GTI2Connection* connection);
// Ends a connection that is not closed with a result (reported to an initiator still
// connecting) and a reason (reported once connected). With tellPeer the peer gets a
// closed notice (104) after the connection is marked closed.
void PeerEndConnection(GTI2Connection* connection, int result, int reason, bool tellPeer,
                       const unsigned char* message = nullptr, int length = 0);
// The handshake and close messages, types 1 to 7 (0 is the application's data).
void PeerHandleReliableMessage(GTI2Connection* connection, int type, const unsigned char* data, int length);
// An unreliable application datagram (or one that is no transport message).
void PeerHandleUnreliableData(GTI2Connection* connection, const unsigned char* data, int length);
// The connect time-out (the first of the timers).
void PeerRunConnectTimeout(GTI2Connection* connection, uint32_t now);
// ICMP reports from the network: ECONNREFUSED (nothing at the port) or a host or
// network that cannot be reached.
void PeerNetworkEvent(GTI2Connection* connection, int error);
void PeerCallReceived(GTI2Connection* connection, const unsigned char* data, int length, int reliable);

// Delivery (peer_delivery.cpp).
// Numbers, stores and sends a reliable message whose data is the two parts one after
// the other; closes the connection (reason 4, the peer told) when it does not fit.
void PeerQueueReliable(GTI2Connection* connection, int type, const unsigned char* first, int firstLength,
                       const unsigned char* second = nullptr, int secondLength = 0);
void PeerReceiveReliable(GTI2Connection* connection, const unsigned char* datagram, int length);
void PeerReceiveAck(GTI2Connection* connection, const unsigned char* datagram, int length);
void PeerReceiveNak(GTI2Connection* connection, const unsigned char* datagram, int length);
// Keep-alive, resends and the delayed acknowledgement.
void PeerRunDeliveryTimers(GTI2Connection* connection, uint32_t now);
// Buffer storage that grows on demand; false when the size or memory does not allow.
bool PeerBufferReserve(PeerBuffer* buffer, int bytes);
inline int PeerBufferFree(const PeerBuffer* buffer) { return buffer->size - buffer->used; }

}  // namespace mv2::online
