/*
 * Owns the life of a record: qr2_init_socket fills it in and finds the master, qr2_poll drives it,
 * and qr2_shutdown takes leave and releases it. Calls that pass a null record share one static
 * default record. The callbacks are registered after the start, since starting resets the record.
 * Logging and sending for the other parts of the service go through the two helpers here.
 */
#include "online/qr2/qr2.h"

#include "online/core/debug_log.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/core/os_random.h"
#include "online/core/text_copy.h"
#include "online/natneg/natneg.h"
#include "online/qr2/qr2_internal.h"

#include <cstdarg>
#include <new>
#include <string>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace mv2::online {

namespace qr2 {

namespace {
qr2_record defaultRecord{};
}

qr2_record* resolve(qr2_record* record) { return record ? record : &defaultRecord; }

void log(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    OnlineLogV(LogQr2, LogNetwork, level, format, args);
    va_end(args);
}

void sendTo(const qr2_record* r, const uint8_t* data, size_t length, const sockaddr_in& to) {
    // After shutdown the default record has no socket, so anything still sent on its behalf is
    // silently dropped.
    if (r->socket == InvalidOnlineSocket) return;
    sendto(r->socket, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace qr2

using namespace qr2;

int qr2_init_socket(qr2_record** out, OnlineSocket socket, int queryPort, const char* gameName, const char* secretKey,
                    int isPublic, int natNegotiation, QR2ServerKeyCallback serverKey, QR2PlayerKeyCallback playerKey,
                    QR2TeamKeyCallback teamKey, QR2KeyListCallback keyList, QR2CountCallback count,
                    QR2AddErrorCallback addError, void* userData) {
    log(LogLevelCall, "qr2_init_socket()\r\n");
    qr2_record* r = nullptr;
    if (out) {
        void* memory = OnlineAlloc(sizeof(qr2_record));
        if (!memory) return QR2NoMemory;
        // The allocation is raw memory, so the record is constructed in place, which also zeroes
        // its tables; qr2_shutdown undoes both steps in reverse order.
        r = new (memory) qr2_record{};
        r->allocated = true;
    } else {
        // The default record is wiped on each start, along with callbacks registered before.
        r = resolve(nullptr);
        *r = qr2_record{};
    }
    r->socket = socket;
    CopyTextBounded(r->gameName, gameName ? gameName : "", sizeof r->gameName);
    CopyTextBounded(r->secretKey, secretKey ? secretKey : "", sizeof r->secretKey);
    r->callbacks = QR2Callbacks{serverKey, playerKey, teamKey, keyList, count, userData};
    r->addError = addError;
    r->userData = userData;
    r->isPublic = isPublic;
    r->queryPort = queryPort;
    r->natNegotiation = natNegotiation;
    // A contact of 1 makes the first tick of a public record send an initial heartbeat.
    r->masterContact = 1;
    // The master proves itself with this key, so it must not be guessable.
    uint8_t random[4] = {};
    OnlineSecureRandom(random, sizeof random);
    // The remainder keeps each byte between 0 and 254; a random 255 becomes 0.
    for (int i = 0; i < 4; ++i) r->instanceKey[i] = static_cast<uint8_t>(random[i] % 255);

    // Only a public record looks up the master. For others its address stays all zero, and no
    // heartbeat is sent.
    if (isPublic) {
        const OnlineEndpoints endpoints = OnlineCurrentEndpoints();
        const std::string host = OnlineExpandHost(endpoints.masterHost, r->gameName, 0);
        const uint32_t address = ResolveEndpointAddress(host.c_str());
        if (address == INADDR_NONE) {
            log(LogLevelWarning, "Failed on DNS lookup for %s \r\n", host.c_str());
            log(LogLevelWarning, "qr2_init_socket() returned failed (DNS error)\r\n");
            // Only an allocated record is given back; the default one is static. The caller's out
            // pointer is not written on failure.
            if (r->allocated) OnlineFree(r);
            return QR2DnsError;
        }
        r->master.sin_family = AF_INET;
        r->master.sin_addr.s_addr = address;
        r->master.sin_port = htons(endpoints.masterPort);
        log(LogLevelNotice, "%s resolved to %s\r\n", host.c_str(), inet_ntoa(r->master.sin_addr));
    }
    if (out) *out = r;
    return QR2Started;
}

// Setting this makes the record run negotiations itself, ahead of the natneg callback, and makes
// qr2_shutdown free the negotiation list.
void qr2_register_clientconnected_callback(qr2_record* record, QR2ClientConnectedCallback callback) {
    log(LogLevelCall, "qr2_register_clientconnected_callback()\r\n");
    resolve(record)->clientConnected = callback;
}

// Called with the cookie only while no client connected callback is set, for games that negotiate
// on their own.
void qr2_register_natneg_callback(qr2_record* record, QR2NatNegCallback callback) {
    resolve(record)->natNeg = callback;
}

void qr2_register_clientmessage_callback(qr2_record* record, QR2ClientMessageCallback callback) {
    resolve(record)->clientMessage = callback;
}

// While this is set, heartbeats also carry the public address and port last received from the
// master.
void qr2_register_publicaddress_callback(qr2_record* record, QR2PublicAddressCallback callback) {
    resolve(record)->publicAddress = callback;
}

void qr2_poll(qr2_record* record) {
    qr2_record* r = resolve(record);
    // Address challenges and negotiations are served for private records as well, so only the
    // heartbeats depend on isPublic.
    if (r->isPublic) heartbeatTimer(r);
    expireIpChallenges(r);
    NNUpdate();
}

void qr2_send_statechanged(qr2_record* record) {
    log(LogLevelCall, "qr2_send_statechanged()\r\n");
    qr2_record* r = resolve(record);
    if (!r->isPublic) {
        log(LogLevelNotice, "Requested send statechange for LAN game, discarding\r\n");
        return;
    }
    if (!r->heartbeatSent || OnlineTicks() - r->lastHeartbeatMs >= 10000) {
        sendHeartbeat(r, QR2Changed);
        r->stateChangePending = 0;
    } else {
        // The flag is picked up by heartbeatTimer. A change 4 seconds after a heartbeat goes out
        // on the first tick more than 10 seconds after that heartbeat; further changes until then
        // share the one report.
        r->stateChangePending = 1;
        log(LogLevelNotice, "Queing statechange for later send (too soon)\r\n");
    }
}

void qr2_shutdown(qr2_record* record) {
    log(LogLevelCall, "qr2_shutdown()\r\n");
    qr2_record* r = resolve(record);
    // The goodbye must go before the socket is cleared below, since sendTo does nothing without
    // one.
    if (r->isPublic) sendHeartbeat(r, QR2Exiting);
    // Read now, because the record may be gone by the time it is needed.
    const bool negotiated = r->clientConnected != nullptr;
    r->socket = InvalidOnlineSocket;  // the caller's; it stays open
    if (r->allocated) {
        r->~qr2_record();
        OnlineFree(r);
    }
    if (negotiated) NNFreeNegotiateList();
}

}  // namespace mv2::online
