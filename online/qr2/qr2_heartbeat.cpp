/*
 * Keeps the master server informed about a public record. heartbeatTimer decides on each tick
 * whether an initial, changed or routine heartbeat is due, and adds a keepalive when nothing has
 * gone out for a while. sendHeartbeat builds the packet and stamps the times that the next
 * decision reads, so direct calls from elsewhere shift the timer's schedule too.
 */
#include "online/core/debug_log.h"
#include "online/core/online_clock.h"
#include "online/core/sockets.h"
#include "online/qr2/qr2_internal.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>

namespace mv2::online::qr2 {

namespace {

constexpr uint32_t initialSpacingMs = 10000;
constexpr uint32_t stateChangeSpacingMs = 10000;
constexpr uint32_t routineSpacingMs = 60000;
constexpr uint32_t keepaliveSpacingMs = 20000;
constexpr int unansweredInitialLimit = 4;
constexpr int allKeys = 255;

void addPair(QR2ReplyBuffer* b, const char* key, const char* value) {
    qr2_reply_add_string(b, key);
    qr2_reply_add_string(b, value);
}

void addIntPair(QR2ReplyBuffer* b, const char* key, long long value) {
    // The longest value, -9223372036854775808, takes 20 characters and a NUL, so 24 are enough.
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    addPair(b, key, text);
}

void addLocalAddresses(QR2ReplyBuffer* b) {
    const OnlineHostEntry* entry = LocalHostEntry();
    // Without a host entry the heartbeat carries no localip keys; otherwise they run from localip0
    // to at most localip4.
    if (!entry) return;
    for (size_t i = 0; i < entry->addresses.size() && i < QR2LocalAddressMax; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "localip%zu", i);
        in_addr a{};
        a.s_addr = entry->addresses[i];
        addPair(b, key, inet_ntoa(a));
    }
}

void sendKeepalive(qr2_record* r) {
    uint8_t packet[5] = {kKeepalive};
    std::memcpy(packet + 1, r->instanceKey, 4);
    sendTo(r, packet, sizeof packet, r->master);
    r->lastKeepaliveMs = OnlineTicks();
    log(LogLevelNotice, "Sent keepalive to master\r\n");
}

}  // namespace

void sendHeartbeat(qr2_record* r, int stateChange) {
    QR2ReplyBuffer b{};
    b.data[b.length++] = kHeartbeat;
    std::memcpy(b.data + b.length, r->instanceKey, 4);
    b.length += 4;
    addLocalAddresses(&b);
    addIntPair(&b, "localport", r->queryPort);
    addPair(&b, "natneg", r->natNegotiation ? "1" : "0");
    if (stateChange != QR2Routine) addIntPair(&b, "statechanged", stateChange);
    addPair(&b, "gamename", r->gameName);
    if (r->publicAddress) {
        // The address's four bytes in network order, read as a little-endian signed value.
        const uint8_t* ip = reinterpret_cast<const uint8_t*>(&r->publicIp);
        const int32_t asInteger = static_cast<int32_t>(uint32_t(ip[0]) | (uint32_t(ip[1]) << 8) |
                                                       (uint32_t(ip[2]) << 16) | (uint32_t(ip[3]) << 24));
        addIntPair(&b, "publicip", asInteger);
        addIntPair(&b, "publicport", r->publicPort);
    }
    // A goodbye asks the game's callbacks for nothing: one zero byte stands where the sections
    // would be.
    if (stateChange == QR2Exiting) {
        if (b.length < QR2ReplyCapacity) b.data[b.length++] = 0;
    } else {
        qr2_build_section(&b, r->callbacks, QR2ServerSection, allKeys, nullptr);
        const int serverEnd = b.length;
        qr2_build_section(&b, r->callbacks, QR2PlayerSection, allKeys, nullptr);
        qr2_build_section(&b, r->callbacks, QR2TeamSection, allKeys, nullptr);
        // The player and team tables did not fit: the server's keys go alone.
        if (b.length >= QR2ReplyCapacity && serverEnd < QR2ReplyCapacity) b.length = serverEnd;
    }
    sendTo(r, b.data, static_cast<size_t>(b.length), r->master);
    log(LogLevelNotice, "Sent heartbeat to master (size %d)\r\n", b.length);
    // Stamped even if the datagram was lost, because sendTo reports nothing back.
    r->lastHeartbeatMs = OnlineTicks();
    r->lastKeepaliveMs = r->lastHeartbeatMs;
    r->heartbeatSent = true;
    // An initial or changed heartbeat already carries the current state, so it settles a queued
    // change; a routine one leaves it queued.
    if (stateChange != QR2Routine) r->stateChangePending = 0;
}

void heartbeatTimer(qr2_record* r) {
    if (r->socket == InvalidOnlineSocket) {
        log(LogLevelWarning, "HBSock is invalid\r\n");
        return;
    }
    const uint32_t now = OnlineTicks();
    // Unsigned: a clock that went backwards gives a huge difference, as a long wait does.
    const uint32_t sinceHeartbeat = now - r->lastHeartbeatMs;
    // masterContact starts at 1, so unanswered initial heartbeats go out at about 0, 10 and 20
    // seconds and raise it to 4; at about 30 seconds the error is reported instead. Contact then
    // becomes 0, and only changed and routine heartbeats follow.
    if (r->masterContact > 0 && (!r->heartbeatSent || sinceHeartbeat > initialSpacingMs)) {
        if (r->masterContact >= unansweredInitialLimit) {
            log(LogLevelWarning, "No response from master, generating NoChallengeResponse error\r\n");
            r->masterContact = 0;
            if (r->addError) {
                r->addError(QR2ErrorNoChallenge, "No challenge value was received from the master server.",
                            r->userData);
            }
            return;
        }
        sendHeartbeat(r, QR2Initial);
        ++r->masterContact;
    } else if (r->stateChangePending && sinceHeartbeat > stateChangeSpacingMs) {
        sendHeartbeat(r, QR2Changed);
    } else if (!r->heartbeatSent || sinceHeartbeat > routineSpacingMs) {
        sendHeartbeat(r, QR2Routine);
    }
    // The clock is read again because a heartbeat just sent may have stamped a time later than
    // now, and the unsigned difference would then wrap to a huge value.
    if (OnlineTicks() - r->lastKeepaliveMs > keepaliveSpacingMs) sendKeepalive(r);
}

}  // namespace mv2::online::qr2
