#pragma once

#include "online/core/sockets.h"
#include "online/qr2/qr2_reply.h"

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

namespace mv2::online {

// Query and reporting: a hosting program reports its race to the service's
// master server (heartbeats), answers the master's checks and the clients'
// queries, and lets clients reach it through NAT negotiation. It works on a UDP
// socket the caller owns: the caller passes every datagram of the service that
// arrives there to qr2_parse_queryA and calls qr2_poll every frame. Everything
// runs on the caller's thread.

// Error codes given to the add-error callback.
enum QR2ErrorCode { QR2ErrorNone = 0, QR2ErrorNoChallenge = 5 };
// Start codes of qr2_init_socket.
enum QR2StartCode { QR2Started = 0, QR2NoMemory = 1, QR2DnsError = 3 };
// State changes a heartbeat carries.
enum QR2StateChange { QR2Routine = 0, QR2Changed = 1, QR2Exiting = 2, QR2Initial = 3 };

using QR2AddErrorCallback = void (*)(int code, const char* message, void* user);
using QR2NatNegCallback = void (*)(uint32_t cookie, void* user);
using QR2ClientMessageCallback = void (*)(const uint8_t* data, int length, void* user);
// ip in network order, port in host order.
using QR2PublicAddressCallback = void (*)(uint32_t ip, uint16_t port, void* user);
using QR2ClientConnectedCallback = void (*)(OnlineSocket socket, const sockaddr_in* partner, void* user);

constexpr int QR2GameNameCapacity = 64;
constexpr int QR2HistorySize = 10;
constexpr int QR2ChallengeSlots = 200;
constexpr int QR2LocalAddressMax = 5;

struct QR2IpChallenge {
    sockaddr_in client;  // all zero: a free entry
    uint8_t challenge[4];
    uint32_t issuedMs;
};

struct qr2_record {
    OnlineSocket socket;  // the caller's
    char gameName[QR2GameNameCapacity];
    char secretKey[QR2GameNameCapacity];
    uint8_t instanceKey[4];
    QR2Callbacks callbacks;
    QR2AddErrorCallback addError;
    QR2NatNegCallback natNeg;
    QR2ClientMessageCallback clientMessage;
    QR2PublicAddressCallback publicAddress;
    QR2ClientConnectedCallback clientConnected;
    uint32_t lastHeartbeatMs;  // 0 until the first heartbeat
    bool heartbeatSent;
    uint32_t lastKeepaliveMs;
    int stateChangePending;
    int masterContact;  // 1.. initial heartbeats; 0 heard from the master; -1 the master reported an error
    int isPublic;
    int queryPort;
    int natNegotiation;
    sockaddr_in master;
    uint32_t history[QR2HistorySize];
    bool historyUsed[QR2HistorySize];
    int historyNext;
    uint32_t publicIp;  // network order
    uint16_t publicPort;
    void* userData;
    uint8_t masterOptions;
    QR2IpChallenge challenges[QR2ChallengeSlots];
    bool allocated;
};

// Sets up a record (allocated and returned through `out`, or the default record
// when out is null): 0; 3 when the master's name does not resolve (public records
// only resolve it); 1 when no record could be allocated.
int qr2_init_socket(qr2_record** out, OnlineSocket socket, int queryPort, const char* gameName, const char* secretKey,
                    int isPublic, int natNegotiation, QR2ServerKeyCallback serverKey, QR2PlayerKeyCallback playerKey,
                    QR2TeamKeyCallback teamKey, QR2KeyListCallback keyList, QR2CountCallback count,
                    QR2AddErrorCallback addError, void* userData);
// From then on, NAT negotiations that clients ask for run here.
void qr2_register_clientconnected_callback(qr2_record* record, QR2ClientConnectedCallback callback);
void qr2_register_natneg_callback(qr2_record* record, QR2NatNegCallback callback);
void qr2_register_clientmessage_callback(qr2_record* record, QR2ClientMessageCallback callback);
void qr2_register_publicaddress_callback(qr2_record* record, QR2PublicAddressCallback callback);

// One datagram of the caller's socket.
void qr2_parse_queryA(qr2_record* record, const uint8_t* data, int length, const sockaddr_in* sender);
// The tick: heartbeats, expiry of address challenges, NAT negotiation.
void qr2_poll(qr2_record* record);
// Reports a change at once, or with the next heartbeat allowed (10 s spacing).
void qr2_send_statechanged(qr2_record* record);
// Says goodbye to the master; the socket stays the caller's.
void qr2_shutdown(qr2_record* record);

}  // namespace mv2::online
