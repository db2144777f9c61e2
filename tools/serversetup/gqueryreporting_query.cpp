#include "online/core/base64.h"
#include "online/core/crypto/rc4.h"
#include "tools/serversetup/gqueryreporting_internal.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/socket.h>

namespace mv2::qrv1 {

namespace {

using Section = qrv1_callback qrv1_record::*;

// The value of "\key\" in a query: the text after it up to the next backslash.
bool qrv1_query_value(const std::string& query, const char* key, std::string* value) {
    const std::string marker = std::string("\\") + key + "\\";
    const size_t at = query.find(marker);
    if (at == std::string::npos) return false;
    if (value) {
        const size_t from = at + marker.size();
        const size_t end = query.find('\\', from);
        *value = query.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    return true;
}

void replySection(qrv1_record* r, const sockaddr_in& sender, std::string& reply, Section section) {
    qrv1_callback callback = r->*section;
    assert(callback && "every reply callback of a reporting record is required");
    if (!callback) return;
    char text[kReplyCapacity + 1] = {};
    callback(text, kReplyCapacity, r->userData);
    text[kReplyCapacity] = '\0';  // a callback that filled its buffer to the end
    qrv1_append_reply(r, sender, reply, text);
}

void qrv1_reply_basic(qrv1_record* r, const sockaddr_in& s, std::string& reply) {
    replySection(r, s, reply, &qrv1_record::qr_basic_callback);
}
void qrv1_reply_info(qrv1_record* r, const sockaddr_in& s, std::string& reply) {
    replySection(r, s, reply, &qrv1_record::qr_info_callback);
}
void qrv1_reply_rules(qrv1_record* r, const sockaddr_in& s, std::string& reply) {
    replySection(r, s, reply, &qrv1_record::qr_rules_callback);
}
void qrv1_reply_players(qrv1_record* r, const sockaddr_in& s, std::string& reply) {
    replySection(r, s, reply, &qrv1_record::qr_players_callback);
}

// The last backslash within the first kPacketLimit characters that begins a key:
// one with an even number of backslashes before it.
size_t lastKeyStart(const std::string& text) {
    size_t found = std::string::npos;
    int before = 0;
    for (size_t i = 0; i < text.size() && i < static_cast<size_t>(kPacketLimit); ++i) {
        if (text[i] != '\\') continue;
        if (before % 2 == 0) found = i;
        ++before;
    }
    return found;
}

}  // namespace

void qrv1_read_queries(qrv1_record* record) {
    qrv1_record* r = resolve(record);
    if (r->queryPort == 0) return;
    static char buffer[kQueryReadLimit + 1];
    while (online::CanReceiveOnSocket(r->querySocket)) {
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t n =
            recvfrom(r->querySocket, buffer, kQueryReadLimit, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) continue;  // an error report of an earlier send; the next test tells
        buffer[n] = '\0';
        qrv1_dispatch_query(r, buffer, static_cast<int>(n), &sender);
        if (r->querySocket == online::InvalidOnlineSocket) return;  // stopped by a callback
    }
}

void qrv1_dispatch_query(qrv1_record* record, const char* text, int length, const sockaddr_in* sender) {
    qrv1_record* r = resolve(record);
    if (!text || length <= 0 || !sender) return;
    const std::string query(text, strnlen(text, static_cast<size_t>(length)));
    if (!query.empty() && query[0] == ';') {
        if (r->rawQuery) r->rawQuery(text, length, sender, r->userData);
        return;
    }
    // An answer is many times the size of its query: it goes only to an asker that
    // showed it receives at the address the query came from.
    if (!qrv1_asker_verified(r, query, *sender)) {
        qrv1_challenge_asker(r, static_cast<size_t>(length), *sender);
        return;
    }
    ++r->queryId;
    r->packetNumber = 0;
    if (r->heartbeatBurst > 0) r->heartbeatBurst = 0;

    std::string reply;
    std::string challenge;
    reply.reserve(kReplyCapacity);
    if (qrv1_query_value(query, "basic", nullptr)) qrv1_reply_basic(r, *sender, reply);
    if (qrv1_query_value(query, "info", nullptr)) qrv1_reply_info(r, *sender, reply);
    if (qrv1_query_value(query, "rules", nullptr)) qrv1_reply_rules(r, *sender, reply);
    if (qrv1_query_value(query, "players", nullptr)) qrv1_reply_players(r, *sender, reply);
    if (qrv1_query_value(query, "status", nullptr)) {
        qrv1_reply_basic(r, *sender, reply);
        qrv1_reply_info(r, *sender, reply);
        qrv1_reply_rules(r, *sender, reply);
        qrv1_reply_players(r, *sender, reply);
    }
    if (qrv1_query_value(query, "packets", nullptr)) {
        qrv1_reply_basic(r, *sender, reply);
        qrv1_send_packet(r, *sender, reply);
        qrv1_reply_info(r, *sender, reply);
        qrv1_send_packet(r, *sender, reply);
        qrv1_reply_rules(r, *sender, reply);
        qrv1_send_packet(r, *sender, reply);
        qrv1_reply_players(r, *sender, reply);
    }
    std::string echo;
    if (qrv1_query_value(query, "echo", &echo) && echo.size() <= static_cast<size_t>(kPacketLimit)) {
        qrv1_append_reply(r, *sender, reply, "\\echo\\" + echo);
    }
    qrv1_query_value(query, "secure", &challenge);
    qrv1_reply_validate(r, *sender, reply, challenge);
}

void qrv1_append_reply(qrv1_record* r, const sockaddr_in& sender, std::string& reply, const std::string& text) {
    if (reply.size() + text.size() < static_cast<size_t>(kPacketLimit)) {
        reply += text;
        return;
    }
    if (text.size() <= static_cast<size_t>(kPacketLimit)) {
        qrv1_send_packet(r, sender, reply);
        reply = text;
        return;
    }
    // Too long for one packet: cut it before a key. A text with no key to cut at
    // in its first packet's worth cannot be sent at all.
    const size_t cut = lastKeyStart(text);
    if (cut == std::string::npos || cut == 0) return;
    qrv1_append_reply(r, sender, reply, text.substr(0, cut));
    qrv1_append_reply(r, sender, reply, text.substr(cut));
}

void qrv1_send_packet(qrv1_record* r, const sockaddr_in& sender, std::string& reply) {
    if (reply.empty()) return;
    ++r->packetNumber;
    char id[40];
    std::snprintf(id, sizeof id, "\\queryid\\%d.%d", r->queryId, r->packetNumber);
    reply += id;
    sendto(r->querySocket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&sender), sizeof sender);
    reply.clear();
}

void qrv1_reply_validate(qrv1_record* r, const sockaddr_in& sender, std::string& reply, const std::string& challenge) {
    if (!challenge.empty()) {
        if (challenge.size() > static_cast<size_t>(kChallengeLimit)) return;  // unanswered
        std::string enciphered = challenge;
        qrv1_cipher_challenge(enciphered, r->secretKey);
        qrv1_append_reply(r, sender, reply, "\\validate\\" + qrv1_encode_challenge(enciphered));
    }
    qrv1_append_reply(r, sender, reply, "\\final\\");
    qrv1_send_packet(r, sender, reply);
}

void qrv1_cipher_challenge(std::string& challenge, const char* secretKey) {
    // RC4 under the game's key, as the service's second version answers its own
    // challenge; an empty key (the launcher's) leaves the bytes as they are.
    const size_t keyLength = secretKey ? std::strlen(secretKey) : 0;
    if (keyLength == 0 || challenge.empty()) return;
    online::Rc4State rc4{};
    online::Rc4SetKey(&rc4, reinterpret_cast<const uint8_t*>(secretKey), static_cast<uint32_t>(keyLength));
    auto* bytes = reinterpret_cast<uint8_t*>(challenge.data());
    online::Rc4Apply(&rc4, bytes, bytes, static_cast<uint32_t>(challenge.size()));
}

std::string qrv1_encode_challenge(const std::string& bytes) {
    // Zero bytes fill the last group of three, so no fill characters follow.
    const size_t groups = (bytes.size() + 2) / 3;
    std::vector<unsigned char> filled(groups * 3, 0);
    std::memcpy(filled.data(), bytes.data(), bytes.size());
    std::vector<char> text(groups * 4 + 1, '\0');
    online::OnlineBase64Encode(filled.data(), text.data(), static_cast<int>(filled.size()), 0);
    return std::string(text.data(), groups * 4);
}

}  // namespace mv2::qrv1
