/*
 * Holds the connection to the master and the LAN search: it builds requests, receives bytes,
 * deciphers them and has listparse read them. ListLinkInit comes first, and ListLinkThink must
 * then be called repeatedly; the link's state decides whether it receives, collects LAN replies or
 * just frees removed servers. Callbacks may disconnect or reconnect the link, so connectionSerial
 * is compared afterwards, before buffer or socket are used again. Servers stay listed across a
 * disconnect, and removed ones wait in deferredFree until it is emptied.
 */
#include "online/browser/master_list.h"

#include "online/browser/list_parse.h"
#include "online/browser/string_pool.h"
#include "online/core/challenge_text.h"
#include "online/core/debug_log.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/core/text_copy.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {

namespace {

constexpr int serverListGrowth = 100;
constexpr int masterCount = 20;
constexpr uint32_t connectWaitMs = 10000;
constexpr uint32_t sendWaitMs = 2000;
constexpr uint32_t lanSearchMs = 2000;
constexpr int lanPortSpan = 500;
constexpr size_t lanReplyCapacity = 1499;
constexpr char queryErrorPrefix[] = "Query Error: ";

enum : uint8_t { messageServerRequest = 1, messageForward = 2 };

// Element release of the key list: the names are interned, so they go back to the string pool when
// the array drops its keys.
void releaseKey(void* element) { PoolRelease(static_cast<ListKey*>(element)->name); }

void log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    OnlineLogV(LogBrowse, LogNetwork, level, format, args);
    va_end(args);
}

// A connect that gives up after a while instead of waiting for the system's own
// time-out, so that an unreachable master never holds the caller for minutes.
bool connectWithin(OnlineSocket socket, const sockaddr_in& to, uint32_t waitMs) {
    // The socket stays non-blocking afterwards, which is why sendAll has to wait for room itself.
    SetSockBlocking(socket, 0);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd p{socket, POLLOUT, 0};
    // A result of 0 is the time-out and -1 a failed poll; both count as not connected.
    if (poll(&p, 1, static_cast<int>(waitMs)) != 1) return false;
    // A refused connection also makes the socket ready, so only SO_ERROR tells success from
    // failure.
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Sends all bytes, waiting a bounded time for room.
bool sendAll(OnlineSocket socket, const uint8_t* data, size_t length) {
    // One send may take just part of the data, so the loop goes on with the rest. The time limit
    // holds for a single wait, not for the whole message.
    while (length > 0) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an error code; otherwise
        // SIGPIPE could end the process.
        const ssize_t sent = send(socket, data, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            pollfd p{socket, POLLOUT, 0};
            if (poll(&p, 1, static_cast<int>(sendWaitMs)) != 1) return false;
            continue;
        }
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

void putBigEndian16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The + 1 takes the terminating zero along, which marks the end of the text in the request.
void putText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text) + 1); }

// Leaves either a connected socket in the link or InvalidOnlineSocket. The caller sets the state
// and, on failure, releases the buffer.
int connectToMaster(MasterListLink* link) {
    const OnlineEndpoints endpoints = OnlineCurrentEndpoints();
    const std::string host =
        OnlineExpandHost(endpoints.masterListHost, link->firstGameName, ListLinkMasterNumber(link->firstGameName));
    const uint32_t address = ResolveEndpointAddress(host.c_str());
    if (address == INADDR_NONE) {
        log(LogLevelWarning, "Master list: %s did not resolve\r\n", host.c_str());
        return BrowserDnsError;
    }
    link->socket = socket(AF_INET, SOCK_STREAM, 0);
    if (link->socket < 0) {
        link->socket = InvalidOnlineSocket;
        return BrowserSocketError;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(endpoints.masterListPort);
    if (!connectWithin(link->socket, to, connectWaitMs)) {
        log(LogLevelWarning, "Master list: connecting to %s:%d failed\r\n", host.c_str(), endpoints.masterListPort);
        close(link->socket);
        link->socket = InvalidOnlineSocket;
        return BrowserConnectionError;
    }
    // Short messages go out at once rather than wait for the master's acknowledgement.
    const int noDelay = 1;
    setsockopt(link->socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // Raised here as well as on a disconnect, so that a reader still on the stack sees that its
    // connection was replaced.
    ++link->connectionSerial;
    return BrowserNoError;
}

// The close of the connection, told to the browser: the master's own error text
// when the bytes held are one, then the loss. The link is already disconnected
// when the callbacks run, so that they may connect anew.
void disconnectReport(MasterListLink* link) {
    // The error text comes unciphered and is still raw in the buffer: its first byte 'Q', 0x51,
    // reads as a header length of 0x51 ^ 0xEC = 189, so stageHeader waits for 191 bytes and
    // consumes nothing of a shorter text.
    bool queryError = false;
    if (link->buffer && link->held > sizeof queryErrorPrefix - 1 &&
        std::memcmp(link->buffer, queryErrorPrefix, sizeof queryErrorPrefix - 1) == 0) {
        // The prefix has 13 characters without its terminating zero. What follows is cut to fit
        // errorText and copied now, because the disconnect below frees the buffer.
        const size_t textLength = link->held - (sizeof queryErrorPrefix - 1);
        const size_t copy = std::min(textLength, sizeof link->errorText - 1);
        std::memcpy(link->errorText, link->buffer + sizeof queryErrorPrefix - 1, copy);
        link->errorText[copy] = 0;
        queryError = true;
    }
    ListLinkDisconnect(link);
    if (queryError) listparse::report(link, ListErrorEvent, nullptr);
    listparse::report(link, ListDisconnectedEvent, nullptr);
}

// Takes in what one recv yields, parses it and moves the unread rest to the front. An error from
// the parsers closes the connection, as the place in the stream is then lost.
int receive(MasterListLink* link) {
    if (!CanReceiveOnSocket(link->socket)) return BrowserNoError;
    const size_t room = ListBufferSize - link->held;
    const ssize_t n = room ? recv(link->socket, link->buffer + link->held, room, MSG_DONTWAIT) : -1;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && room) return BrowserNoError;
    // A result of 0 means that the master closed the connection.
    if (n <= 0) {
        disconnectReport(link);
        return BrowserConnectionError;
    }
    // Only the new bytes are deciphered; those held from before have already been through the
    // stream. Before the header is read, ciphering is false and bytes are stored as they come.
    if (link->ciphering) ListCipherApply(&link->cipher, link->buffer + link->held, static_cast<size_t>(n));
    link->held += static_cast<size_t>(n);

    const uint32_t serial = link->connectionSerial;
    size_t consumed = 0;
    int error = BrowserNoError;
    if (link->state == ListAwaitingList) error = listparse::parseList(link, &consumed);
    // The buffer now belongs to another connection or is gone, so consumed no longer fits
    // anything.
    if (link->connectionSerial != serial) return BrowserNoError;
    // The list may have ended within these same bytes. Its part is taken off first, since
    // parseMessages counts from the front of the buffer and sets consumed anew.
    if (!error && link->state == ListConnected) {
        std::memmove(link->buffer, link->buffer + consumed, link->held - consumed);
        link->held -= consumed;
        error = listparse::parseMessages(link, &consumed);
        if (link->connectionSerial != serial) return BrowserNoError;
    }
    if (error == BrowserConnectionError) return error;  // a keep-alive that could not go back
    if (!error) {
        std::memmove(link->buffer, link->buffer + consumed, link->held - consumed);
        link->held -= consumed;
        // A full buffer that nothing could be read from holds an element larger than
        // any the master may send: waiting would never end.
        if (link->held == ListBufferSize) error = BrowserDataError;
    }
    if (error) {
        log(LogLevelWarning, "Master list: refused data from the master (error %d)\r\n", error);
        disconnectReport(link);
    }
    return error;
}

// Takes the replies waiting on the socket. Their content is not looked at: the sender's address
// and port are all that makes a server here, and its keys must be queried separately.
int lanStep(MasterListLink* link) {
    const uint32_t serial = link->connectionSerial;
    while (CanReceiveOnSocket(link->socket)) {
        uint8_t reply[lanReplyCapacity];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        if (recvfrom(link->socket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength) < 0) {
            break;
        }
        // The same server may answer more than once, or be listed from an earlier search; it is
        // added and reported just once.
        bool known = false;
        for (int32_t i = 0; i < DynArrayCount(link->servers) && !known; ++i) {
            const ServerRec* s = *static_cast<ServerRec**>(DynArrayAt(link->servers, i));
            known = s->publicAddress == from.sin_addr.s_addr && s->publicQueryPort == from.sin_port;
        }
        if (known) continue;
        ServerRec* server = ServerRecCreate(from.sin_addr.s_addr, from.sin_port);
        if (!server) return BrowserMemoryError;
        if (!DynArrayPush(link->servers, &server)) {
            ServerRecFree(server);
            return BrowserMemoryError;
        }
        server->masterFlags = MasterLanServer;
        // After a disconnect in the callback the socket is closed, so the loop must not go on.
        if (!listparse::report(link, ListServerAdded, server)) return BrowserNoError;
    }
    // The search ends by time alone, as nobody knows how many servers will answer. It is
    // disconnected before the report, so that the callback may start something new.
    if (link->connectionSerial == serial && OnlineTicks() - link->lanSearchStart > lanSearchMs) {
        ListLinkDisconnect(link);
        listparse::report(link, ListComplete, nullptr);
    }
    return BrowserNoError;
}

void freeDeferred(MasterListLink* link) {
    while (ServerRec* server = link->deferredFree) {
        // The next pointer is taken out before the record that holds it is freed.
        link->deferredFree = server->queueLink;
        ServerRecFree(server);
    }
}

// Sends a message of the connection, connecting first when there is none, and
// once more on a fresh connection when the first send fails.
int sendMessage(MasterListLink* link, const std::vector<uint8_t>& message) {
    if (link->state != ListConnected && link->state != ListAwaitingList) {
        // With ListOptionNoList the reply ends after the own address. The message may follow the
        // request at once, without waiting for that reply, so ListAwaitingList is good enough
        // below.
        ListLinkRequestList(link, "", "", ListOptionNoList);
        if (link->state != ListConnected && link->state != ListAwaitingList) return BrowserConnectionError;
    }
    if (sendAll(link->socket, message.data(), message.size())) return BrowserNoError;
    // With part of an element still unread the connection is not replaced; the caller gets the
    // error instead.
    if (link->held != 0) return BrowserConnectionError;
    ListLinkDisconnect(link);
    if (ListLinkRequestList(link, "", "", ListOptionNoList) != BrowserNoError) return BrowserConnectionError;
    return sendAll(link->socket, message.data(), message.size()) ? BrowserNoError : BrowserConnectionError;
}

}  // namespace

int ListLinkMasterNumber(const char* gameName) { return StringHash(gameName ? gameName : "", masterCount); }

// Overwrites the link without releasing anything, so it must not be called on one still in use.
// After a failure the arrays are already freed again.
bool ListLinkInit(MasterListLink* link, const char* firstGameName, const char* secondGameName, const char* secretKey,
                  uint32_t gameVersion, ListLinkCallback callback, void* user) {
    *link = MasterListLink{};
    link->state = ListDisconnected;
    link->socket = InvalidOnlineSocket;
    link->elementsLeft = -1;
    // Stands until the header of a list reply brings the master's own flags.
    link->masterQueryFlags = ListNeedsChallenge;
    CopyTextBounded(link->firstGameName, firstGameName ? firstGameName : "", sizeof link->firstGameName);
    CopyTextBounded(link->secondGameName, secondGameName ? secondGameName : "", sizeof link->secondGameName);
    CopyTextBounded(link->secretKey, secretKey ? secretKey : "", sizeof link->secretKey);
    link->gameVersion = gameVersion;
    link->callback = callback;
    link->user = user;
    link->servers = DynArrayCreate(sizeof(ServerRec*), serverListGrowth, nullptr);
    link->keyList = DynArrayCreate(sizeof(ListKey), 0, &releaseKey);
    if (!link->servers || !link->keyList) {
        ListLinkFree(link);
        return false;
    }
    return true;
}

// Also cleans up after an Init that failed halfway, hence the test for the server array. The
// disconnect comes first because it still clears the key list.
void ListLinkFree(MasterListLink* link) {
    ListLinkDisconnect(link);
    if (link->servers) ListLinkFreeServers(link);
    freeDeferred(link);
    DynArrayDestroy(link->servers);
    DynArrayDestroy(link->keyList);
    link->servers = nullptr;
    link->keyList = nullptr;
}

// Drops what belongs to the connection: buffer, socket, keys, shared values and parser position.
// The servers and errorText stay, and no callback is run. Calling it on a disconnected link is
// allowed and just raises the serial.
void ListLinkDisconnect(MasterListLink* link) {
    OnlineFree(link->buffer);
    link->buffer = nullptr;
    link->held = 0;
    if (link->socket != InvalidOnlineSocket) close(link->socket);
    link->socket = InvalidOnlineSocket;
    link->state = ListDisconnected;
    if (link->keyList) DynArrayClear(link->keyList);
    for (int i = 0; i < link->sharedValueCount; ++i) PoolRelease(link->sharedValues[i]);
    link->sharedValueCount = 0;
    link->parseStage = 0;
    link->elementsLeft = -1;
    link->ciphering = false;
    ++link->connectionSerial;
}

int ListLinkRequestList(MasterListLink* link, const char* keyText, const char* filter, uint32_t options) {
    keyText = keyText ? keyText : "";
    filter = filter ? filter : "";
    // Checked before anything else, so a refused call leaves a running connection alone.
    if (std::strlen(keyText) > ListKeyTextMax || std::strlen(filter) > ListFilterMax) return BrowserArgumentError;
    // Every list comes on a connection of its own, so that its reply starts a cipher
    // stream of its own.
    if (link->state != ListDisconnected) ListLinkDisconnect(link);
    link->buffer = static_cast<uint8_t*>(OnlineAlloc(ListBufferSize));
    if (!link->buffer) return BrowserMemoryError;
    if (const int error = connectToMaster(link)) {
        ListLinkDisconnect(link);
        return error;
    }
    // Kept because stageOwnAddress looks at ListOptionNoList to decide whether a list follows.
    link->options = options;
    // The challenge goes out in the request and stays in the link, since stageHeader needs the
    // same eight bytes to key the cipher.
    if (!OnlineMakeParityChallenge(link->clientChallenge, ListChallengeLength)) {
        ListLinkDisconnect(link);
        return BrowserSocketError;
    }
    std::vector<uint8_t> request = {0, 0, 0 /* list request */, 1 /* protocol */, 3 /* encoding */};
    // The game version goes lowest byte first, unlike the options and the length: version 1
    // becomes 01 00 00 00, while options of 1 become 00 00 00 01.
    for (int i = 0; i < 4; ++i) request.push_back(static_cast<uint8_t>(link->gameVersion >> (8 * i)));
    putText(request, link->firstGameName);
    putText(request, link->secondGameName);
    request.insert(request.end(), link->clientChallenge, link->clientChallenge + ListChallengeLength);
    putText(request, filter);
    putText(request, keyText);
    for (int shift = 24; shift >= 0; shift -= 8) request.push_back(static_cast<uint8_t>(options >> shift));
    // The length is filled in last, once the size is known, and counts its own two bytes: 300 is
    // written as 01 2C.
    request[0] = static_cast<uint8_t>(request.size() >> 8);
    request[1] = static_cast<uint8_t>(request.size());
    if (!sendAll(link->socket, request.data(), request.size())) {
        ListLinkDisconnect(link);
        return BrowserConnectionError;
    }
    link->state = ListAwaitingList;
    link->parseStage = 0;
    link->elementsLeft = -1;
    return BrowserNoError;
}

int ListLinkRequestServer(MasterListLink* link, const ServerRec* server) {
    std::vector<uint8_t> message;
    // Length 2, type 1, address 4 and port 2 make 9 bytes.
    putBigEndian16(message, 9);
    message.push_back(messageServerRequest);
    // Address and port are stored in network order, so their bytes are copied as they lie in
    // memory.
    const uint8_t* address = reinterpret_cast<const uint8_t*>(&server->publicAddress);
    const uint8_t* port = reinterpret_cast<const uint8_t*>(&server->publicQueryPort);
    message.insert(message.end(), address, address + 4);
    message.insert(message.end(), port, port + 2);
    return sendMessage(link, message);
}

int ListLinkForward(MasterListLink* link, uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
    // Nine bytes of header come before the data, and the whole message may not exceed
    // ListBufferSize.
    if (!data || length > ListBufferSize - 9) return BrowserArgumentError;
    std::vector<uint8_t> message;
    putBigEndian16(message, static_cast<uint16_t>(9 + length));
    message.push_back(messageForward);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&address);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&port);
    message.insert(message.end(), a, a + 4);
    message.insert(message.end(), p, p + 2);
    message.insert(message.end(), data, data + length);
    return sendMessage(link, message);
}

// Needs no receive buffer, as lanStep reads replies into one of its own. A failure leaves the link
// disconnected with no socket.
int ListLinkSearchLan(MasterListLink* link, uint16_t startPort, uint16_t endPort, int queryVersion) {
    if (link->state != ListDisconnected) ListLinkDisconnect(link);
    link->socket = socket(AF_INET, SOCK_DGRAM, 0);
    const int yes = 1;
    // Without SO_BROADCAST the system refuses to send to a broadcast address.
    if (link->socket < 0 || setsockopt(link->socket, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0) {
        if (link->socket >= 0) close(link->socket);
        link->socket = InvalidOnlineSocket;
        return BrowserSocketError;
    }
    SetSockBlocking(link->socket, 0);
    ++link->connectionSerial;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (inet_pton(AF_INET, OnlineCurrentEndpoints().lanBroadcastAddress.c_str(), &to.sin_addr) != 1) {
        to.sin_addr.s_addr = INADDR_BROADCAST;
    }
    static constexpr uint8_t binaryProbe[8] = {0xFE, 0xFD, 0x02, 0, 0, 0, 0, 0};
    static constexpr char textProbe[] = "\\echo\\test";
    const void* probe = queryVersion == 1 ? static_cast<const void*>(binaryProbe) : textProbe;
    const size_t probeLength = queryVersion == 1 ? sizeof binaryProbe : sizeof textProbe - 1;
    // Limits the search to 501 ports: from 27520 to 30000 it stops at 28020. With an end below the
    // start nothing is sent, and the search just runs out its time.
    const int lastPort = std::min<int>(endPort, startPort + lanPortSpan);
    // The counter is an int because a 16-bit one would wrap from 65535 to 0 and never pass a last
    // port of 65535.
    for (int port = startPort; port <= lastPort; ++port) {
        to.sin_port = htons(static_cast<uint16_t>(port));
        sendto(link->socket, probe, probeLength, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    link->state = ListLanSearch;
    link->lanSearchStart = OnlineTicks();
    return BrowserNoError;
}

int ListLinkThink(MasterListLink* link) {
    // Done before any reading, so servers removed during one tick stay valid until the next unless
    // the list is freed sooner.
    freeDeferred(link);
    switch (link->state) {
        case ListLanSearch: return lanStep(link);
        case ListConnected:
        case ListAwaitingList: return receive(link);
        default: return BrowserNoError;
    }
}

// Uses queueLink to chain the records, so none of them may still stand in a query queue. The array
// is emptied before they are freed, and no removal is reported.
void ListLinkFreeServers(MasterListLink* link) {
    for (int32_t i = 0; i < DynArrayCount(link->servers); ++i) {
        ServerRec* server = *static_cast<ServerRec**>(DynArrayAt(link->servers, i));
        server->queueLink = link->deferredFree;
        link->deferredFree = server;
    }
    DynArrayClear(link->servers);
    freeDeferred(link);
}

}  // namespace mv2::online
