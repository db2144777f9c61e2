/*
 * Runs the UDP socket that many peer connections share: it creates and binds it, sorts incoming
 * datagrams by sender, sends for the connections and takes everything down again. PeerSocketThink
 * drives it by emptying the socket, running the connection timers and then freeing closed records.
 * The connections table finds a connection by address and port, while the records array owns the
 * memory. Because callbacks may close the socket or run a tick, callbackDepth counts the holds on
 * it, and freeSocket runs only when the last hold goes with freePending set.
 */
#include "online/core/debug_log.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/peer/peer_internal.h"
#include "online/peer/peer_wire.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {

namespace {

// Used for either direction when the caller gives a size of zero or less.
constexpr int defaultBufferSize = 65536;
constexpr int connectionBuckets = 32;
constexpr int connectionChainGrowth = 2;
constexpr int recordGrowth = 4;
// Every IPv4 datagram fits.
constexpr int receiveBufferSize = 65535;
// An error queue holds one entry per ICMP report; a few dozen per tick is plenty.
constexpr int maxErrorsPerDrain = 64;

// The table stores pointers, so an element is a pointer to a connection pointer. The product wraps
// as an unsigned 32-bit number, which also keeps the remainder from going negative: port 3 and
// address value 100 give 300, bucket 12 of 32.
int32_t connectionHash(const void* element, int32_t bucketCount) {
    const GTI2Connection* c = *static_cast<GTI2Connection* const*>(element);
    return static_cast<int32_t>((static_cast<uint32_t>(c->remotePort) * c->remoteAddress) %
                                static_cast<uint32_t>(bucketCount));
}

// Tells equal from different and gives no order. It must look at the same two fields as
// connectionHash, or a lookup would search the wrong bucket.
int connectionCompare(const void* a, const void* b) {
    const GTI2Connection* x = *static_cast<GTI2Connection* const*>(a);
    const GTI2Connection* y = *static_cast<GTI2Connection* const*>(b);
    return x->remoteAddress == y->remoteAddress && x->remotePort == y->remotePort ? 0 : 1;
}

// Runs when an entry leaves the records array through DynArrayEraseAt or with the array itself, so
// erasing an entry is what frees a connection.
void freeRecord(void* element) { PeerFreeConnection(*static_cast<GTI2Connection**>(element)); }

// The address is already in network byte order and is stored as it is; the port is in host order
// and is converted here.
sockaddr_in socketAddress(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    return a;
}

// Also clears up after a creation that failed half way, hence the test of the descriptor. The
// table only borrows the connections, so it goes before the records that own them. The cleanup
// call pairs with the startup in PeerSocketCreate.
void freeSocket(GTI2Socket* s) {
    if (s->socket != InvalidOnlineSocket) close(s->socket);
    BucketTableDestroy(s->connections);
    DynArrayDestroy(s->records);  // frees every record the socket still owns
    OnlineFree(s);
    OnlineSocketsCleanup();
}

int callUnknownDatagram(GTI2Socket* s, uint32_t address, uint16_t port, const unsigned char* data, int length) {
    if (!s->unknownDatagram) return 0;
    // The handler may close the socket. The caller reads the socket again afterwards, so it needs
    // a hold of its own as well.
    PeerHoldSocket(s);
    const int taken = s->unknownDatagram(s, address, port, data, length);
    PeerReleaseSocket(s);
    return taken;
}

// Gives null once the table is empty, which ends the loop in closeEveryConnection.
GTI2Connection* anyConnection(GTI2Socket* s) {
    void* element = BucketTableEachUntil(
        s->connections, [](void*, void*) { return 0; }, nullptr);
    return element ? *static_cast<GTI2Connection**>(element) : nullptr;
}

// Ends every open connection as PeerCloseNow would, with this result for those still
// connecting. New connections are refused meanwhile (the socket is going or broken).
void closeEveryConnection(GTI2Socket* s, int result) {
    // Starts from the table afresh each time, because ending a connection can run callbacks that
    // change it. The loop relies on PeerEndConnection taking the connection out of the table.
    while (GTI2Connection* c = anyConnection(s)) {
        // The application's answer is no longer awaited once the socket is closing down.
        c->decisionPending = 0;
        PeerEndConnection(c, result, PeerClosedLocally, true);
    }
}

// The connection records that nothing holds any more are freed; a record waiting for
// the application's decision stays until it has answered.
void freeClosedConnections(GTI2Socket* s) {
    // Runs backwards so that erasing an entry does not shift those still to be looked at.
    for (int32_t i = DynArrayCount(s->records) - 1; i >= 0; --i) {
        const GTI2Connection* c = *static_cast<GTI2Connection**>(DynArrayAt(s->records, i));
        if (c->state == PeerStateClosed && c->callbackDepth == 0 && !c->decisionPending) {
            DynArrayEraseAt(s->records, i);
        }
    }
}

void runConnectionTimers(GTI2Socket* s) {
    // The callbacks may open and close connections, so the tick walks a copy of the
    // table; the records it holds cannot be freed before the tick ends.
    DynArray* snapshot = DynArrayCreate(sizeof(GTI2Connection*), BucketTableCount(s->connections), nullptr);
    // Only this tick's timers are lost; the next tick tries again.
    if (!snapshot) {
        OnlineLog(LogPeer, LogMemory, LogLevelWarning, "PeerSocketThink: no memory for the timers\r\n");
        return;
    }
    BucketTableEach(
        s->connections, [](void* element, void* user) { DynArrayPush(static_cast<DynArray*>(user), element); },
        snapshot);
    for (int32_t i = 0; i < DynArrayCount(snapshot) && !PeerSocketGoing(s); ++i) {
        GTI2Connection* c = *static_cast<GTI2Connection**>(DynArrayAt(snapshot, i));
        // A callback run for an earlier entry may have closed this connection.
        if (c->state == PeerStateClosed) continue;
        PeerHoldConnection(c);
        // Read for each connection, since the callbacks of those before it may have taken time.
        const uint32_t now = OnlineTicks();
        PeerRunConnectTimeout(c, now);
        // The connect time-out may just have ended the connection, and then nothing more may be
        // sent on it.
        if (!PeerConnectionOver(c)) PeerRunDeliveryTimers(c, now);
        PeerReleaseConnection(c);
    }
    DynArrayDestroy(snapshot);
}

// ICMP reports queued by the system (IP_RECVERR). Each names the destination of the
// datagram that drew it, which is the connection it concerns. False when nothing
// could be read, so that the caller does not spin on a state it cannot clear.
bool drainErrorQueue(GTI2Socket* s) {
    int pending = 0;
    socklen_t pendingLength = sizeof pending;
    getsockopt(s->socket, SOL_SOCKET, SO_ERROR, &pending, &pendingLength);  // clears the socket's error
    // Clearing a pending socket error counts as progress too, since it changes what the next poll
    // reports.
    bool progressed = pending != 0;
    for (int i = 0; i < maxErrorsPerDrain && !PeerSocketGoing(s); ++i) {
        sockaddr_in destination{};
        // Receives the start of the datagram that drew the report. Its content is not used; the
        // address and the control data say enough.
        unsigned char original[64];
        alignas(cmsghdr) unsigned char control[256];
        iovec io{original, sizeof original};
        msghdr message{};
        message.msg_name = &destination;
        message.msg_namelen = sizeof destination;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Does not block on an empty queue: the call fails and ends the loop. An interrupted call
        // is tried again, but uses up one of the maxErrorsPerDrain rounds.
        if (recvmsg(s->socket, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        progressed = true;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
            sock_extended_err report{};
            // Copied out because the control data need not be aligned for this structure.
            std::memcpy(&report, CMSG_DATA(c), sizeof report);
            // Errors the local system raised itself share this queue; only ICMP reports say
            // something about the peer.
            if (report.ee_origin != SO_EE_ORIGIN_ICMP || destination.sin_family != AF_INET) continue;
            GTI2Connection* connection =
                PeerFindConnection(s, destination.sin_addr.s_addr, ntohs(destination.sin_port));
            if (!connection) continue;
            // The event can end the connection, so the record is held until the call is back.
            PeerHoldConnection(connection);
            PeerNetworkEvent(connection, static_cast<int>(report.ee_errno));
            PeerReleaseConnection(connection);
        }
    }
    return progressed;
}

void receiveDatagrams(GTI2Socket* s) {
    unsigned char* buffer = nullptr;  // one per tick, so that a tick run inside a callback has its own
    // Reads until the socket is empty, and stops as soon as a callback has closed it.
    while (!PeerSocketGoing(s)) {
        int readable = 0;
        int failed = 0;
        const int ready = PollSocketState(s->socket, &readable, nullptr, &failed);
        if (ready < 0) {
            PeerSocketFailed(s);
            break;
        }
        if (ready == 0) break;
        // Errors are dealt with before reading. If the queue yields nothing, the loop ends,
        // because the same poll result would come back at once.
        if (failed) {
            if (!drainErrorQueue(s)) break;
            continue;
        }
        if (!readable) break;
        // Allocated only when there is something to read, so an idle tick costs no memory.
        if (!buffer && !(buffer = static_cast<unsigned char*>(OnlineAlloc(receiveBufferSize)))) {
            OnlineLog(LogPeer, LogMemory, LogLevelWarning, "PeerSocketThink: no memory to receive\r\n");
            break;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // With MSG_TRUNC the call returns the datagram's real length even when it was cut to fit,
        // which the size test below depends on.
        const ssize_t n =
            recvfrom(s->socket, buffer, receiveBufferSize, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR || errno == EMSGSIZE) continue;
            // The report itself waits in the error queue, with the address it concerns.
            if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) continue;
            // Linux can report a socket as readable and then have nothing to give, for instance
            // after a bad checksum.
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            OnlineLog(LogPeer, LogNetwork, LogLevelWarning, "PeerSocketThink: receive failed: %s\r\n",
                      std::strerror(errno));
            PeerSocketFailed(s);
            break;
        }
        if (n > receiveBufferSize) continue;  // cut: larger than any IPv4 datagram
        // Nobody can be answered at port 0 (sending there fails), so such a sender is no peer.
        if (from.sin_family != AF_INET || from.sin_port == 0 || from.sin_addr.s_addr == 0) continue;
        PeerHandleDatagram(s, from.sin_addr.s_addr, ntohs(from.sin_port), buffer, static_cast<int>(n));
    }
    OnlineFree(buffer);
}

// Transport messages above the reliable types, on a connection.
void handleControlMessage(GTI2Connection* c, int type, const unsigned char* data, int length) {
    switch (type) {
        case PeerMsgAck: PeerReceiveAck(c, data, length); break;
        case PeerMsgNak: PeerReceiveNak(c, data, length); break;
        case PeerMsgPing: {
            // The ping goes back with only its type byte changed, so whatever it carried returns
            // to its sender. The copy is needed because the received data is const. Without memory
            // the ping simply stays unanswered.
            auto* answer = static_cast<unsigned char*>(OnlineAlloc(static_cast<size_t>(length)));
            if (!answer) break;
            std::memcpy(answer, data, static_cast<size_t>(length));
            answer[2] = PeerMsgPong;
            PeerSendOnConnection(c, answer, length);
            OnlineFree(answer);
            break;
        }
        case PeerMsgPong:
            if (c->callbacks.ping && length == PeerPongLength && std::memcmp(data + 3, "time", 4) == 0) {
                // The tick count is read as little-endian: bytes 10 27 00 00 (hex) are 10000, so
                // at tick 10050 the callback gets 50. The unsigned difference also holds when the
                // counter wraps.
                const uint32_t sent = static_cast<uint32_t>(data[7]) | static_cast<uint32_t>(data[8]) << 8 |
                                      static_cast<uint32_t>(data[9]) << 16 | static_cast<uint32_t>(data[10]) << 24;
                PeerHoldConnection(c);
                PeerHoldSocket(c->socket);
                c->callbacks.ping(c, static_cast<int>(OnlineTicks() - sent));
                PeerReleaseSocket(c->socket);
                PeerReleaseConnection(c);
            }
            break;
        case PeerMsgClosed:
            // An initiator still connecting sees a rejection. If this side was already closing,
            // the notice completes its own close and the reason says so. No notice goes back, or
            // the two sides would keep answering each other.
            PeerEndConnection(c, PeerRejected, c->state == PeerStateClosing ? PeerClosedLocally : PeerClosedRemotely,
                              false);
            break;
        default: break;  // not ours: ignored
    }
}

}  // namespace

void PeerHoldSocket(GTI2Socket* socket) { ++socket->callbackDepth; }

void PeerReleaseSocket(GTI2Socket* socket) {
    // The socket may be gone after this line, so a caller without another hold must not touch it
    // again.
    if (--socket->callbackDepth == 0 && socket->freePending) freeSocket(socket);
}

GTI2Connection* PeerFindConnection(const GTI2Socket* socket, uint32_t address, uint16_t port) {
    // A temporary connection serves as the key. Only address and port are filled in, because the
    // hash and the comparison read nothing else.
    GTI2Connection key{};
    key.remoteAddress = address;
    key.remotePort = port;
    GTI2Connection* keyPointer = &key;
    void* found = BucketTableFind(socket->connections, &keyPointer);
    return found ? *static_cast<GTI2Connection**>(found) : nullptr;
}

bool PeerSendDatagram(GTI2Socket* socket, GTI2Connection* connection, uint32_t address, uint16_t port,
                      const unsigned char* data, int length) {
    // Also stops the closed notices that closeEveryConnection would send on a failed socket, and
    // with them a second run of the failure path.
    if (socket->broken) return false;
    // Counts as a dropped datagram, not a failure. lastSendTime stays where it was, so the timers
    // do not take the datagram for sent.
    if (address == 0 || port == 0 || !SocketReadyToSend(socket->socket)) return true;
    const sockaddr_in to = socketAddress(address, port);
    ssize_t n;
    do {
        n = sendto(socket->socket, data, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
        // The keep-alive and resend logic reads this time, so it moves only when the system
        // accepted the datagram.
        if (connection) connection->lastSendTime = OnlineTicks();
        return true;
    }
    switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        // These concern one datagram or a passing shortage, so the socket lives on and the
        // datagram is dropped.
        case EMSGSIZE:
        case ENOBUFS:
        case ENOMEM:
        case EHOSTDOWN:
        case EPERM:  // a firewall rule refused this one datagram
        // An earlier datagram drew a port-unreachable; the error queue says whose.
        case ECONNREFUSED: return true;
        // The destination cannot be reached, which is a matter for this connection alone; the
        // others on the socket carry on.
        case EHOSTUNREACH:
        case ENETUNREACH:
            if (connection) PeerNetworkEvent(connection, errno);
            return true;
        // What is left counts as a fault of the socket itself and ends every connection on it.
        default:
            OnlineLog(LogPeer, LogNetwork, LogLevelWarning, "Peer socket %d: send failed: %s\r\n", socket->socket,
                      std::strerror(errno));
            PeerSocketFailed(socket);
            return false;
    }
}

bool PeerSendOnConnection(GTI2Connection* connection, const unsigned char* data, int length) {
    return PeerSendDatagram(connection->socket, connection, connection->remoteAddress, connection->remotePort, data,
                            length);
}

void PeerSendClosedNotice(GTI2Socket* socket, uint32_t address, uint16_t port) {
    const unsigned char notice[] = {PeerMagic, PeerMagic, PeerMsgClosed};
    // Sent without a connection, so no send time is recorded and an unreachable host raises no
    // event. The notice has no serial and is not repeated.
    PeerSendDatagram(socket, nullptr, address, port, notice, sizeof notice);
}

void PeerSocketFailed(GTI2Socket* socket) {
    if (socket->broken) return;
    // Set before anything else: closing the connections tries to send, and those sends must fail
    // quietly instead of coming back here.
    socket->broken = 1;
    PeerHoldSocket(socket);
    closeEveryConnection(socket, PeerSendFailed);
    if (socket->socketError) socket->socketError(socket);
    // Set after the error callback. If that callback closes the socket itself, the hold above
    // still keeps it in memory until the release below.
    socket->freePending = 1;
    PeerReleaseSocket(socket);
}

void PeerHandleDatagram(GTI2Socket* socket, uint32_t address, uint16_t port, const unsigned char* data, int length) {
    const bool transport = PeerIsTransportMessage(data, length);
    // The type -1 matches no message type, so a plain application datagram from a stranger takes
    // the same path as an unexpected transport message.
    const int type = transport ? data[2] : -1;
    GTI2Connection* c = PeerFindConnection(socket, address, port);
    if (!c) {
        // The handler sees whatever comes from an unknown address first, transport messages
        // included. It may also close the socket, so that is checked before going on.
        if (callUnknownDatagram(socket, address, port, data, length) || PeerSocketGoing(socket)) return;
        // A closed notice is not answered with another, or two sides without a connection would
        // send them back and forth.
        if (type == PeerMsgClosed) return;
        // A sender that still believes in a connection learns here that there is none. Only a
        // challenge can open a new one.
        if (type != PeerMsgChallenge) {
            PeerSendClosedNotice(socket, address, port);
            return;
        }
        if (!socket->connectAttempt) return;  // not listening: no answer at all
        // The new connection is not the initiator. The challenge itself then runs on through the
        // code below and is handled as its first reliable message.
        if (!(c = PeerNewConnection(socket, address, port, 0))) {
            PeerSendClosedNotice(socket, address, port);
            return;
        }
    }
    if (c->state == PeerStateClosed) {
        if (type != PeerMsgClosed) PeerSendClosedNotice(socket, address, port);
        return;
    }
    PeerHoldConnection(c);
    if (!transport) {
        PeerHandleUnreliableData(c, data, length);
    } else if (length >= 4 && data[3] == PeerMagic && type == PeerMagic) {
        PeerHandleUnreliableData(c, data + 2, length - 2);  // an application datagram that began FE FE
    } else if (type > PeerLastReliableType) {
        handleControlMessage(c, type, data, length);
    } else {
        // Types up to PeerLastReliableType carry a serial and go through ordering and
        // acknowledgement first.
        PeerReceiveReliable(c, data, length);
    }
    PeerReleaseConnection(c);
}

int PeerSocketCreate(GTI2Socket** socket, const char* localAddress, int outgoingBufferSize, int incomingBufferSize,
                     PeerSocketErrorCallback socketError) {
    if (!socket) return PeerOutOfMemory;
    *socket = nullptr;
    uint32_t address = 0;
    uint16_t port = 0;
    // Parsed before the startup call, so a bad address can return with nothing to undo.
    if (!ParsePeerAddress(localAddress, &address, &port)) return PeerAddressError;
    OnlineSocketsStartup();
    auto* s = static_cast<GTI2Socket*>(OnlineAlloc(sizeof(GTI2Socket)));
    if (!s) {
        OnlineSocketsCleanup();
        return PeerOutOfMemory;
    }
    std::memset(s, 0, sizeof *s);
    // Must be set before freeSocket can run: the zero left by memset is a valid descriptor, which
    // would then be closed.
    s->socket = InvalidOnlineSocket;
    s->socketError = socketError;
    s->outgoingBufferSize = outgoingBufferSize > 0 ? outgoingBufferSize : defaultBufferSize;
    s->incomingBufferSize = incomingBufferSize > 0 ? incomingBufferSize : defaultBufferSize;
    // No free function is given, because the records array owns the connections and would
    // otherwise free them a second time.
    s->connections = BucketTableCreateEx(sizeof(GTI2Connection*), connectionBuckets, connectionChainGrowth,
                                         connectionHash, connectionCompare, nullptr);
    s->records = DynArrayCreate(sizeof(GTI2Connection*), recordGrowth, freeRecord);
    if (!s->connections || !s->records) {
        freeSocket(s);
        return PeerOutOfMemory;
    }
    s->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in bound = socketAddress(address, port);
    if (s->socket < 0 || bind(s->socket, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        OnlineLog(LogPeer, LogNetwork, LogLevelWarning, "PeerSocketCreate: cannot bind %s: %s\r\n",
                  PeerAddressText(address, port, nullptr), std::strerror(errno));
        freeSocket(s);
        return PeerNetworkError;
    }
    // ICMP reports arrive with the address they concern (see drainErrorQueue).
    const int on = 1;
    // Without this option Linux does not report most ICMP errors on an unconnected UDP socket.
    setsockopt(s->socket, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    // receiveDatagrams relies on a read that returns at once when nothing is there.
    SetSockBlocking(s->socket, 0);
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    // Asks for the address really bound: with port 0 the system picks one, and PeerSocketLocalPort
    // has to report that.
    getsockname(s->socket, reinterpret_cast<sockaddr*>(&local), &localLength);
    s->localAddress = local.sin_addr.s_addr;
    s->localPort = ntohs(local.sin_port);
    *socket = s;
    return PeerSuccess;
}

void PeerSocketThink(GTI2Socket* socket) {
    if (!socket || PeerSocketGoing(socket)) return;
    PeerHoldSocket(socket);
    // Received before the timers run, so acknowledgements already waiting take messages off the
    // list before a resend is considered.
    receiveDatagrams(socket);
    if (!PeerSocketGoing(socket)) runConnectionTimers(socket);
    // Comes last, when this tick's walk over the connections is finished.
    if (!PeerSocketGoing(socket)) freeClosedConnections(socket);
    PeerReleaseSocket(socket);
}

void PeerSocketClose(GTI2Socket* socket) {
    if (!socket || PeerSocketGoing(socket)) return;
    // Set before the connections are closed, so a callback that calls PeerSocketClose or
    // PeerSocketThink returns at once. The socket is not broken, so closed notices can still go
    // out.
    socket->freePending = 1;
    PeerHoldSocket(socket);
    closeEveryConnection(socket, PeerRejected);
    // Frees the socket here when nothing else holds it. Called from inside a callback, the free
    // waits for the outer hold to go.
    PeerReleaseSocket(socket);
}

void PeerSocketListen(GTI2Socket* socket, PeerConnectAttemptCallback connectAttempt) {
    // A null callback stops listening: challenges from unknown addresses then get no answer, while
    // existing connections carry on.
    if (socket) socket->connectAttempt = connectAttempt;
}

void PeerSetUnknownDatagramHandler(GTI2Socket* socket, PeerUnknownDatagramHandler handler) {
    // With a null handler, datagrams from unknown addresses go straight to the built-in handling.
    if (socket) socket->unknownDatagram = handler;
}

void PeerSetSocketUserData(GTI2Socket* socket, void* userData) {
    // Only stored; freeSocket does not free what it points to, so that stays with the caller.
    if (socket) socket->userData = userData;
}

void* PeerGetSocketUserData(GTI2Socket* socket) { return socket ? socket->userData : nullptr; }

// In host byte order, and 0 for a null socket.
uint16_t PeerSocketLocalPort(GTI2Socket* socket) { return socket ? socket->localPort : 0; }

}  // namespace mv2::online
