#include "online/peer/peer_challenge.h"

#include "online/core/os_random.h"

namespace mv2::online {

const char PeerHandshakeConstant[PeerTokenLength + 1] = "d4e1a9c07f3b5268e2c94b1f60a7d385";

namespace {

constexpr int firstPrintable = 33;
constexpr int printableCount = 94;  // 33..126
// Positions of a response that carry random characters only.
constexpr int randomPositionA = 0;
constexpr int randomPositionB = 13;

// The low bit that character i (from 1 on) must have: it ties each character to the
// one before it, the first one and its position, so a receiver can tell a challenge
// of this transport from any other 32 characters.
int parityBit(const char* challenge, int i) {
    const auto previous = static_cast<unsigned char>(challenge[i - 1]);
    const auto first = static_cast<unsigned char>(challenge[0]);
    return ((previous >> 1) ^ (first >> 3) ^ i) & 1;
}

bool printable(char c) { return c >= firstPrintable && c < firstPrintable + printableCount; }

char randomPrintable(unsigned char r) { return static_cast<char>(firstPrintable + r % printableCount); }

}  // namespace

bool PeerMakeChallenge(char challenge[PeerTokenLength]) {
    unsigned char random[PeerTokenLength];
    if (OnlineSecureRandom(random, sizeof random) != 0) return false;
    challenge[0] = randomPrintable(random[0]);
    for (int i = 1; i < PeerTokenLength; ++i) {
        // 34..124 in even steps, then the parity bit: 34..125, always printable.
        challenge[i] = static_cast<char>(34 + 2 * (random[i] % 46) + parityBit(challenge, i));
    }
    return true;
}

bool PeerChallengeIsGenuine(const char challenge[PeerTokenLength]) {
    if (!printable(challenge[0])) return false;
    for (int i = 1; i < PeerTokenLength; ++i) {
        if (!printable(challenge[i]) || (challenge[i] & 1) != parityBit(challenge, i)) return false;
    }
    return true;
}

bool PeerMakeResponse(const char challenge[PeerTokenLength], char response[PeerTokenLength]) {
    unsigned char random[PeerTokenLength];
    if (OnlineSecureRandom(random, sizeof random) != 0) return false;
    const bool genuine = PeerChallengeIsGenuine(challenge);
    for (int i = 0; i < PeerTokenLength; ++i) {
        if (!genuine || i == randomPositionA || i == randomPositionB) {
            response[i] = randomPrintable(random[i]);
            continue;
        }
        const int c = static_cast<unsigned char>(challenge[i]);
        const int next = static_cast<unsigned char>(challenge[(i + 1) % PeerTokenLength]);
        const int k = static_cast<unsigned char>(PeerHandshakeConstant[(i + c) % PeerTokenLength]);
        response[i] = static_cast<char>(firstPrintable + (7 * c + 3 * next + k + i) % printableCount);
    }
    return true;
}

bool PeerResponseMatches(const char expected[PeerTokenLength], const unsigned char* received) {
    for (int i = 0; i < PeerTokenLength; ++i) {
        if (i == randomPositionA || i == randomPositionB) continue;
        if (static_cast<unsigned char>(expected[i]) != received[i]) return false;
    }
    return true;
}

}  // namespace mv2::online
