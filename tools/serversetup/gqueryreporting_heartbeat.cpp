#include "tools/serversetup/gqueryreporting_internal.h"
#include "tools/serversetup/gqueryreporting_support.h"

#include <cstdio>

#include <sys/socket.h>

namespace mv2::qrv1 {

namespace {

constexpr uint32_t kHeartbeatIntervalMs = 300000;
constexpr uint32_t kBurstIntervalMs = 30000;
constexpr int kBurstLength = 10;

}  // namespace

void qrv1_send_heartbeat(qrv1_record* record, int stateChange) {
    qrv1_record* r = resolve(record);
    char text[32 + kGameNameCapacity];
    int length = std::snprintf(text, sizeof text, "\\heartbeat\\%u\\gamename\\%s", r->queryPort, r->gameName);
    if (stateChange != Qrv1NoChange) {
        length += std::snprintf(text + length, sizeof text - length, "\\statechanged\\%d", stateChange);
    }
    // A lost heartbeat is made good by the next one; the time is taken either way.
    if (r->heartbeatSocket != online::InvalidOnlineSocket) {
        sendto(r->heartbeatSocket, text, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&r->master),
               sizeof r->master);
    }
    r->lastHeartbeatMs = gs_tick_count();
    r->heartbeatSent = true;
}

void qrv1_send_state_changed(qrv1_record* record) { qrv1_send_heartbeat(record, Qrv1Changed); }

void qrv1_send_exiting(qrv1_record* record) { qrv1_send_heartbeat(record, Qrv1Exiting); }

void qrv1_check_heartbeat(qrv1_record* record) {
    qrv1_record* r = resolve(record);
    if (r->heartbeatSocket == online::InvalidOnlineSocket) return;
    const uint32_t now = gs_tick_count();
    const uint32_t since = now - r->lastHeartbeatMs;
    // After the start one at once, then a burst of ten 30 s apart (an answered
    // query ends it), then one every five minutes.
    if (!r->heartbeatSent || since > kHeartbeatIntervalMs || now < r->lastHeartbeatMs) {
        qrv1_send_heartbeat(r, Qrv1NoChange);
    } else if (r->heartbeatBurst > 0 && since > kBurstIntervalMs) {
        qrv1_send_heartbeat(r, Qrv1NoChange);
        if (++r->heartbeatBurst > kBurstLength) r->heartbeatBurst = 0;
    }
}

}  // namespace mv2::qrv1
