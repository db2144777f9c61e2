/*
 * Makes askers prove their address before they get a full answer. The dispatcher calls
 * qrv1_asker_verified first and, when that fails, qrv1_challenge_asker. Both work on the record's
 * fixed table of challenges, and only the first clears out expired entries, so the second relies
 * on that order to find free slots.
 */
#include "online/core/os_random.h"
#include "tools/serversetup/gqueryreporting_internal.h"
#include "tools/serversetup/gqueryreporting_support.h"

#include <cstring>

#include <sys/socket.h>

namespace mv2::qrv1 {

namespace {

constexpr uint32_t kChallengeLifetimeMs = 4000;
constexpr int kPerAskerLimit = 4;
constexpr char kChallengeKey[] = "\\challenge\\";

bool isFree(const qrv1_asker_challenge& c) { return c.asker.sin_family == 0; }

bool sameAsker(const qrv1_asker_challenge& c, const sockaddr_in& from) {
    return !isFree(c) && c.asker.sin_addr.s_addr == from.sin_addr.s_addr && c.asker.sin_port == from.sin_port;
}

void expire(qrv1_record* r) {
    const uint32_t now = gs_tick_count();
    for (qrv1_asker_challenge& c : r->challenges) {
        // Unsigned subtraction stays right when the tick count wraps: issued at 4294967000 and
        // read at 100, the age is 396 ms.
        if (!isFree(c) && now - c.issuedMs > kChallengeLifetimeMs) c = qrv1_asker_challenge{};
    }
}

// Letters and digits only, so that the value never holds the pairs' backslash.
bool makeValue(char* out) {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    int filled = 0;
    // Discarded bytes can leave a draw short, so drawing repeats until all 8 characters are
    // filled.
    while (filled < kAskerChallengeLength) {
        uint8_t bytes[16];
        // Whoever could guess a challenge could answer for an address it does not hold.
        if (online::OnlineSecureRandom(bytes, sizeof bytes) != 0) return false;
        for (uint8_t b : bytes) {
            if (b >= 248 || filled == kAskerChallengeLength) continue;  // 248 = 4 x 62: no bias
            out[filled++] = alphabet[b % 62];
        }
    }
    out[kAskerChallengeLength] = '\0';
    return true;
}

}  // namespace

bool qrv1_asker_verified(qrv1_record* r, const std::string& query, const sockaddr_in& sender) {
    expire(r);
    const size_t at = query.find(kChallengeKey);
    if (at == std::string::npos) return false;
    // sizeof counts the terminator, hence the minus 1: the key is 11 characters long.
    const size_t from = at + sizeof kChallengeKey - 1;
    const size_t end = query.find('\\', from);
    const std::string quoted = query.substr(from, end == std::string::npos ? std::string::npos : end - from);
    for (qrv1_asker_challenge& c : r->challenges) {
        // sameAsker rejects free slots, so an empty quoted value cannot match a cleared entry.
        if (sameAsker(c, sender) && quoted == c.value) {
            c = qrv1_asker_challenge{};  // one challenge serves one query
            return true;
        }
    }
    return false;
}

void qrv1_challenge_asker(qrv1_record* r, size_t queryLength, const sockaddr_in& sender) {
    // 11 characters of key and 8 of value: a query under 19 bytes gets no reply.
    const size_t answerLength = sizeof kChallengeKey - 1 + kAskerChallengeLength;
    // Never more bytes back than came in: a forged sender gains nothing.
    if (queryLength < answerLength) return;
    int held = 0;
    qrv1_asker_challenge* slot = nullptr;
    for (qrv1_asker_challenge& c : r->challenges) {
        if (sameAsker(c, sender)) ++held;
        if (!slot && isFree(c)) slot = &c;
    }
    if (!slot || held >= kPerAskerLimit) return;
    // On failure the slot stays free, because its asker is written only afterwards.
    if (!makeValue(slot->value)) return;
    slot->asker = sender;
    // A nonzero family is what marks the slot as taken.
    slot->asker.sin_family = AF_INET;
    slot->issuedMs = gs_tick_count();
    const std::string answer = std::string(kChallengeKey) + slot->value;
    sendto(r->querySocket, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&sender), sizeof sender);
}

}  // namespace mv2::qrv1
