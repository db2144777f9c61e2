#pragma once

#include "online/core/sockets.h"

#include <cstdint>

#include <netinet/in.h>

namespace mv2::qrv1 {

// The first version of the service's query-and-reporting protocol, as the
// dedicated-server launcher carries it: heartbeats to the master (plain text
// "\heartbeat\<port>\gamename\<name>"), answers to status queries of browsers and
// of the master, and the answer to the master's secure challenge. It is a protocol
// of its own, apart from the second version the main program speaks.
//
// Plain functions over one record, on the caller's thread; sockets are polled with
// a zero time-out, so nothing blocks but the master's name look-up at start.
// Every function given no record uses the one static record.
//
// An asker proves its address before it gets an answer (docs/server-setup.md): a
// query without a valid "\challenge\" pair is answered with a short challenge only.

using OnlineSocket = online::OnlineSocket;

constexpr int kGameNameCapacity = 64;
constexpr int kSecretKeyCapacity = 128;
constexpr int kReplyCapacity = 1400;      // what a reply callback may write
constexpr int kPacketLimit = 1350;        // a reply packet's text before its query id
constexpr int kQueryReadLimit = 255;      // bytes read of one query datagram
constexpr int kChallengeLimit = 128;      // the longest secure challenge answered
constexpr int kAskerChallengeLength = 8;  // characters of an address challenge
constexpr int kAskerChallengeSlots = 64;

// Fills `out` (capacity characters, empty on entry) with key-value text:
// "\key\value" pairs.
using qrv1_callback = void (*)(char* out, int capacity, void* userData);
// Receives queries that begin with ";".
using qrv1_raw_callback = void (*)(const char* text, int length, const sockaddr_in* sender, void* userData);

// An address challenge handed to an asker and not yet quoted back.
struct qrv1_asker_challenge {
    sockaddr_in asker;  // all zero: a free slot
    char value[kAskerChallengeLength + 1];
    uint32_t issuedMs;
};

struct qrv1_record {
    OnlineSocket querySocket = online::InvalidOnlineSocket;
    OnlineSocket heartbeatSocket = online::InvalidOnlineSocket;  // may be the query socket
    char gameName[kGameNameCapacity] = {};
    char secretKey[kSecretKeyCapacity] = {};
    qrv1_callback qr_basic_callback = nullptr;
    qrv1_callback qr_info_callback = nullptr;
    qrv1_callback qr_rules_callback = nullptr;
    qrv1_callback qr_players_callback = nullptr;
    uint32_t lastHeartbeatMs = 0;
    // Kept apart from the time: a tick count of 0 is a time like any other.
    bool heartbeatSent = false;
    int32_t queryId = 1;
    int32_t packetNumber = 0;
    uint32_t queryPort = 0;  // 0 when the caller owns the socket
    int8_t heartbeatBurst = 1;
    sockaddr_in master{};
    qrv1_raw_callback rawQuery = nullptr;
    void* userData = nullptr;
    qrv1_asker_challenge challenges[kAskerChallengeSlots] = {};
    bool allocated = false;
};

enum Qrv1StartResult { Qrv1Started = 0, Qrv1NoSocket = 1, Qrv1NoBind = 2 };
enum Qrv1StateChange { Qrv1NoChange = 0, Qrv1Changed = 1, Qrv1Exiting = 2 };

// Creates the query and heartbeat sockets and binds the query socket to the local
// address (null or empty: any) and port (0: one the system picks). With a handle
// place a new record is allocated and returned there; without one the static record
// serves. 0, 1 when a socket cannot be made, 2 when the bind or the port's read-back
// fails. A master name that does not resolve leaves the master unusable; the start
// still succeeds.
int qrv1_start(qrv1_record** handle, const char* localAddress, int port, const char* gameName, const char* secretKey,
               qrv1_callback basic, qrv1_callback info, qrv1_callback rules, qrv1_callback players, void* userData);
// The caller's UDP socket serves for queries and heartbeats; the caller hands the
// queries that arrive there to qrv1_dispatch_query. Returns 0.
int qrv1_start_on_socket(qrv1_record** handle, OnlineSocket socket, const char* gameName, const char* secretKey,
                         qrv1_callback basic, qrv1_callback info, qrv1_callback rules, qrv1_callback players,
                         void* userData);
void qrv1_set_raw_query_callback(qrv1_record* record, qrv1_raw_callback callback);

// The tick: heartbeat timing, then waiting queries. The second reads queries only.
void qrv1_poll(qrv1_record* record = nullptr);
void qrv1_poll_queries(qrv1_record* record = nullptr);
void qrv1_check_heartbeat(qrv1_record* record = nullptr);
void qrv1_read_queries(qrv1_record* record = nullptr);

void qrv1_send_heartbeat(qrv1_record* record, int stateChange);
void qrv1_send_state_changed(qrv1_record* record = nullptr);
void qrv1_send_exiting(qrv1_record* record = nullptr);

// Closes the sockets the record owns and frees an allocated record.
void qrv1_stop(qrv1_record* record = nullptr);

// Answers one query (text of `length` characters) to its sender.
void qrv1_dispatch_query(qrv1_record* record, const char* text, int length, const sockaddr_in* sender);

}  // namespace mv2::qrv1
