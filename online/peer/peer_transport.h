#pragma once

#include "online/core/bucket_table.h"
#include "online/core/dyn_array.h"
#include "online/core/sockets.h"

#include <cstdint>

namespace mv2::online {

// Reliable and unreliable messages between two programs over UDP. One socket
// (GTI2Socket) serves many connections (GTI2Connection), each to one remote IPv4
// address and port. A connection opens with a four-step challenge-and-response
// handshake (docs/online.md gives the challenge rule); after that it carries numbered,
// acknowledged messages delivered once and in order, and plain datagrams.
//
// Everything is polled: the owner calls PeerSocketThink from its tick, and every
// callback runs inside that call or inside the API call that caused it. Callbacks may
// call back into the API (accept, reject, send, close the connection or the socket);
// records they close are freed later, once no callback of theirs is running.
//
// Addresses are IPv4 in network byte order; ports are in host byte order.

struct GTI2Socket;
struct GTI2Connection;

// Results of the API and of the connected callback.
enum PeerResult {
    PeerSuccess = 0,
    PeerOutOfMemory = 1,
    PeerRejected = 2,      // by the peer, or the connection was closed while connecting
    PeerNetworkError = 3,  // the socket could not be made or bound
    PeerAddressError = 4,  // unparsable or unresolvable, 0, port 0, or 224.0.0.0 and up
    PeerDuplicateAddress = 5,
    PeerTimedOut = 6,  // also: host unreachable
    PeerNegotiationError = 7,
    PeerNotConnected = 8,
    PeerSendFailed = 10,  // the socket failed
};

// Reasons given to the closed callback.
enum PeerCloseReason {
    PeerClosedLocally = 0,  // also when the socket failed
    PeerClosedRemotely = 1,
    PeerProtocolError = 2,
    PeerNotEnoughSpace = 4,
};

// What PeerConnectionState reports.
enum PeerPublicState { PeerConnecting = 0, PeerConnected = 1, PeerClosing = 2, PeerClosed = 3 };

using PeerConnectedCallback = void (*)(GTI2Connection* connection, int result, const unsigned char* message,
                                       int length);
using PeerReceivedCallback = void (*)(GTI2Connection* connection, const unsigned char* message, int length,
                                      int reliable);
using PeerClosedCallback = void (*)(GTI2Connection* connection, int reason);
using PeerPingCallback = void (*)(GTI2Connection* connection, int latencyMs);

struct PeerConnectionCallbacks {
    PeerConnectedCallback connected;
    PeerReceivedCallback received;
    PeerClosedCallback closed;
    PeerPingCallback ping;
};

using PeerConnectAttemptCallback = void (*)(GTI2Socket* socket, GTI2Connection* connection, uint32_t address,
                                            uint16_t port, int latencyMs, const unsigned char* message, int length);
using PeerSocketErrorCallback = void (*)(GTI2Socket* socket);
// Nonzero when the handler took the datagram.
using PeerUnknownDatagramHandler = int (*)(GTI2Socket* socket, uint32_t address, uint16_t port,
                                           const unsigned char* data, int length);

// A contiguous block of bytes whose storage grows on demand up to its size, so that
// the many short-lived records an unanswered handshake makes cost little.
struct PeerBuffer {
    unsigned char* storage;
    int capacity;  // bytes allocated
    int size;      // bytes it may hold
    int used;
};

struct GTI2Socket {
    OnlineSocket socket;  // first: owners hand it to other protocols
    uint32_t localAddress;
    uint16_t localPort;
    BucketTable* connections;  // GTI2Connection*, by remote address and port
    // Every GTI2Connection* the socket made, open or closed: a closed one is freed by
    // a tick once nothing holds it, so closing never needs memory.
    DynArray* records;
    int freePending;                            // the owner asked to free it while it was held
    int broken;                                 // a fatal socket error was handled
    int callbackDepth;                          // callbacks and transport calls running for it
    PeerConnectAttemptCallback connectAttempt;  // null: incoming connections are ignored
    PeerSocketErrorCallback socketError;
    PeerUnknownDatagramHandler unknownDatagram;
    void* userData;
    int outgoingBufferSize;
    int incomingBufferSize;
};

// Connection states; PeerConnectionState maps them to PeerPublicState.
enum PeerConnectionStateCode {
    PeerAwaitingChallenge = 0,  // initiator: challenge sent
    PeerAwaitingAccept = 1,     // initiator: response and initial message sent
    PeerNewIncoming = 2,        // acceptor: record made, challenge not yet answered
    PeerAwaitingResponse = 3,   // acceptor: response and own challenge sent
    PeerAwaitingDecision = 4,   // acceptor: handshake done, the application decides
    PeerStateConnected = 5,
    PeerStateClosing = 6,  // this side rejected the connection
    PeerStateClosed = 7,   // off the table, on the closed list until freed
};

constexpr int PeerTokenLength = 32;

struct GTI2Connection {
    uint32_t remoteAddress;  // first: owners read it directly
    uint16_t remotePort;
    GTI2Socket* socket;
    int state;
    int initiator;
    int closedWhilePending;  // a later PeerAccept fails
    int decisionPending;     // the application was asked and has not answered
    int connectResult;
    uint32_t startTime;
    uint32_t timeout;  // ms, 0 = none
    int callbackDepth;
    PeerConnectionCallbacks callbacks;
    unsigned char* initialMessage;
    int initialMessageLength;
    PeerBuffer incoming;
    PeerBuffer outgoing;
    DynArray* incomingMessages;  // PeerIncomingMessage, in serial order
    DynArray* outgoingMessages;  // PeerOutgoingMessage, in serial order
    uint16_t nextOutgoingSerial;
    uint16_t nextExpectedSerial;
    char expectedResponse[PeerTokenLength];
    uint32_t lastSendTime;
    uint32_t challengeSendTime;  // the latency base of the connect attempt
    int ackPending;
    uint32_t ackPendingSince;
};

// Sockets. Local address: "host", "host:port", ":port", or null/empty for any
// address and port 0. Buffer sizes of 0 (or less) mean 65536 bytes.
// Results: 0, 4 bad address, 1 no memory, 3 socket or bind failure.
int PeerSocketCreate(GTI2Socket** socket, const char* localAddress, int outgoingBufferSize, int incomingBufferSize,
                     PeerSocketErrorCallback socketError);
// Receives and classifies every waiting datagram, runs every connection's timers,
// then frees the closed connections nothing holds any more.
void PeerSocketThink(GTI2Socket* socket);
void PeerSocketListen(GTI2Socket* socket, PeerConnectAttemptCallback connectAttempt);
void PeerSetUnknownDatagramHandler(GTI2Socket* socket, PeerUnknownDatagramHandler handler);
void PeerSetSocketUserData(GTI2Socket* socket, void* userData);
void* PeerGetSocketUserData(GTI2Socket* socket);
uint16_t PeerSocketLocalPort(GTI2Socket* socket);
// Closes every connection at once (as PeerCloseNow) and frees the socket; inside a
// callback of the socket the free waits until the callback returns, and the
// transport then ends its current tick.
void PeerSocketClose(GTI2Socket* socket);

// Connections. The initial message's length -1 means its text length + 1; a null
// message is empty, as is a negative length other than -1. Timeout 0 waits for ever.
// Refuses with 4 (nothing sent) an address that does not parse, address 0, port 0
// or 224.0.0.0 and up; 5 when a connection to the address exists; 1 when memory is
// short. Non-blocking: 0 at once, the outcome comes through the connected callback.
// Blocking: runs the socket until the handshake ends and returns its result; the
// connection is given out only when connected.
int PeerConnect(GTI2Socket* socket, GTI2Connection** connection, const char* remoteAddress,
                const unsigned char* initialMessage, int length, uint32_t timeoutMs,
                const PeerConnectionCallbacks* callbacks, int blocking);
// 1 when accepted; 0 when the connection is not waiting for a decision or was closed
// while it waited. Callbacks may be null (none).
int PeerAccept(GTI2Connection* connection, const PeerConnectionCallbacks* callbacks);
// Refuses a connection waiting for a decision, telling the peer the message.
void PeerReject(GTI2Connection* connection, const unsigned char* message, int length);
// Ends the connection at once: the peer is told, the closed callback (or, before the
// connection was made, the connected callback with result 2) reports it.
void PeerCloseNow(GTI2Connection* connection);
// 0 (also when the message was dropped or the connection closed for lack of
// buffer space), 8 when not connected, 10 when the socket failed. A reliable message
// takes its length and PeerReliableOverhead bytes of the outgoing buffer until the
// peer acknowledges it.
constexpr int PeerReliableOverhead = 7;
int PeerSend(GTI2Connection* connection, const unsigned char* message, int length, int reliable);

GTI2Socket* PeerConnectionSocket(GTI2Connection* connection);
int PeerConnectionState(GTI2Connection* connection);
uint16_t PeerRemotePort(GTI2Connection* connection);
int PeerOutgoingBufferSize(GTI2Connection* connection);
int PeerOutgoingBufferFree(GTI2Connection* connection);

// "a.b.c.d:port", "a.b.c.d" when the port is 0, ":port" when the address is 0, ""
// when both are. Without a buffer (of at least 22 bytes) the text goes to one of two
// static buffers used in turn, so two results can be held at once.
constexpr int PeerAddressTextSize = 22;
const char* PeerAddressText(uint32_t address, uint16_t port, char* buffer);
// 1 and the address and port, or 0. Null or empty text gives 0.0.0.0 port 0; the
// port, when given, is all digits and at most 65535; a host that is not a dotted
// address is resolved (blocking; ResolveHostBlocking).
int ParsePeerAddress(const char* text, uint32_t* address, uint16_t* port);

}  // namespace mv2::online
