/*
 * Starts, polls and stops query reporting, with all state held in a qrv1_record. A start obtains
 * sockets, picks a record, fills it and sets the heartbeat address; polling then hands that record
 * to the heartbeat and query steps until a stop closes what the record owns. Callers that pass no
 * handle share one static record, while the others get a heap record through their handle. Each
 * successful start needs one stop, which also balances the socket start-up call.
 */
#include "online/core/endpoints.h"
#include "online/core/memory.h"
#include "online/core/text_copy.h"
#include "tools/serversetup/gqueryreporting_internal.h"
#include "tools/serversetup/gqueryreporting_support.h"

#include <new>

#include <sys/socket.h>
#include <unistd.h>

namespace mv2::qrv1 {

namespace {

// Serves each start without a handle and each call with a null record. A new start overwrites its
// sockets, so stop the previous use first.
qrv1_record staticRecord;

// Marks the variable invalid after closing, so a second call on it does nothing.
void closeSocket(OnlineSocket& socket) {
    if (socket != online::InvalidOnlineSocket) ::close(socket);
    socket = online::InvalidOnlineSocket;
}

// Where heartbeats go: the launcher's master setting of the service endpoints.
void qrv1_set_master(qrv1_record* r) {
    const online::OnlineEndpoints endpoints = online::OnlineCurrentEndpoints();
    r->master = sockaddr_in{};
    if (!qrv1_resolve_address(endpoints.launcherMasterHost.c_str(), endpoints.launcherMasterPort, &r->master)) {
        r->master = sockaddr_in{};  // unusable: heartbeats to it fail and are ignored
    }
}

void qrv1_fill_record(qrv1_record* r, const char* gameName, const char* secretKey, uint32_t queryPort,
                      OnlineSocket querySocket, OnlineSocket heartbeatSocket, qrv1_callback basic, qrv1_callback info,
                      qrv1_callback rules, qrv1_callback players, void* userData) {
    // The blank record assigned next would clear this flag, and releaseRecord needs it to tell a
    // heap record from the static one.
    const bool allocated = r->allocated;
    *r = qrv1_record{};
    r->allocated = allocated;
    online::CopyTextBounded(r->gameName, gameName ? gameName : "", sizeof r->gameName);
    online::CopyTextBounded(r->secretKey, secretKey ? secretKey : "", sizeof r->secretKey);
    r->queryPort = queryPort;
    r->querySocket = querySocket;
    r->heartbeatSocket = heartbeatSocket;
    r->lastHeartbeatMs = 0;
    r->heartbeatSent = false;
    r->queryId = 1;
    r->packetNumber = 0;
    r->heartbeatBurst = 1;
    r->qr_basic_callback = basic;
    r->qr_info_callback = info;
    r->qr_rules_callback = rules;
    r->qr_players_callback = players;
    r->userData = userData;
    r->rawQuery = nullptr;
}

// The record a start fills: a new one for a handle place, else the static one.
qrv1_record* recordFor(qrv1_record** handle) {
    if (!handle) return &staticRecord;
    void* memory = online::OnlineAlloc(sizeof(qrv1_record));
    if (!memory) return nullptr;
    // The allocator gives raw memory, so the record is constructed in place; releaseRecord mirrors
    // this with an explicit destructor call before the free.
    auto* r = new (memory) qrv1_record{};
    r->allocated = true;
    return r;
}

void releaseRecord(qrv1_record* r) {
    if (!r->allocated) return;
    r->~qrv1_record();
    online::OnlineFree(r);
}

}  // namespace

qrv1_record* resolve(qrv1_record* record) { return record ? record : &staticRecord; }

int qrv1_start(qrv1_record** handle, const char* localAddress, int port, const char* gameName, const char* secretKey,
               qrv1_callback basic, qrv1_callback info, qrv1_callback rules, qrv1_callback players, void* userData) {
    // Cleared before anything can fail, so the caller's handle is null after every failed start.
    if (handle) *handle = nullptr;
    gs_winsock_start();
    OnlineSocket querySocket = socket(AF_INET, SOCK_DGRAM, 0);
    OnlineSocket heartbeatSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (querySocket < 0 || heartbeatSocket < 0) {
        closeSocket(querySocket);
        closeSocket(heartbeatSocket);
        gs_winsock_stop();
        return Qrv1NoSocket;
    }
    // Only the port asked for is tried: a caller that probes for a free port
    // (the launcher) must learn that this one is taken.
    sockaddr_in local{};
    // The range test comes first because the cast to 16 bits would wrap: 65537 would become port
    // 1. Each later step runs only if the one before it succeeded.
    const bool bound = port >= 0 && port <= 65535 &&
                       qrv1_resolve_address(localAddress, static_cast<uint16_t>(port), &local) &&
                       bind(querySocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    socklen_t length = sizeof local;
    // With port 0 the system picks the port, so the real number is read back from the socket. The
    // record must not keep 0 here, because qrv1_stop takes that as the mark of a caller's socket
    // and would leave this one open.
    if (!bound || (port == 0 && getsockname(querySocket, reinterpret_cast<sockaddr*>(&local), &length) != 0)) {
        closeSocket(querySocket);
        closeSocket(heartbeatSocket);
        gs_winsock_stop();
        return Qrv1NoBind;
    }
    qrv1_record* r = recordFor(handle);
    if (!r) {
        closeSocket(querySocket);
        closeSocket(heartbeatSocket);
        gs_winsock_stop();
        return Qrv1NoSocket;
    }
    qrv1_fill_record(r, gameName, secretKey, ntohs(local.sin_port), querySocket, heartbeatSocket, basic, info, rules,
                     players, userData);
    // Must follow the fill, which blanks the whole record, the master address included.
    qrv1_set_master(r);
    if (handle) *handle = r;
    return Qrv1Started;
}

int qrv1_start_on_socket(qrv1_record** handle, OnlineSocket socket, const char* gameName, const char* secretKey,
                         qrv1_callback basic, qrv1_callback info, qrv1_callback rules, qrv1_callback players,
                         void* userData) {
    if (handle) *handle = nullptr;
    gs_winsock_start();
    qrv1_record* r = recordFor(handle);
    if (!r) {
        gs_winsock_stop();
        return Qrv1NoSocket;
    }
    // One socket serves both roles, and query port 0 records that the caller owns it. If no record
    // can be had above, the socket is likewise left open.
    qrv1_fill_record(r, gameName, secretKey, 0, socket, socket, basic, info, rules, players, userData);
    qrv1_set_master(r);
    if (handle) *handle = r;
    return Qrv1Started;
}

void qrv1_set_raw_query_callback(qrv1_record* record, qrv1_raw_callback callback) {
    resolve(record)->rawQuery = callback;
}

// Does the heartbeat step before answering queries; qrv1_poll_queries leaves the heartbeat step
// out.
void qrv1_poll(qrv1_record* record) {
    qrv1_check_heartbeat(record);
    qrv1_read_queries(record);
}

void qrv1_poll_queries(qrv1_record* record) { qrv1_read_queries(record); }

void qrv1_stop(qrv1_record* record) {
    qrv1_record* r = resolve(record);
    // The caller's own socket (query port 0) stays open.
    const bool ownsQuerySocket = r->queryPort != 0;
    // Compared before either is closed, since closeSocket overwrites the field. Equal sockets mean
    // the caller's shared one, which must not be closed here.
    if (r->heartbeatSocket != r->querySocket) closeSocket(r->heartbeatSocket);
    if (ownsQuerySocket) closeSocket(r->querySocket);
    r->querySocket = online::InvalidOnlineSocket;
    r->heartbeatSocket = online::InvalidOnlineSocket;
    r->lastHeartbeatMs = 0;
    r->heartbeatSent = false;
    // Frees a heap record, so the caller's handle is dead from here on; the static record stays
    // and can be started again.
    releaseRecord(r);
    gs_winsock_stop();
}

}  // namespace mv2::qrv1
