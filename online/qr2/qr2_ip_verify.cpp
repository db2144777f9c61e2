/*
 * Makes an asker prove that it receives at the address it sends from. issueIpChallenge stores four
 * random bytes for an address and port, takeIpChallenge accepts them back once, and
 * expireIpChallenges clears what was not used. All three share the record's fixed table, where a
 * cleared entry is a free one.
 */
#include "online/core/online_clock.h"
#include "online/core/os_random.h"
#include "online/qr2/qr2_internal.h"

#include <cstring>

namespace mv2::online::qr2 {

namespace {

constexpr uint32_t challengeLifetimeMs = 4000;
constexpr int perAskerLimit = 5;

bool isFree(const QR2IpChallenge& c) { return c.client.sin_family == 0 && c.client.sin_addr.s_addr == 0; }

bool sameAsker(const QR2IpChallenge& c, const sockaddr_in& from) {
    return !isFree(c) && c.client.sin_addr.s_addr == from.sin_addr.s_addr && c.client.sin_port == from.sin_port;
}

}  // namespace

int32_t challengeValue(const uint8_t challenge[4]) {
    return static_cast<int32_t>(uint32_t(challenge[0]) | (uint32_t(challenge[1]) << 8) |
                                (uint32_t(challenge[2]) << 16) | (uint32_t(challenge[3]) << 24));
}

bool issueIpChallenge(qr2_record* r, const sockaddr_in& from, uint8_t challenge[4]) {
    int held = 0;
    QR2IpChallenge* free = nullptr;
    // The scan goes on past the first free entry, since the asker's own entries may lie anywhere
    // in the table.
    for (QR2IpChallenge& c : r->challenges) {
        if (sameAsker(c, from)) ++held;
        if (!free && isFree(c)) free = &c;
    }
    if (!free || held > perAskerLimit) return false;
    // Whoever could guess it could answer for an address it does not hold.
    if (OnlineSecureRandom(challenge, 4) != 0) return false;
    // The entry is claimed only now, so a failed random call leaves it free.
    free->client = from;
    free->client.sin_family = AF_INET;
    std::memcpy(free->challenge, challenge, 4);
    free->issuedMs = OnlineTicks();
    return true;
}

bool takeIpChallenge(qr2_record* r, const sockaddr_in& from, const uint8_t quoted[4]) {
    // The asker quotes the value in network order: most significant byte first.
    const uint32_t value =
        (uint32_t(quoted[0]) << 24) | (uint32_t(quoted[1]) << 16) | (uint32_t(quoted[2]) << 8) | quoted[3];
    // Stored bytes 01 02 03 04 went out as the text 67305985, which the asker quotes as 04 03 02
    // 01. A match clears the entry, so a second query needs a new challenge.
    for (QR2IpChallenge& c : r->challenges) {
        if (sameAsker(c, from) && static_cast<uint32_t>(challengeValue(c.challenge)) == value) {
            c = QR2IpChallenge{};
            return true;
        }
    }
    return false;
}

void expireIpChallenges(qr2_record* r) {
    const uint32_t now = OnlineTicks();
    for (QR2IpChallenge& c : r->challenges) {
        // Age is tested only here, so an entry stays usable until the first tick after its four
        // seconds.
        if (!isFree(c) && now - c.issuedMs > challengeLifetimeMs) c = QR2IpChallenge{};
    }
}

}  // namespace mv2::online::qr2
