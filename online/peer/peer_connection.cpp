/*
 * Carries a peer connection from its creation through a challenge handshake to its end, and
 * reports each stage to the application. The initiator sends a challenge, the acceptor answers it
 * and sets its own, the initiator answers that along with its initial message, and the application
 * then accepts or rejects. Failures and closes meet in PeerEndConnection, which decides from the
 * previous state who is told. A callback may close what it was called for, so connections and
 * sockets are held around calls that can end them.
 */
#include "online/core/debug_log.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/peer/peer_challenge.h"
#include "online/peer/peer_internal.h"
#include "online/peer/peer_wire.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>

namespace mv2::online {

namespace {

constexpr int listGrowth = 64;
constexpr uint32_t acceptorHandshakeTimeoutMs = 60000;

void protocolError(GTI2Connection* c) { PeerEndConnection(c, PeerNegotiationError, PeerProtocolError, false); }

// Depends on the numbering of the states: those of the handshake come up to PeerAwaitingDecision,
// while connected, closing and closed lie above it.
bool connecting(const GTI2Connection* c) { return c->state <= PeerAwaitingDecision; }

// A length of -1 means NUL-terminated text, and the terminator is counted: "race" gives 5. A null
// message or another negative length gives 0.
int normalLength(const unsigned char* message, int length) {
    if (!message) return 0;
    if (length == -1) return static_cast<int>(std::strlen(reinterpret_cast<const char*>(message))) + 1;
    return length < 0 ? 0 : length;
}

// Every callback runs with its connection and socket held, so that whatever it
// closes is freed only after it has returned.
void callConnected(GTI2Connection* c, int result, const unsigned char* message, int length) {
    if (!c->callbacks.connected) return;
    PeerHoldConnection(c);
    PeerHoldSocket(c->socket);
    c->callbacks.connected(c, result, message, length);
    // The socket is released first because it is reached through the connection, which the next
    // release may let go.
    PeerReleaseSocket(c->socket);
    PeerReleaseConnection(c);
}

void callClosed(GTI2Connection* c, int reason) {
    if (!c->callbacks.closed) return;
    PeerHoldConnection(c);
    PeerHoldSocket(c->socket);
    c->callbacks.closed(c, reason);
    PeerReleaseSocket(c->socket);
    PeerReleaseConnection(c);
}

void callConnectAttempt(GTI2Connection* c, int latency, const unsigned char* message, int length) {
    GTI2Socket* s = c->socket;
    PeerHoldConnection(c);
    PeerHoldSocket(s);
    s->connectAttempt(s, c, c->remoteAddress, c->remotePort, latency, message, length);
    PeerReleaseSocket(s);
    PeerReleaseConnection(c);
}

// Acceptor, state 2: answer the initiator's challenge and set our own.
void answerChallenge(GTI2Connection* c, const unsigned char* data, int length) {
    if (c->state != PeerNewIncoming || length < PeerTokenLength) return protocolError(c);
    char response[PeerTokenLength];
    char challenge[PeerTokenLength];
    // The answer to our own challenge is worked out now and stored, so that offerToApplication
    // only has to compare. Missing random bytes are reported as PeerOutOfMemory.
    if (!PeerMakeResponse(reinterpret_cast<const char*>(data), response) || !PeerMakeChallenge(challenge) ||
        !PeerMakeResponse(challenge, c->expectedResponse)) {
        return PeerEndConnection(c, PeerOutOfMemory, PeerClosedLocally, true);
    }
    // Set before queueing, because the send can end the connection at once; setting it afterwards
    // would overwrite the closed state.
    c->state = PeerAwaitingResponse;
    PeerQueueReliable(c, PeerMsgResponseChallenge, reinterpret_cast<const unsigned char*>(response), PeerTokenLength,
                      reinterpret_cast<const unsigned char*>(challenge), PeerTokenLength);
}

// Initiator, state 0: the acceptor proved itself; answer its challenge and send the
// initial message.
void answerResponseAndChallenge(GTI2Connection* c, const unsigned char* data, int length) {
    // At least 64 bytes: the first 32 answer our challenge, the next 32 are the acceptor's own
    // challenge.
    if (c->state != PeerAwaitingChallenge || length < 2 * PeerTokenLength ||
        !PeerResponseMatches(c->expectedResponse, data)) {
        return protocolError(c);
    }
    char response[PeerTokenLength];
    if (!PeerMakeResponse(reinterpret_cast<const char*>(data + PeerTokenLength), response)) {
        return PeerEndConnection(c, PeerOutOfMemory, PeerClosedLocally, true);
    }
    c->state = PeerAwaitingAccept;
    // The message is detached from the connection before it is queued. If the send ends the
    // connection, PeerFreeConnection then finds no pointer and the buffer is freed only once,
    // below.
    unsigned char* initial = c->initialMessage;
    const int initialLength = c->initialMessageLength;
    c->initialMessage = nullptr;
    c->initialMessageLength = 0;
    PeerQueueReliable(c, PeerMsgResponseInitial, reinterpret_cast<const unsigned char*>(response), PeerTokenLength,
                      initial, initialLength);
    OnlineFree(initial);
}

// Acceptor, state 3: the initiator proved itself; the application decides.
void offerToApplication(GTI2Connection* c, const unsigned char* data, int length) {
    if (c->state != PeerAwaitingResponse || length < PeerTokenLength ||
        !PeerResponseMatches(c->expectedResponse, data)) {
        return protocolError(c);
    }
    // With no callback there is nobody to decide, so the attempt is refused.
    if (!c->socket->connectAttempt) return PeerEndConnection(c, PeerRejected, PeerClosedLocally, true);
    c->state = PeerAwaitingDecision;
    // Set before the callback, since the application may call PeerAccept or PeerReject from inside
    // it and both clear this flag.
    c->decisionPending = 1;
    // Unsigned subtraction gives the right interval even when the tick counter has wrapped in
    // between.
    const int latency = static_cast<int>(OnlineTicks() - c->challengeSendTime);
    // Whatever follows the 32-byte response is the initiator's initial message, possibly empty.
    callConnectAttempt(c, latency, data + PeerTokenLength, length - PeerTokenLength);
}

}  // namespace

// Returns null on failure. On success the socket's records own the connection, and its connections
// table finds it by address.
GTI2Connection* PeerNewConnection(GTI2Socket* socket, uint32_t address, uint16_t port, int initiator) {
    auto* c = static_cast<GTI2Connection*>(OnlineAlloc(sizeof(GTI2Connection)));
    if (!c) return nullptr;
    // Leaves the callbacks empty, so nothing is reported until PeerConnect or PeerAccept fills
    // them in.
    std::memset(c, 0, sizeof *c);
    c->remoteAddress = address;
    c->remotePort = port;
    c->socket = socket;
    c->initiator = initiator;
    c->state = initiator ? PeerAwaitingChallenge : PeerNewIncoming;
    c->startTime = OnlineTicks();
    c->lastSendTime = c->startTime;
    c->incoming.size = socket->incomingBufferSize;
    c->outgoing.size = socket->outgoingBufferSize;
    c->incomingMessages = DynArrayCreate(sizeof(PeerIncomingMessage), listGrowth, nullptr);
    c->outgoingMessages = DynArrayCreate(sizeof(PeerOutgoingMessage), listGrowth, nullptr);
    // The push into the records is tried last, so on a failure here no list refers to the
    // connection and it can be freed directly.
    if (!c->incomingMessages || !c->outgoingMessages || !DynArrayPush(socket->records, &c)) {
        PeerFreeConnection(c);
        return nullptr;
    }
    if (!BucketTablePut(socket->connections, &c)) {
        c->state = PeerStateClosed;  // owned by the records; the next tick frees it
        return nullptr;
    }
    return c;
}

// Frees memory only and takes the connection out of no list, so the caller must see to it that the
// records and the table no longer refer to it.
void PeerFreeConnection(GTI2Connection* connection) {
    OnlineFree(connection->initialMessage);
    OnlineFree(connection->incoming.storage);
    OnlineFree(connection->outgoing.storage);
    DynArrayDestroy(connection->incomingMessages);
    DynArrayDestroy(connection->outgoingMessages);
    OnlineFree(connection);
}

// Ends a connection once; later calls return at the first check. An established or closing
// connection hears the closed callback and an initiator still in the handshake hears the connected
// callback with the failure. An acceptor's application is told nothing here, and before the offer
// it did not even know of the connection. The memory stays until the records let it go.
void PeerEndConnection(GTI2Connection* connection, int result, int reason, bool tellPeer, const unsigned char* message,
                       int length) {
    GTI2Connection* c = connection;
    if (c->state == PeerStateClosed) return;
    const int previous = c->state;
    // Marked closed before any callback or notice, so a close from inside a callback finds nothing
    // left to do.
    c->state = PeerStateClosed;
    BucketTableRemove(c->socket->connections, &c);
    // Kept only for a connection that was never made; PeerConnect reads it for its return value.
    if (previous <= PeerAwaitingDecision) c->connectResult = result;
    if (tellPeer) PeerSendClosedNotice(c->socket, c->remoteAddress, c->remotePort);
    if (previous > PeerAwaitingDecision) {
        callClosed(c, reason);
    } else if (c->initiator) {
        callConnected(c, result, message, length);
    } else if (previous == PeerAwaitingDecision) {
        c->closedWhilePending = 1;  // the application still holds it: a later PeerAccept fails
    }
}

// Each handshake message is valid in one state only, and one that arrives in another state ends
// the connection as a protocol error.
void PeerHandleReliableMessage(GTI2Connection* c, int type, const unsigned char* data, int length) {
    switch (type) {
        case PeerMsgChallenge: return answerChallenge(c, data, length);
        case PeerMsgResponseChallenge: return answerResponseAndChallenge(c, data, length);
        case PeerMsgResponseInitial: return offerToApplication(c, data, length);
        case PeerMsgAccept:
            if (c->state != PeerAwaitingAccept) return protocolError(c);
            c->state = PeerStateConnected;
            c->connectResult = PeerSuccess;
            return callConnected(c, PeerSuccess, nullptr, 0);
        case PeerMsgReject:
            if (c->state != PeerAwaitingAccept) return protocolError(c);
            // The data of a rejection is the acceptor's message and is passed on to the connected
            // callback.
            return PeerEndConnection(c, PeerRejected, PeerClosedRemotely, true, data, length);
        case PeerMsgClose:
            // A close that arrives while we are closing completes our own close, so it counts as
            // local. The result matters only if the handshake was still going on.
            return PeerEndConnection(c, PeerRejected,
                                     c->state == PeerStateClosing ? PeerClosedLocally : PeerClosedRemotely, false);
        default: return;  // keep-alive: its serial and acknowledgement did the work
    }
}

void PeerCallReceived(GTI2Connection* c, const unsigned char* data, int length, int reliable) {
    if (!c->callbacks.received) return;
    PeerHoldConnection(c);
    PeerHoldSocket(c->socket);
    c->callbacks.received(c, data, length, reliable);
    PeerReleaseSocket(c->socket);
    PeerReleaseConnection(c);
}

// Data still reaches the application while the connection is closing; during the handshake it goes
// to the socket's handler for unknown datagrams instead.
void PeerHandleUnreliableData(GTI2Connection* c, const unsigned char* data, int length) {
    if (c->state == PeerStateConnected || c->state == PeerStateClosing) {
        return PeerCallReceived(c, data, length, 0);
    }
    // Before the connection is made its peer may still speak another protocol on this port.
    GTI2Socket* s = c->socket;
    if (!s->unknownDatagram) return;
    PeerHoldSocket(s);
    s->unknownDatagram(s, c->remoteAddress, c->remotePort, data, length);
    PeerReleaseSocket(s);
}

void PeerRunConnectTimeout(GTI2Connection* c, uint32_t now) {
    if (!connecting(c)) return;
    uint32_t limit = c->timeout;
    // The caller's time-out applies to the initiator only. An acceptor gets 60 seconds from its
    // creation, and none at all once the application has been asked, which may take as long as it
    // likes.
    if (!c->initiator) limit = c->state == PeerAwaitingDecision ? 0 : acceptorHandshakeTimeoutMs;
    // A limit of 0 means no time-out. The limit itself is still allowed: with 60000 the connection
    // ends at 60001 ms.
    if (limit && now - c->startTime > limit) PeerEndConnection(c, PeerTimedOut, PeerClosedLocally, true);
}

void PeerNetworkEvent(GTI2Connection* c, int error) {
    if (c->state == PeerStateClosed) return;
    if (error == ECONNREFUSED) {
        if (c->state == PeerAwaitingChallenge) {
            // The peer may not be listening yet: the time-out decides.
            if (c->timeout == 0 || OnlineTicks() - c->startTime <= c->timeout) return;
            return PeerEndConnection(c, PeerTimedOut, PeerClosedRemotely, false);
        }
        // Past the first answer the peer was certainly there, so a refusal now means that it has
        // gone.
        return PeerEndConnection(c, PeerRejected, PeerClosedRemotely, false);
    }
    // Other errors leave the connection as it is.
    if (error == EHOSTUNREACH || error == ENETUNREACH) PeerEndConnection(c, PeerTimedOut, PeerClosedRemotely, false);
}

// Starts a connection and, when blocking, runs the socket until the handshake is decided. The
// connection is handed out only on success; without blocking, success means merely that the first
// message went out.
int PeerConnect(GTI2Socket* socket, GTI2Connection** connection, const char* remoteAddress,
                const unsigned char* initialMessage, int length, uint32_t timeoutMs,
                const PeerConnectionCallbacks* callbacks, int blocking) {
    if (connection) *connection = nullptr;
    if (!socket || socket->broken || PeerSocketGoing(socket)) return PeerNetworkError;
    uint32_t address = 0;
    uint16_t port = 0;
    if (!ParsePeerAddress(remoteAddress, &address, &port) || address == 0 || port == 0 ||
        ntohl(address) >= 0xE0000000u) {
        return PeerAddressError;
    }
    if (PeerFindConnection(socket, address, port)) return PeerDuplicateAddress;
    length = normalLength(initialMessage, length);

    GTI2Connection* c = PeerNewConnection(socket, address, port, 1);
    if (!c) return PeerOutOfMemory;
    char challenge[PeerTokenLength];
    bool ready = PeerMakeChallenge(challenge) && PeerMakeResponse(challenge, c->expectedResponse);
    if (ready && length > 0) {
        // The message is copied because it is sent only after the acceptor has answered the
        // challenge, when the caller's buffer may be gone.
        ready = (c->initialMessage = static_cast<unsigned char*>(OnlineAlloc(static_cast<size_t>(length)))) != nullptr;
        if (ready) std::memcpy(c->initialMessage, initialMessage, static_cast<size_t>(length));
        c->initialMessageLength = length;
    }
    if (!ready) {
        // Ended rather than freed, because the socket's records already own the connection.
        PeerEndConnection(c, PeerOutOfMemory, PeerClosedLocally, false);  // no callbacks yet: nobody hears it
        return PeerOutOfMemory;
    }
    c->timeout = timeoutMs;

    // The holds keep both objects readable after the first send and through the waiting loop, even
    // if either is closed meanwhile.
    PeerHoldSocket(socket);
    PeerHoldConnection(c);
    // The callbacks come after the first send: a connection that fails at once is
    // reported by the result alone.
    PeerQueueReliable(c, PeerMsgChallenge, reinterpret_cast<const unsigned char*>(challenge), PeerTokenLength);
    int result = c->state == PeerStateClosed ? c->connectResult : PeerSuccess;
    if (result == PeerSuccess && callbacks) c->callbacks = *callbacks;
    if (result == PeerSuccess && blocking) {
        while (connecting(c) && !PeerSocketGoing(socket)) {
            PeerSocketThink(socket);
            // Checked again after the tick, so a decided handshake returns without one more sleep.
            if (connecting(c) && !PeerSocketGoing(socket)) OnlineSleep(1);
        }
        result = c->state == PeerStateConnected ? PeerSuccess : c->connectResult;
    }
    // A blocking caller gets the connection only if it is still established; otherwise it may be
    // handed out in mid-handshake.
    const bool givenOut = blocking ? c->state == PeerStateConnected : result == PeerSuccess;
    if (connection && givenOut) *connection = c;
    PeerReleaseConnection(c);
    PeerReleaseSocket(socket);
    return result;
}

// Returns 1 only if the connection is still up after the acceptance was queued, and 0 when it
// closed while the application was deciding.
int PeerAccept(GTI2Connection* connection, const PeerConnectionCallbacks* callbacks) {
    if (!connection) return 0;
    // Cleared even when the accept fails: the application has given its answer and no longer
    // counts as deciding.
    connection->decisionPending = 0;
    if (connection->state != PeerAwaitingDecision || connection->closedWhilePending) return 0;
    GTI2Socket* s = connection->socket;
    PeerHoldSocket(s);
    // Callbacks and state are set before the send, so if sending ends the connection, the closed
    // callback is heard as well as the 0 returned.
    connection->callbacks = callbacks ? *callbacks : PeerConnectionCallbacks{};
    connection->state = PeerStateConnected;
    PeerQueueReliable(connection, PeerMsgAccept, nullptr, 0);
    const int accepted = connection->state == PeerStateConnected ? 1 : 0;
    PeerReleaseSocket(s);
    return accepted;
}

void PeerReject(GTI2Connection* connection, const unsigned char* message, int length) {
    if (!connection) return;
    connection->decisionPending = 0;
    if (connection->state != PeerAwaitingDecision) return;
    GTI2Socket* s = connection->socket;
    PeerHoldSocket(s);
    // The connection stays in the closing state after the rejection is queued, so that the message
    // can still be delivered.
    connection->state = PeerStateClosing;
    PeerQueueReliable(connection, PeerMsgReject, message, normalLength(message, length));
    PeerReleaseSocket(s);
}

// Closes at once, with a notice to the peer but without waiting for queued messages. Calling it on
// a closed connection is harmless.
void PeerCloseNow(GTI2Connection* connection) {
    if (!connection) return;
    connection->decisionPending = 0;
    if (connection->state == PeerStateClosed) return;
    GTI2Socket* s = connection->socket;
    PeerHoldSocket(s);
    PeerEndConnection(connection, PeerRejected, PeerClosedLocally, true);
    PeerReleaseSocket(s);
}

GTI2Socket* PeerConnectionSocket(GTI2Connection* connection) { return connection ? connection->socket : nullptr; }

// Folds the internal states into four public ones: the handshake states of both sides read as
// connecting, and a null connection reads as closed.
int PeerConnectionState(GTI2Connection* connection) {
    if (!connection) return PeerClosed;
    switch (connection->state) {
        case PeerStateConnected: return PeerConnected;
        case PeerStateClosing: return PeerClosing;
        case PeerStateClosed: return PeerClosed;
        default: return PeerConnecting;
    }
}

uint16_t PeerRemotePort(GTI2Connection* connection) { return connection ? connection->remotePort : 0; }

int PeerOutgoingBufferSize(GTI2Connection* connection) { return connection ? connection->outgoing.size : 0; }

int PeerOutgoingBufferFree(GTI2Connection* connection) {
    return connection ? PeerBufferFree(&connection->outgoing) : 0;
}

}  // namespace mv2::online
