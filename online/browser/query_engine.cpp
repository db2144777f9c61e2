/*
 * Sends game servers binary or text queries over UDP, or ICMP echoes over a raw socket, and turns
 * their replies into stored keys and a ping. QueueServerQuery sends at once while there is room in
 * flight and otherwise parks the server in the waiting list. QueryEngineThink has to run
 * regularly, since replies, timeouts and the waiting list are handled only there. Both lists run
 * through the one queue link of a record, so a server can be in only one of them. While a query is
 * in flight queryTime holds its send tick; afterwards it holds the round trip, or the time limit
 * if no reply came.
 */
#include "online/browser/query_engine.h"

#include "online/availability/availability.h"
#include "online/browser/query_replies.h"
#include "online/core/online_clock.h"

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {

namespace {

// One less than the 2048-byte receive buffers, which leaves room for the NUL that receiveUdp puts
// behind the data.
constexpr size_t replyCapacity = 2047;
constexpr uint8_t v1Magic[2] = {0xFE, 0xFD};
constexpr uint8_t v1Query = 0x00;
constexpr uint8_t v1Challenge = 0x09;
constexpr size_t v1HeaderLength = 5;  // type and request id in a reply
constexpr uint8_t icmpEchoRequest = 8;
constexpr uint8_t icmpEchoReply = 0;
// 8 bytes of ICMP header, then the server's address (4) and query port (2).
constexpr size_t icmpEchoLength = 14;
constexpr char splitMarker[] = "splitnum";

// --- the two lists -------------------------------------------------------------

void append(ServerQueue& q, ServerRec* server) {
    // The link may be left over from elsewhere; the tail has to end in null or walks of the list
    // would run on.
    server->queueLink = nullptr;
    if (q.tail) {
        q.tail->queueLink = server;
    } else {
        q.head = server;
    }
    q.tail = server;
    ++q.count;
}

void prepend(ServerQueue& q, ServerRec* server) {
    server->queueLink = q.head;
    q.head = server;
    if (!q.tail) q.tail = server;
    ++q.count;
}

// Returns null on an empty queue. Taking the last server also resets the tail, because append
// decides by the tail whether the queue is empty.
ServerRec* popFront(ServerQueue& q) {
    ServerRec* server = q.head;
    if (!server) return nullptr;
    q.head = server->queueLink;
    if (!q.head) q.tail = nullptr;
    server->queueLink = nullptr;
    --q.count;
    return server;
}

// Walks from the head, as the list has no back links. The result tells whether the server was in
// this queue, which QueryEngineRemove uses to choose the list to try next.
bool unlink(ServerQueue& q, ServerRec* server) {
    ServerRec* previous = nullptr;
    for (ServerRec* s = q.head; s; previous = s, s = s->queueLink) {
        if (s != server) continue;
        (previous ? previous->queueLink : q.head) = s->queueLink;
        if (q.tail == s) q.tail = previous;
        s->queueLink = nullptr;
        --q.count;
        return true;
    }
    return false;
}

// Only takes the records out of the list; it doesn't free them.
void clearQueue(ServerQueue& q) {
    while (popFront(q)) {}
}

// --- sending ---------------------------------------------------------------------

void writeLittleEndian32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Both behind the same router: the server is reached at its private address.
bool reachedPrivately(const ServerQueryEngine* engine, const ServerRec* server) {
    return server->publicAddress == engine->publicAddress && (server->masterFlags & MasterPrivateAddress);
}

// Addresses and ports are copied without conversion, so the record has to hold them in network
// order.
sockaddr_in udpDestination(const ServerQueryEngine* engine, const ServerRec* server) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (reachedPrivately(engine, server)) {
        to.sin_addr.s_addr = server->privateAddress;
        to.sin_port = server->privatePort;
    } else {
        to.sin_addr.s_addr = server->publicAddress;
        to.sin_port = server->publicQueryPort;
    }
    return to;
}

// Used both for sending an echo and for matching its reply, so the two agree on the address.
uint32_t icmpTarget(const ServerRec* server) {
    return (server->masterFlags & MasterIcmpAddress) ? server->icmpAddress : server->publicAddress;
}

// One's complement sum of big-endian 16-bit words, with an odd last byte as a high byte. Carries
// are folded back in: 08 00 FF FF adds up to 0x107FF, folds to 0x0800 and gives 0xF7FF.
uint16_t internetChecksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>((data[i] << 8) | data[i + 1]);
    if (length & 1) sum += static_cast<uint32_t>(data[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// The send tick fills the identifier and sequence fields, and the public address and port follow
// as payload. A reply returns them unchanged, so echoAnswers can tell which server and which
// sending it belongs to.
size_t buildIcmpEcho(const ServerRec* server, uint8_t* packet) {
    std::memset(packet, 0, icmpEchoLength);
    packet[0] = icmpEchoRequest;
    writeLittleEndian32(packet + 4, server->queryTime);
    std::memcpy(packet + 8, &server->publicAddress, 4);
    std::memcpy(packet + 12, &server->publicQueryPort, 2);
    // The checksum is taken while its own field is still zero from the memset, then stored high
    // byte first.
    const uint16_t sum = internetChecksum(packet, icmpEchoLength);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
    return icmpEchoLength;
}

// A challenge request is just the 7 bytes of magic, type and request id. A short query for 3 keys
// with a challenge is 7 + 4 + 1 + 3 + 2 = 17 bytes; a full one with a challenge is 15.
size_t buildV1Query(const ServerQueryEngine* engine, const ServerRec* server, uint8_t* packet) {
    size_t n = 0;
    packet[n++] = v1Magic[0];
    packet[n++] = v1Magic[1];
    packet[n++] = (server->stateFlags & ServerNeedsChallenge) ? v1Challenge : v1Query;
    writeLittleEndian32(packet + n, server->queryTime);
    n += 4;
    if (server->stateFlags & ServerNeedsChallenge) return n;
    // Zero means that no challenge is held, so the field is left out altogether.
    if (server->queryChallenge != 0) {
        const uint32_t challenge = htonl(server->queryChallenge);
        std::memcpy(packet + n, &challenge, 4);
        n += 4;
    }
    if (server->stateFlags & ServerShortQuery) {
        packet[n++] = static_cast<uint8_t>(engine->requestedKeyCount);
        std::memcpy(packet + n, engine->requestedKeys, static_cast<size_t>(engine->requestedKeyCount));
        n += static_cast<size_t>(engine->requestedKeyCount);
        packet[n++] = 0;  // no player keys
        packet[n++] = 0;  // no team keys
    } else {
        const uint8_t all[4] = {0xFF, 0xFF, 0xFF, 0x01};  // every key; split replies allowed
        std::memcpy(packet + n, all, sizeof all);
        n += sizeof all;
    }
    return n;
}

// The text is sent without its NUL.
size_t buildV0Query(const ServerRec* server, uint8_t* packet) {
    const char* text = (server->stateFlags & ServerShortQuery) ? "\\basic\\\\info\\" : "\\status\\";
    const size_t n = std::strlen(text);
    std::memcpy(packet, text, n);
    return n;
}

// The server must not be in either list when this is called, because it is appended to the
// in-flight list here. The new send tick at the tail keeps that list ordered oldest first, which
// timeOut relies on.
void sendQuery(ServerQueryEngine* engine, ServerRec* server) {
    server->queryTime = OnlineTicks();
    uint8_t packet[64 + QueryMaxKeys];
    if (server->stateFlags & ServerIcmpQuery) {
        const size_t n = buildIcmpEcho(server, packet);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = icmpTarget(server);
        if (engine->icmpSocket != InvalidOnlineSocket) {
            sendto(engine->icmpSocket, packet, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    } else {
        const size_t n =
            engine->queryVersion == 1 ? buildV1Query(engine, server, packet) : buildV0Query(server, packet);
        const sockaddr_in to = udpDestination(engine, server);
        sendto(engine->udpSocket, packet, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // Done whether or not the datagram went out, so a failed send ends as a timeout and the caller
    // still gets an event.
    append(engine->inFlight, server);
}

// --- receiving -------------------------------------------------------------------

void report(ServerQueryEngine* engine, int event, ServerRec* server) {
    if (engine->callback) engine->callback(engine, event, server, engine->user);
}

// Ends a query successfully. The flags, the ping and the list are all settled before the callback
// runs, so the callback can queue the same server again.
void answered(ServerQueryEngine* engine, ServerRec* server, uint8_t keyBits) {
    server->stateFlags =
        static_cast<uint8_t>((server->stateFlags | keyBits | ServerHasPing) & ~(ServerShortQuery | ServerFullQuery));
    // The send tick becomes the ping: sent at 1000 and answered at 1080 leaves 80.
    server->queryTime = OnlineTicks() - server->queryTime;
    unlink(engine->inFlight, server);
    report(engine, QueryEngineAnswered, server);
}

// Finds the in-flight server by the sender's address and port. Servers waiting for an echo are
// skipped, since their answer comes through the other socket.
ServerRec* matchUdp(const ServerQueryEngine* engine, const sockaddr_in& from) {
    for (ServerRec* s = engine->inFlight.head; s; s = s->queueLink) {
        if (s->stateFlags & ServerIcmpQuery) continue;
        if (s->publicAddress == from.sin_addr.s_addr && s->publicQueryPort == from.sin_port) return s;
        if (reachedPrivately(engine, s) && s->privateAddress == from.sin_addr.s_addr &&
            s->privatePort == from.sin_port) {
            return s;
        }
    }
    return nullptr;
}

// Handles a challenge, a short reply, a whole full reply or one packet of a split reply, chosen by
// the server's flags and the start of the body rather than by the reply type.
void handleV1Reply(ServerQueryEngine* engine, ServerRec* server, const uint8_t* reply, size_t length) {
    if (length < 1 || (reply[0] != v1Query && reply[0] != v1Challenge)) return;
    const uint8_t* body = reply + v1HeaderLength;
    size_t bodyLength = length > v1HeaderLength ? length - v1HeaderLength : 0;
    if (server->stateFlags & ServerNeedsChallenge) {
        server->stateFlags &= static_cast<uint8_t>(~ServerNeedsChallenge);
        // At least one byte of challenge text is needed. The text is a decimal number, and strtoul
        // stops at the NUL that receiveUdp added.
        if (length >= v1HeaderLength + 1) {
            server->queryChallenge =
                static_cast<uint32_t>(std::strtoul(reinterpret_cast<const char*>(body), nullptr, 10));
            // Unlinked first because sendQuery appends the server again. It also takes a new send
            // tick, so the ping covers only the second round trip.
            unlink(engine->inFlight, server);
            sendQuery(engine, server);
            report(engine, QueryEngineChallengeResent, server);
            return;
        }
        bodyLength = 0;
    }
    if (server->stateFlags & ServerShortQuery) {
        query::storeShortReply(server, body, bodyLength, engine->requestedKeys, engine->requestedKeyCount);
        return answered(engine, server, ServerHasListKeys);
    }
    // 9 bytes: the eight letters and the NUL that ends them.
    const size_t markerLength = sizeof splitMarker;  // with its NUL
    if (bodyLength < markerLength || std::memcmp(body, splitMarker, markerLength) != 0) {
        query::storeWholeReply(server, body, bodyLength);
    } else {
        query::storeSplitPacket(server, body + markerLength, bodyLength - markerLength);
        // Until all packets are in, the server stays in flight with its old send tick, so the
        // whole set has to arrive within one timeout.
        if (server->splitMask != query::SplitComplete) return;
    }
    answered(engine, server, ServerHasListKeys | ServerHasAllKeys);
}

void handleV0Reply(ServerQueryEngine* engine, ServerRec* server, const uint8_t* reply, size_t length) {
    const bool isShort = (server->stateFlags & ServerShortQuery) != 0;
    // On false the server stays in flight and waits for another datagram or the timeout.
    if (!query::storeTextReply(server, reinterpret_cast<const char*>(reply), length)) return;
    answered(engine, server, isShort ? ServerHasListKeys : ServerHasAllKeys);
}

void receiveUdp(ServerQueryEngine* engine) {
    // The count is checked again on every pass, because handling a reply can empty the list.
    while (engine->inFlight.count > 0 && CanReceiveOnSocket(engine->udpSocket)) {
        uint8_t reply[replyCapacity + 1];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(engine->udpSocket, reply, replyCapacity, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) return;
        reply[n] = 0;
        ServerRec* server = matchUdp(engine, from);
        // Datagrams from a sender with no query in flight, such as an answer after the timeout,
        // are dropped.
        if (!server) continue;
        if (engine->queryVersion == 1) {
            handleV1Reply(engine, server, reply, static_cast<size_t>(n));
        } else {
            handleV0Reply(engine, server, reply, static_cast<size_t>(n));
        }
    }
}

// True when an echo reply (after its IP header) answers this server's echo.
bool echoAnswers(const ServerRec* server, const uint8_t* icmp, size_t length) {
    if (length < icmpEchoLength || icmp[0] != icmpEchoReply) return false;
    uint8_t expected[4];
    writeLittleEndian32(expected, server->queryTime);
    return std::memcmp(icmp + 4, expected, 4) == 0 && std::memcmp(icmp + 8, &server->publicAddress, 4) == 0 &&
           std::memcmp(icmp + 12, &server->publicQueryPort, 2) == 0;
}

// An IPv4 raw socket delivers the IP header too, so it has to be skipped before the ICMP part can
// be read.
void receiveIcmp(ServerQueryEngine* engine) {
    while (engine->inFlight.count > 0 && engine->icmpSocket != InvalidOnlineSocket &&
           CanReceiveOnSocket(engine->icmpSocket)) {
        uint8_t packet[replyCapacity + 1];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(engine->icmpSocket, packet, replyCapacity, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 1) return;
        // The low four bits give the header length in 32-bit words: 0x45 means 5 * 4 = 20 bytes.
        const size_t ipHeader = static_cast<size_t>(packet[0] & 0x0F) * 4;
        if (ipHeader > static_cast<size_t>(n)) continue;
        const uint8_t* icmp = packet + ipHeader;
        const size_t icmpLength = static_cast<size_t>(n) - ipHeader;
        for (ServerRec* s = engine->inFlight.head; s; s = s->queueLink) {
            if (!(s->stateFlags & ServerIcmpQuery) || icmpTarget(s) != from.sin_addr.s_addr) continue;
            if (!echoAnswers(s, icmp, icmpLength)) continue;
            s->queryTime = OnlineTicks() - s->queryTime;
            s->stateFlags = static_cast<uint8_t>((s->stateFlags & ~ServerIcmpQuery) | ServerHasPing);
            unlink(engine->inFlight, s);
            report(engine, QueryEngineAnswered, s);
            // The walk can't go on: unlink cleared this server's link, and the callback may have
            // changed the list.
            break;
        }
    }
}

// Looking at the head is enough because the list is in send order. The head is read afresh on each
// pass, so callbacks may change the list. A query times out after more than 2500 ms, not at
// exactly 2500.
void timeOut(ServerQueryEngine* engine) {
    while (engine->inFlight.head && OnlineTicks() - engine->inFlight.head->queryTime > QueryTimeoutMs) {
        ServerRec* server = popFront(engine->inFlight);
        server->stateFlags = static_cast<uint8_t>((server->stateFlags | ServerTimedOut) & ~ServerQueryInProgress);
        server->queryTime = QueryTimeoutMs;
        report(engine, QueryEngineTimedOut, server);
    }
}

}  // namespace

bool QueryEngineInit(ServerQueryEngine* engine, int maxInFlight, int queryVersion, int lanOnly,
                     QueryEngineCallback callback, void* user) {
    *engine = ServerQueryEngine{};
    // Set before any early return, so that QueryEngineClose after a failed start doesn't close
    // descriptor 0.
    engine->udpSocket = InvalidOnlineSocket;
    engine->icmpSocket = InvalidOnlineSocket;
    if (!lanOnly && AvailabilityCheckResult() != AvailabilityAvailable) return false;
    OnlineSocketsStartup();
    engine->queryVersion = queryVersion;
    // At least one, or QueryEngineThink would never send a waiting server.
    engine->maxInFlight = maxInFlight > 0 ? maxInFlight : 1;
    engine->callback = callback;
    engine->user = user;
    engine->udpSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (engine->udpSocket < 0) {
        engine->udpSocket = InvalidOnlineSocket;
        return false;
    }
    SetSockBlocking(engine->udpSocket, 0);
    engine->icmpSocket = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (engine->icmpSocket < 0) {
        // Failing to open the raw socket isn't an error of the engine; UDP queries work without
        // it.
        engine->icmpSocket = InvalidOnlineSocket;
    } else {
        SetSockBlocking(engine->icmpSocket, 0);
    }
    return true;
}

void QueryEngineSetPublicAddress(ServerQueryEngine* engine, uint32_t address) { engine->publicAddress = address; }

void QueueServerQuery(ServerQueryEngine* engine, ServerRec* server, int front, int kind, int challenge) {
    // A server sits in one list at a time; a new query replaces the one it had.
    if (server->stateFlags & ServerQueryInProgress) QueryEngineRemove(engine, server);
    // What is already known about the server is kept; the other state bits, such as an earlier
    // timeout, are dropped.
    server->stateFlags &= ServerHasListKeys | ServerHasAllKeys | ServerHasPing;
    server->splitMask = 0;
    server->queryChallenge = 0;
    // Indexed by QueryKind, so the order must follow that enum.
    static constexpr uint8_t kindBits[] = {ServerShortQuery, ServerFullQuery, ServerIcmpQuery};
    if (kind < QueryShort || kind > QueryIcmp) return;
    server->stateFlags |= kindBits[kind];
    if (challenge && kind != QueryIcmp) server->stateFlags |= ServerNeedsChallenge;
    // The front flag matters only when the in-flight list is full; otherwise the query goes out at
    // once, whatever is waiting.
    if (engine->inFlight.count < engine->maxInFlight) {
        sendQuery(engine, server);
    } else if (front) {
        prepend(engine->waiting, server);
    } else {
        append(engine->waiting, server);
    }
}

// Replies are read before timeouts are checked, so an answer already in the socket counts even if
// this tick comes late. Sending comes last and fills the places just freed.
void QueryEngineThink(ServerQueryEngine* engine) {
    // Keeps the idle event from being repeated on every tick once all work is done.
    if (engine->inFlight.count == 0 && engine->waiting.count == 0) return;
    receiveUdp(engine);
    receiveIcmp(engine);
    timeOut(engine);
    while (engine->inFlight.count < engine->maxInFlight && engine->waiting.count > 0) {
        sendQuery(engine, popFront(engine->waiting));
    }
    if (engine->inFlight.count == 0) report(engine, QueryEngineIdle, nullptr);
}

// The lists hold plain pointers, so a record has to be removed here before its memory is freed.
// The state flags are left as they were.
void QueryEngineRemove(ServerQueryEngine* engine, ServerRec* server) {
    if (!unlink(engine->inFlight, server)) unlink(engine->waiting, server);
}

void QueryEngineClear(ServerQueryEngine* engine) {
    clearQueue(engine->inFlight);
    clearQueue(engine->waiting);
}

void QueryEngineClose(ServerQueryEngine* engine) {
    QueryEngineClear(engine);
    if (engine->udpSocket != InvalidOnlineSocket) close(engine->udpSocket);
    if (engine->icmpSocket != InvalidOnlineSocket) close(engine->icmpSocket);
    // With the handles reset, a second call finds nothing to close.
    engine->udpSocket = InvalidOnlineSocket;
    engine->icmpSocket = InvalidOnlineSocket;
}

}  // namespace mv2::online
