/*
 * Makes random printable text whose low bits obey a parity rule. Characters are made front to
 * back, because each bit depends on the character before it.
 */
#include "online/core/challenge_text.h"

#include "online/core/os_random.h"

namespace mv2::online {

int OnlineChallengeParityBit(const char* challenge, int i) {
    const auto previous = static_cast<unsigned char>(challenge[i - 1]);
    const auto first = static_cast<unsigned char>(challenge[0]);
    // With 'A' (65) first and i = 1: 32 ^ 8 ^ 1 = 41, so the bit is 1.
    return ((previous >> 1) ^ (first >> 3) ^ i) & 1;
}

bool OnlineMakeParityChallenge(char* challenge, int length) {
    if (length <= 0) return true;
    unsigned char random[256];
    // Lengths over 256 are refused too.
    if (length > static_cast<int>(sizeof random) || OnlineSecureRandom(random, static_cast<size_t>(length)) != 0) {
        return false;
    }
    challenge[0] = static_cast<char>(33 + random[0] % 94);
    for (int i = 1; i < length; ++i) {
        // 34..124 in steps of two, then the parity bit: 34..125, always printable.
        challenge[i] = static_cast<char>(34 + 2 * (random[i] % 46) + OnlineChallengeParityBit(challenge, i));
    }
    return true;
}

}  // namespace mv2::online
