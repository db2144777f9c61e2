/*
 * Routes the connections and messages of one peer-transport socket to the registered applications,
 * with its state in the single static layer. UdpLayerStart creates the socket and the two lists;
 * UdpLayerThink then drives the transport, which calls back into the UdpLayerOn functions.
 * Connections are found by address and port, applications by header: ownHeader for opening and
 * accepting, acceptedHeader for received messages and removal. Opening a peer puts its endpoint
 * into the application's pendingPeers, and UdpLayerOnConnected uses that entry to find whom to
 * tell. Application callbacks may change the lists or stop the layer while a loop is running over
 * them.
 */
#include "online/udplayer/udp_layer.h"

#include "online/core/debug_log.h"
#include "online/core/dyn_array.h"
#include "online/core/memory.h"
#include "online/peer/peer_transport.h"

#include <cstdio>
#include <cstring>

namespace mv2::online {

namespace {

constexpr int defaultOutgoingBuffer = 1460;
constexpr int defaultIncomingBuffer = 1500;

// The connection belongs to the transport. The entry goes when the connection fails or closes, so
// a later lookup cannot return a pointer the transport has freed.
struct UdpLayerPeer {
    uint32_t address;
    uint16_t port;
    GTI2Connection* connection;
};

struct PendingPeer {
    uint32_t address;
    uint16_t port;
};

// The element in layer.apps owns pendingPeers. The copies taken in the close and socket error
// loops share that pointer and must not release it.
struct UdpLayerApp {
    unsigned char ownHeader[UdpLayerHeaderSize];
    unsigned char acceptedHeader[UdpLayerHeaderSize];
    DynArray* pendingPeers;  // PendingPeer: connections it started and waits for
    UdpLayerClosedCallback closed;
    UdpLayerReceivedCallback received;
    UdpLayerConnectedCallback connected;
    UdpLayerPingCallback ping;
    UdpLayerSocketErrorCallback socketError;
    void* user;
};

// The lists can be relied on only while started is nonzero, because destroyLists leaves both null.
// Code that runs after a callback therefore tests started again before it touches them.
struct Layer {
    int started;
    GTI2Socket* socket;
    DynArray* peers;  // UdpLayerPeer
    DynArray* apps;   // UdpLayerApp
    uint32_t localAddress;
    uint16_t localPort;
    UdpLayerFallbacks fallbacks;
    void* fallbackUser;
    int connectionsForNoApp;
};

Layer layer;

// Given to DynArrayCreate as the release function for apps, since the nested pending list would
// otherwise leak when an application's element goes.
void UdpLayerAppRelease(void* element) { DynArrayDestroy(static_cast<UdpLayerApp*>(element)->pendingPeers); }

// Looks at the first byte alone, so a header that starts with NUL counts as empty whatever the
// other 15 bytes hold.
bool emptyHeader(const unsigned char* header) { return !header || header[0] == 0; }

// Compares all 16 bytes, not text up to a NUL. Two headers that both read "abc" but differ in byte
// 10 are different, so short names need identical padding wherever they are built.
bool sameHeader(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, UdpLayerHeaderSize) == 0; }

// The pointer leads into the list's own storage. Fetch it again after anything that may add or
// erase an element, application callbacks included.
UdpLayerApp* appAt(int32_t i) { return static_cast<UdpLayerApp*>(DynArrayAt(layer.apps, i)); }
UdpLayerPeer* peerAt(int32_t i) { return static_cast<UdpLayerPeer*>(DynArrayAt(layer.peers, i)); }

// Registration does not refuse duplicates. If two applications share an own header, the one with
// the lower index is found.
UdpLayerApp* appByOwnHeader(const unsigned char* header) {
    for (int32_t i = 0; i < DynArrayCount(layer.apps); ++i) {
        if (sameHeader(appAt(i)->ownHeader, header)) return appAt(i);
    }
    return nullptr;
}

int32_t peerIndex(uint32_t address, uint16_t port) {
    for (int32_t i = 0; i < DynArrayCount(layer.peers); ++i) {
        if (peerAt(i)->address == address && peerAt(i)->port == port) return i;
    }
    return -1;
}

UdpLayerPeer* findPeer(uint32_t address, uint16_t port) {
    const int32_t i = peerIndex(address, port);
    return i < 0 ? nullptr : peerAt(i);
}

void removePeer(uint32_t address, uint16_t port) {
    const int32_t i = peerIndex(address, port);
    if (i >= 0) DynArrayEraseAt(layer.peers, i);
}

// The transport keeps one connection per endpoint, so an entry for the endpoint takes
// the new connection.
bool putPeer(GTI2Connection* connection) {
    const UdpLayerPeer entry{connection->remoteAddress, PeerRemotePort(connection), connection};
    // Overwriting in place keeps endpoints unique in the list, which is why peerIndex can stop at
    // the first match and removePeer needs to erase just one entry.
    if (UdpLayerPeer* old = findPeer(entry.address, entry.port)) {
        *old = entry;
        return true;
    }
    return DynArrayPush(layer.peers, &entry) == 1;
}

int32_t pendingIndex(const UdpLayerApp* app, uint32_t address, uint16_t port) {
    for (int32_t i = 0; i < DynArrayCount(app->pendingPeers); ++i) {
        const auto* p = static_cast<const PendingPeer*>(DynArrayAt(app->pendingPeers, i));
        if (p->address == address && p->port == port) return i;
    }
    return -1;
}

void addPending(UdpLayerApp* app, uint32_t address, uint16_t port) {
    // An endpoint is listed once per application however often it is opened, so the single erase
    // in UdpLayerOnConnected clears it completely.
    if (pendingIndex(app, address, port) >= 0) return;
    const PendingPeer p{address, port};
    DynArrayPush(app->pendingPeers, &p);
}

void destroyLists() {
    DynArrayDestroy(layer.peers);
    DynArrayDestroy(layer.apps);
    layer.peers = nullptr;
    layer.apps = nullptr;
}

void UdpLayerOnConnected(GTI2Connection* connection, int result, const unsigned char*, int);
void UdpLayerOnReceived(GTI2Connection* connection, const unsigned char* message, int length, int reliable);
void UdpLayerOnClosed(GTI2Connection* connection, int reason);
void UdpLayerOnPing(GTI2Connection* connection, int latency);

// Incoming connections (PeerAccept) and outgoing ones (PeerConnect) share this table, so the
// handlers below must cope with both kinds.
const PeerConnectionCallbacks connectionCallbacks{&UdpLayerOnConnected, &UdpLayerOnReceived, &UdpLayerOnClosed,
                                                  &UdpLayerOnPing};

void UdpLayerOnConnectAttempt(GTI2Socket*, GTI2Connection* connection, uint32_t address, uint16_t port, int,
                              const unsigned char* message, int length) {
    // The length test comes first because the header comparison reads 16 bytes: a 15-byte message
    // is rejected unread. The entry is stored before PeerAccept so the endpoint can already be
    // looked up if accepting leads to a callback, and it is taken back when no header matches or
    // accepting fails.
    if (length >= UdpLayerHeaderSize && putPeer(connection)) {
        if (appByOwnHeader(message) && PeerAccept(connection, &connectionCallbacks)) return;
        removePeer(address, port);
    }
    PeerReject(connection, nullptr, 0);
}

// Finds the application by its pending entry, since the result carries no header. The search stops
// at the first application that waits for this endpoint.
void UdpLayerOnConnected(GTI2Connection* connection, int result, const unsigned char*, int) {
    const uint32_t address = connection->remoteAddress;
    const uint16_t port = PeerRemotePort(connection);
    // These four results reach the application with their number unchanged; any other transport
    // result becomes UdpLayerOtherError (13).
    const bool known =
        result == PeerSuccess || result == PeerRejected || result == PeerTimedOut || result == PeerNegotiationError;
    const int reported = known ? result : UdpLayerOtherError;
    // A connection that failed is closed and will be freed: its entry must go, whatever
    // the reason.
    if (result != PeerSuccess) removePeer(address, port);
    for (int32_t i = 0; i < DynArrayCount(layer.apps); ++i) {
        UdpLayerApp* app = appAt(i);
        const int32_t pending = pendingIndex(app, address, port);
        if (pending < 0) continue;
        // Erased before the callback, so an application that opens the same peer again from inside
        // it gets a fresh pending entry that nothing here removes afterwards.
        DynArrayEraseAt(app->pendingPeers, pending);
        if (app->connected) app->connected(address, port, reported, result == PeerRejected, app->user);
        return;
    }
    --layer.connectionsForNoApp;
}

// Strips the header before delivery: a 20-byte message arrives as 4 bytes of payload, and a
// 16-byte one as an empty payload of length 0. The payload points into the transport's message
// rather than a copy. A matching application without a received callback still uses the message
// up.
void UdpLayerOnReceived(GTI2Connection* connection, const unsigned char* message, int length, int reliable) {
    if (length < UdpLayerHeaderSize) return;
    for (int32_t i = 0; i < DynArrayCount(layer.apps); ++i) {
        UdpLayerApp* app = appAt(i);
        if (!sameHeader(app->acceptedHeader, message)) continue;
        if (app->received) {
            app->received(connection->remoteAddress, PeerRemotePort(connection), message + UdpLayerHeaderSize,
                          length - UdpLayerHeaderSize, reliable, app->user);
        }
        return;
    }
}

// A close is told to the applications in general, not just to one that opened the peer, so each
// must check whether the endpoint concerns it.
void UdpLayerOnClosed(GTI2Connection* connection, int reason) {
    const uint32_t address = connection->remoteAddress;
    const uint16_t port = PeerRemotePort(connection);
    int reported = reason;
    // Translates the transport's reasons into UdpLayerCloseReason. A reason that matches neither
    // test goes out with its number unchanged.
    if (reason == PeerProtocolError || reason == 3) reported = UdpLayerProtocolError;
    if (reason == PeerNotEnoughSpace) reported = UdpLayerNoBufferSpace;
    // Done before the callbacks, so that an application reopening the peer from its closed
    // callback does not find the old connection.
    removePeer(address, port);
    // A callback may remove an application or shut the layer down.
    for (int32_t i = 0; layer.started && i < DynArrayCount(layer.apps); ++i) {
        // Copied because the callback may erase this element; its function and user pointer are
        // then still at hand.
        const UdpLayerApp app = *appAt(i);
        if (app.closed) app.closed(address, port, reported, app.user);
    }
}

// The first application that has a ping callback takes the report, whether or not it uses that
// peer.
void UdpLayerOnPing(GTI2Connection* connection, int latency) {
    for (int32_t i = 0; i < DynArrayCount(layer.apps); ++i) {
        UdpLayerApp* app = appAt(i);
        if (!app->ping) continue;
        app->ping(connection->remoteAddress, PeerRemotePort(connection), latency, app->user);
        return;
    }
}

// The transport frees a socket that failed once it has reported it, so the layer ends
// with it: its applications hear of it and may start it again.
void UdpLayerOnSocketError(GTI2Socket*) {
    for (int32_t i = 0; layer.started && i < DynArrayCount(layer.apps); ++i) {
        const UdpLayerApp app = *appAt(i);
        if (app.socketError) app.socketError(UdpLayerNotStarted, app.user);
    }
    OnlineLog(LogPresence, LogNetwork, LogLevelWarning, "UDP layer: the socket failed; the layer stops\r\n");
    // A callback may have called UdpLayerShutdown already, in which case the lists are gone and
    // there is nothing left to tear down.
    if (!layer.started) return;
    destroyLists();
    layer.socket = nullptr;
    layer.started = 0;
}

// Returns 0, meaning the datagram was not taken, when there is no fallback; otherwise the
// fallback's own answer goes back to the transport.
int UdpLayerOnUnknownDatagram(GTI2Socket*, uint32_t address, uint16_t port, const unsigned char* data, int length) {
    if (!layer.fallbacks.unknownDatagram) return 0;
    return layer.fallbacks.unknownDatagram(address, port, data, length, layer.fallbackUser);
}

}  // namespace

int UdpLayerStart(uint16_t port, int outgoingBufferSize, int incomingBufferSize, const UdpLayerFallbacks* fallbacks,
                  void* user) {
    if (layer.started) return UdpLayerSuccess;
    char local[PeerAddressTextSize];
    // The text has no host part, which binds every local address: port 6500 gives ":6500".
    std::snprintf(local, sizeof local, ":%u", static_cast<unsigned>(port));
    GTI2Socket* socket = nullptr;
    const int created =
        PeerSocketCreate(&socket, local, outgoingBufferSize ? outgoingBufferSize : defaultOutgoingBuffer,
                         incomingBufferSize ? incomingBufferSize : defaultIncomingBuffer, &UdpLayerOnSocketError);
    if (created == PeerOutOfMemory) return UdpLayerOutOfMemory;
    if (created != PeerSuccess) return UdpLayerNotStarted;
    layer.peers = DynArrayCreate(sizeof(UdpLayerPeer), 1, nullptr);
    layer.apps = DynArrayCreate(sizeof(UdpLayerApp), 1, &UdpLayerAppRelease);
    // The socket exists by now, so running short of memory must undo both the lists and the
    // socket. Neither layer.socket nor started has been set yet, and the layer still counts as
    // stopped.
    if (!layer.peers || !layer.apps) {
        destroyLists();
        PeerSocketClose(socket);
        return UdpLayerOutOfMemory;
    }
    PeerSetUnknownDatagramHandler(socket, &UdpLayerOnUnknownDatagram);
    PeerSocketListen(socket, &UdpLayerOnConnectAttempt);
    layer.socket = socket;
    layer.localAddress = socket->localAddress;
    layer.localPort = PeerSocketLocalPort(socket);
    // The struct is copied, so the caller's may go after this call. What user points to is not
    // copied and must last as long as the layer runs.
    layer.fallbacks = fallbacks ? *fallbacks : UdpLayerFallbacks{};
    layer.fallbackUser = user;
    layer.connectionsForNoApp = 0;
    layer.started = 1;
    return UdpLayerSuccess;
}

int UdpLayerIsStarted() { return layer.started; }

uint16_t UdpLayerLocalPort() { return layer.started ? layer.localPort : 0; }

int UdpLayerRegisterApp(const unsigned char ownHeader[UdpLayerHeaderSize],
                        const unsigned char acceptedHeader[UdpLayerHeaderSize], UdpLayerSocketErrorCallback socketError,
                        UdpLayerConnectedCallback connected, UdpLayerClosedCallback closed, UdpLayerPingCallback ping,
                        UdpLayerReceivedCallback received, void* user) {
    if (!layer.started) return UdpLayerNotStarted;
    if (emptyHeader(ownHeader) || emptyHeader(acceptedHeader)) return UdpLayerBadParameter;
    UdpLayerApp app{};
    std::memcpy(app.ownHeader, ownHeader, UdpLayerHeaderSize);
    std::memcpy(app.acceptedHeader, acceptedHeader, UdpLayerHeaderSize);
    app.pendingPeers = DynArrayCreate(sizeof(PendingPeer), 1, nullptr);
    app.closed = closed;
    app.received = received;
    app.connected = connected;
    app.ping = ping;
    app.socketError = socketError;
    app.user = user;
    // Once the push succeeds the list owns pendingPeers. Until then it belongs to this function,
    // which has to release it on failure.
    if (!app.pendingPeers || !DynArrayPush(layer.apps, &app)) {
        DynArrayDestroy(app.pendingPeers);
        return UdpLayerOutOfMemory;
    }
    return UdpLayerSuccess;
}

// Expects the accepted header, whereas UdpLayerOpenPeer expects the own header. Connections the
// application opened stay open and keep their entries in layer.peers.
int UdpLayerRemoveApp(const unsigned char header[UdpLayerHeaderSize]) {
    if (!layer.started) return UdpLayerNotStarted;
    if (emptyHeader(header)) return UdpLayerBadParameter;
    for (int32_t i = 0; i < DynArrayCount(layer.apps); ++i) {
        if (sameHeader(appAt(i)->acceptedHeader, header)) {
            DynArrayEraseAt(layer.apps, i);
            break;
        }
    }
    return UdpLayerSuccess;
}

int UdpLayerHasNoApps() { return !layer.started || DynArrayCount(layer.apps) == 0 ? 1 : 0; }

int UdpLayerHasNoFallbacks() { return !layer.started || !layer.fallbacks.unknownDatagram ? 1 : 0; }

int UdpLayerOpenPeer(uint32_t address, uint16_t port, const unsigned char header[UdpLayerHeaderSize],
                     uint32_t timeoutMs) {
    if (!layer.started) return UdpLayerNotStarted;
    if (address == 0 || port == 0 || emptyHeader(header)) return UdpLayerBadParameter;
    if (UdpLayerPeer* peer = findPeer(address, port)) {
        const int state = PeerConnectionState(peer->connection);
        if (state == PeerConnected) return UdpLayerAlreadyConnected;
        if (state == PeerConnecting) {
            // A second application joining an attempt under way gets its own pending entry; no
            // second connection is made.
            if (UdpLayerApp* app = appByOwnHeader(header)) addPending(app, address, port);
        }
        return UdpLayerSuccess;
    }
    char text[PeerAddressTextSize];
    GTI2Connection* connection = nullptr;
    // The header travels as the connect message, and it is what UdpLayerOnConnectAttempt checks on
    // a remote side running this layer.
    const int started = PeerConnect(layer.socket, &connection, PeerAddressText(address, port, text), header,
                                    UdpLayerHeaderSize, timeoutMs, &connectionCallbacks, 0);
    if (started != PeerSuccess) return started;
    // Without an entry, sending and state queries could not reach the connection, so it is closed
    // rather than left running unseen.
    if (!putPeer(connection)) {
        PeerCloseNow(connection);
        return UdpLayerOutOfMemory;
    }
    if (UdpLayerApp* app = appByOwnHeader(header)) {
        addPending(app, address, port);
    } else {
        ++layer.connectionsForNoApp;
    }
    return UdpLayerSuccess;
}

int UdpLayerSend(uint32_t address, uint16_t port, const unsigned char header[UdpLayerHeaderSize],
                 const unsigned char* data, int length, int reliable) {
    if (!layer.started) return UdpLayerNotStarted;
    if (!header || length < 0 || (length > 0 && !data)) return UdpLayerBadParameter;
    UdpLayerPeer* peer = findPeer(address, port);
    if (!peer) return UdpLayerNoPeer;
    // The transport's own header counts too: a message that passed without it would not
    // fit, and the transport would end the connection for lack of space.
    if (reliable && length + UdpLayerHeaderSize + PeerReliableOverhead > PeerOutgoingBufferSize(peer->connection)) {
        return UdpLayerTooLarge;
    }
    // PeerSend takes one contiguous block, so header and data are joined in a temporary buffer,
    // which is freed whether or not the send succeeds.
    auto* message = static_cast<unsigned char*>(OnlineAlloc(static_cast<size_t>(length) + UdpLayerHeaderSize));
    if (!message) return UdpLayerOutOfMemory;
    std::memcpy(message, header, UdpLayerHeaderSize);
    if (length > 0) std::memcpy(message + UdpLayerHeaderSize, data, static_cast<size_t>(length));
    const int sent = PeerSend(peer->connection, message, length + UdpLayerHeaderSize, reliable);
    OnlineFree(message);
    return sent == PeerSuccess ? UdpLayerSuccess : UdpLayerSendRefused;
}

// An unknown peer is not an error: the result is 0 and the state PeerClosed. The state is written
// even when the layer is not started, and a null state pointer is allowed.
int UdpLayerPeerState(uint32_t address, uint16_t port, int* state) {
    int value = PeerClosed;
    int result = UdpLayerSuccess;
    if (!layer.started) {
        result = UdpLayerStateNotStarted;
    } else if (UdpLayerPeer* peer = findPeer(address, port)) {
        value = PeerConnectionState(peer->connection);
    }
    if (state) *state = value;
    return result;
}

int UdpLayerPeerFreeSpace(uint32_t address, uint16_t port) {
    if (!layer.started) return 0;
    UdpLayerPeer* peer = findPeer(address, port);
    return peer ? PeerOutgoingBufferFree(peer->connection) : 0;
}

int UdpLayerThink() {
    if (!layer.started) return UdpLayerNotStarted;
    PeerSocketThink(layer.socket);
    return UdpLayerSuccess;
}

int UdpLayerShutdown() {
    if (!layer.started) return UdpLayerNotStarted;
    GTI2Socket* socket = layer.socket;
    // The lists must outlive this call, because UdpLayerOnClosed searches both of them while the
    // connections close.
    PeerSocketClose(socket);  // the applications hear of every connection closing
    // A closed callback may have shut the layer down itself, and then the lists are already
    // destroyed.
    if (!layer.started) return UdpLayerSuccess;
    destroyLists();
    layer.socket = nullptr;
    layer.started = 0;
    return UdpLayerSuccess;
}

}  // namespace mv2::online
