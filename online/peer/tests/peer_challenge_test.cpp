/*
 * Checks the 32-character tokens that the handshake exchanges: making a challenge, recognising a
 * genuine one, deriving a response and comparing responses. Most tests start from a fresh random
 * challenge and test properties that hold for whichever one comes out. One uses a fixed challenge
 * and recomputes the response independently. The last swaps the process-wide random source for a
 * failing one and must put it back.
 */
#include "online/peer/peer_challenge.h"
#include "online/core/os_random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace mv2::online {
namespace {

// Tokens carry no terminating null, so the length has to be explicit.
std::string token(const char* t) { return std::string(t, PeerTokenLength); }

TEST(PeerChallenge, FreshChallengesArePrintableGenuineAndDiffer) {
    char a[PeerTokenLength], b[PeerTokenLength];
    ASSERT_TRUE(PeerMakeChallenge(a));
    ASSERT_TRUE(PeerMakeChallenge(b));
    EXPECT_NE(token(a), token(b));
    for (char c : token(a)) {
        EXPECT_GE(c, 33);
        EXPECT_LE(c, 126);
    }
    EXPECT_TRUE(PeerChallengeIsGenuine(a));
}

TEST(PeerChallenge, AChangedCharacterBreaksTheParityRule) {
    char c[PeerTokenLength];
    ASSERT_TRUE(PeerMakeChallenge(c));
    // Flipping the low bit of a character from position 1 on breaks its own rule.
    for (int i = 1; i < PeerTokenLength; ++i) {
        char damaged[PeerTokenLength];
        std::memcpy(damaged, c, sizeof damaged);
        // The rule ties a character's low bit to bit 1 of its predecessor, bit 3 of the first
        // character and its position. Flipping a low bit therefore disturbs no other position's
        // rule, and position 0 has none of its own.
        damaged[i] ^= 1;
        EXPECT_FALSE(PeerChallengeIsGenuine(damaged)) << i;
    }
    char unprintable[PeerTokenLength];
    std::memcpy(unprintable, c, sizeof unprintable);
    unprintable[0] = ' ';
    EXPECT_FALSE(PeerChallengeIsGenuine(unprintable));
}

TEST(PeerChallenge, ResponsesMatchExceptAtTheirTwoRandomPositions) {
    char challenge[PeerTokenLength], expected[PeerTokenLength], response[PeerTokenLength];
    ASSERT_TRUE(PeerMakeChallenge(challenge));
    ASSERT_TRUE(PeerMakeResponse(challenge, expected));
    ASSERT_TRUE(PeerMakeResponse(challenge, response));
    const auto* received = reinterpret_cast<unsigned char*>(response);
    EXPECT_TRUE(PeerResponseMatches(expected, received));
    for (int i = 0; i < PeerTokenLength; ++i) {
        char changed[PeerTokenLength];
        std::memcpy(changed, response, sizeof changed);
        // The replacement differs from the original whatever that was, so a match at 0 or 13 shows
        // the position is ignored.
        changed[i] = static_cast<char>(changed[i] == '!' ? '"' : '!');
        EXPECT_EQ(PeerResponseMatches(expected, reinterpret_cast<unsigned char*>(changed)), i == 0 || i == 13) << i;
    }
}

// The derivation written out from docs/online.md, for a fixed challenge.
TEST(PeerChallenge, TheResponseFollowsTheDocumentedDerivation) {
    const char* challenge = "!\"#$%&'()*+,-./0123456789:;<=>?@";
    char fixed[PeerTokenLength];
    std::memcpy(fixed, challenge, sizeof fixed);
    // A fixed challenge need not be genuine: make it so by the rule.
    for (int i = 1; i < PeerTokenLength; ++i) {
        // For i = 1 the first character is 33, so the bit is (16 ^ 4 ^ 1) & 1 = 1 and the 34 there
        // becomes 35.
        const int bit =
            ((static_cast<unsigned char>(fixed[i - 1]) >> 1) ^ (static_cast<unsigned char>(fixed[0]) >> 3) ^ i) & 1;
        fixed[i] = static_cast<char>((fixed[i] & ~1) | bit);
        // Clearing the low bit of 33 would give 32, below the printable range; 34 or 35 keeps the
        // required bit.
        if (fixed[i] < 34) fixed[i] = static_cast<char>(34 | bit);
    }
    ASSERT_TRUE(PeerChallengeIsGenuine(fixed));
    char response[PeerTokenLength];
    ASSERT_TRUE(PeerMakeResponse(fixed, response));
    const std::string k = PeerHandshakeConstant;
    for (int i = 0; i < PeerTokenLength; ++i) {
        if (i == 0 || i == 13) continue;
        const int c = static_cast<unsigned char>(fixed[i]);
        const int next = static_cast<unsigned char>(fixed[(i + 1) % 32]);
        // The remainder plus 33 stays within 33 to 126, and the last position wraps to the first
        // character. For i = 1 both characters are 35, giving 245 + 105 + k[4] + 1 before the
        // remainder.
        EXPECT_EQ(response[i], 33 + (7 * c + 3 * next + k[static_cast<size_t>((i + c) % 32)] + i) % 94) << i;
    }
}

TEST(PeerChallenge, AForeignChallengeGetsARandomResponse) {
    char foreign[PeerTokenLength];
    std::memset(foreign, 'A', sizeof foreign);  // 32 capital A: the rule fails at once
    ASSERT_FALSE(PeerChallengeIsGenuine(foreign));
    char a[PeerTokenLength], b[PeerTokenLength];
    ASSERT_TRUE(PeerMakeResponse(foreign, a));
    ASSERT_TRUE(PeerMakeResponse(foreign, b));
    // With 30 compared positions, two random responses agree only by a negligible chance.
    EXPECT_FALSE(PeerResponseMatches(a, reinterpret_cast<unsigned char*>(b)));
}

// The derivation indexes the constant modulo 32, so a shorter one would be read past its end.
TEST(PeerChallenge, TheConstantIs32LowerCaseHexCharacters) {
    const std::string k = PeerHandshakeConstant;
    ASSERT_EQ(k.size(), 32u);
    EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(PeerChallenge, NoRandomBytesNoChallenge) {
    OnlineSetSecureRandomSource([](void*, size_t) { return -1; });
    char c[PeerTokenLength];
    EXPECT_FALSE(PeerMakeChallenge(c));
    EXPECT_FALSE(PeerMakeResponse(c, c));
    OnlineSetSecureRandomSource(nullptr);
}

}  // namespace
}  // namespace mv2::online
