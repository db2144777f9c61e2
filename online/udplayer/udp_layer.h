#pragma once

#include <cstdint>

namespace mv2::online {

// Lets several applications of the online client share one peer-transport socket and
// its connections. Each application is known by a 16-byte header: its messages carry
// it in front, an incoming connection is accepted only when its first message carries
// a registered header, and a received message goes to the application whose header
// it carries. One layer per process, used from one thread; every callback runs inside
// UdpLayerThink (or inside the call that caused it).
//
// Addresses are IPv4 in network byte order, ports in host byte order.

constexpr int UdpLayerHeaderSize = 16;

// Results: 0 success and these.
enum UdpLayerResult {
    UdpLayerSuccess = 0,
    UdpLayerOutOfMemory = 1,
    UdpLayerRejected = 2,
    UdpLayerNotStarted = 3,
    UdpLayerNoPeer = 4,
    UdpLayerAlreadyConnected = 5,
    UdpLayerTimedOut = 6,
    UdpLayerNegotiationError = 7,
    UdpLayerSendRefused = 8,
    UdpLayerBadParameter = 10,
    UdpLayerStateNotStarted = 11,  // UdpLayerPeerState on a layer that is not started
    UdpLayerTooLarge = 12,
    UdpLayerOtherError = 13,
};

// Reasons given to the closed callback.
enum UdpLayerCloseReason {
    UdpLayerClosedLocally = 0,
    UdpLayerClosedRemotely = 1,
    UdpLayerProtocolError = 2,
    UdpLayerNoBufferSpace = 3,
};

using UdpLayerSocketErrorCallback = void (*)(int code, void* user);
using UdpLayerConnectedCallback = void (*)(uint32_t address, uint16_t port, int result, int rejected, void* user);
using UdpLayerClosedCallback = void (*)(uint32_t address, uint16_t port, int reason, void* user);
using UdpLayerPingCallback = void (*)(uint32_t address, uint16_t port, int latencyMs, void* user);
using UdpLayerReceivedCallback = void (*)(uint32_t address, uint16_t port, const unsigned char* payload, int length,
                                          int reliable, void* user);
// Nonzero when it took the datagram.
using UdpLayerDatagramCallback = int (*)(uint32_t address, uint16_t port, const unsigned char* data, int length,
                                         void* user);

// The layer-wide fallbacks: datagrams of other protocols on the layer's port go to
// them when set. The program sets none.
struct UdpLayerFallbacks {
    UdpLayerDatagramCallback unknownDatagram;
};

// Binds the socket on every local address at the port. Buffer sizes of 0 mean 1460
// (outgoing) and 1500 (incoming) bytes. 3 when the socket cannot be made (the port is
// taken), 1 when memory is short; a started layer is left as it is (0).
int UdpLayerStart(uint16_t port, int outgoingBufferSize, int incomingBufferSize, const UdpLayerFallbacks* fallbacks,
                  void* user);
int UdpLayerIsStarted();
uint16_t UdpLayerLocalPort();

// Registers an application. 10 when a header is empty (first byte NUL), 1 when
// memory is short.
int UdpLayerRegisterApp(const unsigned char ownHeader[UdpLayerHeaderSize],
                        const unsigned char acceptedHeader[UdpLayerHeaderSize], UdpLayerSocketErrorCallback socketError,
                        UdpLayerConnectedCallback connected, UdpLayerClosedCallback closed, UdpLayerPingCallback ping,
                        UdpLayerReceivedCallback received, void* user);
// Removes the application whose accepted header this is (0 also when none is). 10 for
// an empty header.
int UdpLayerRemoveApp(const unsigned char header[UdpLayerHeaderSize]);
// 1 when the layer is not started or has no application / no fallback.
int UdpLayerHasNoApps();
int UdpLayerHasNoFallbacks();

// Starts a connection to the peer for the application of this header, or joins one
// under way. 10 for address or port 0, 5 when already connected, the transport's
// result when it refuses to start, else 0.
int UdpLayerOpenPeer(uint32_t address, uint16_t port, const unsigned char header[UdpLayerHeaderSize],
                     uint32_t timeoutMs);
// Sends the header and the data. 4 without a peer entry, 12 when a reliable message
// (with its header and the transport's) is larger than the connection's outgoing
// buffer, 8 when the transport refuses it.
int UdpLayerSend(uint32_t address, uint16_t port, const unsigned char header[UdpLayerHeaderSize],
                 const unsigned char* data, int length, int reliable);
// The peer's state (0 connecting, 1 connected, 2 closing, 3 closed or unknown).
// 11 (state 3) when the layer is not started.
int UdpLayerPeerState(uint32_t address, uint16_t port, int* state);
// Free bytes in the peer connection's outgoing buffer; 0 when not started or unknown.
int UdpLayerPeerFreeSpace(uint32_t address, uint16_t port);
// Runs the transport: received datagrams and every connection's timers.
int UdpLayerThink();
// Closes every connection at once, frees the socket and both lists.
int UdpLayerShutdown();

}  // namespace mv2::online
