/*
 * Checks MD5 and SHA-1 against published test messages, and checks how their states behave between
 * calls. Both follow the order begin, absorb any number of times, finish. The MD5 tests also
 * compare the one-call form with piecewise input, while the SHA-1 tests follow the error code that
 * each call returns and the state keeps.
 */
#include "online/core/crypto/md5.h"
#include "online/core/crypto/sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace mv2::online {
namespace {

const uint8_t* bytesOf(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// High half of each byte first: 0xa9 becomes "a9".
std::string hex(const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

TEST(Md5, MatchesTheRfcTestSuite) {
    const char* const suite[][2] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& t : suite) {
        char text[Md5HexBytes];
        Md5HexOfBuffer(bytesOf(t[0]), static_cast<uint32_t>(std::strlen(t[0])), text);
        EXPECT_STREQ(text, t[1]) << '"' << t[0] << '"';
    }
}

TEST(Md5, PiecewiseInputGivesTheSameDigestAndFinishClearsTheState) {
    const std::string message(1000, 'q');
    char whole[Md5HexBytes];
    Md5HexOfBuffer(bytesOf(message.c_str()), static_cast<uint32_t>(message.size()), whole);
    Md5State s;
    Md5Begin(&s);
    // The piece sizes run 1, 14, 27, 40, 53, 66, 79, 22 and so on, so pieces start at varying
    // offsets in the 64-byte block and some span more than a block. The last one is cut to what
    // remains.
    for (size_t at = 0, step = 1; at < message.size(); at += step, step = step % 70 + 13) {
        Md5Absorb(&s, bytesOf(message.c_str()) + at, static_cast<uint32_t>(std::min(step, message.size() - at)));
    }
    uint8_t digest[Md5DigestBytes];
    Md5Finish(&s, digest);
    char text[Md5HexBytes];
    Md5ToHex(digest, text);
    EXPECT_STREQ(text, whole);
    const Md5State zero{};
    // Compares the whole state, so no trace of the message may stay in it after the finish.
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
}

// Absorbs the same piece repeatedly, so a million-byte message needs no buffer of that size. Every
// step must report 0.
std::string sha1Of(const std::string& piece, int repeat) {
    Sha1State s;
    EXPECT_EQ(Sha1Begin(&s), 0);
    for (int i = 0; i < repeat; ++i)
        EXPECT_EQ(Sha1Absorb(&s, bytesOf(piece.c_str()), static_cast<uint32_t>(piece.size())), 0);
    uint8_t digest[Sha1DigestBytes];
    EXPECT_EQ(Sha1Finish(&s, digest), 0);
    return hex(digest, sizeof digest);
}

TEST(Sha1, MatchesTheRfcTestSuite) {
    EXPECT_EQ(sha1Of("abc", 1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes leave no room for the padding byte and the 8-byte length in the first block, so the
    // padding needs a second one.
    EXPECT_EQ(sha1Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1Of("a", 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // The piece is exactly one 64-byte block, absorbed ten times.
    EXPECT_EQ(sha1Of("0123456701234567012345670123456701234567012345670123456701234567", 10),
              "dea356a2cddd90c7a7ecedc5ebb563934f460452");
    EXPECT_EQ(sha1Of("", 1), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, InputAfterTheDigestIsAStickyError) {
    Sha1State s;
    Sha1Begin(&s);
    Sha1Absorb(&s, bytesOf("abc"), 3);
    uint8_t first[Sha1DigestBytes], second[Sha1DigestBytes];
    EXPECT_EQ(Sha1Finish(&s, first), 0);
    EXPECT_EQ(Sha1Finish(&s, second), 0);  // the digest is copied again, not padded again
    EXPECT_EQ(hex(second, sizeof second), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Error 3 marks input after the finish. It is stored, so a later finish returns it as well,
    // instead of the digest.
    EXPECT_EQ(Sha1Absorb(&s, bytesOf("d"), 1), 3);
    EXPECT_EQ(Sha1Absorb(&s, bytesOf("d"), 1), 3);
    EXPECT_EQ(Sha1Finish(&s, second), 3);
    EXPECT_EQ(s.error, 3);

    EXPECT_EQ(Sha1Begin(nullptr), 1);
    Sha1Begin(&s);
    // A null pointer with a length is refused with 1, but the state stays usable.
    EXPECT_EQ(Sha1Absorb(&s, nullptr, 4), 1);
    EXPECT_EQ(Sha1Absorb(nullptr, bytesOf("a"), 1), 1);
    EXPECT_EQ(Sha1Finish(&s, first), 0);  // a refused argument is not stored

    // A message of 2^64 bits is one bit too long to count.
    Sha1Begin(&s);
    // The two words count bits. Setting them to 2^64 - 8 by hand stands for a message too long to
    // absorb here; one more byte overflows the count.
    s.lengthLow = 0xFFFFFFF8u;
    s.lengthHigh = 0xFFFFFFFFu;
    EXPECT_EQ(Sha1Absorb(&s, bytesOf("a"), 1), 1);
    // Unlike a null argument, the overflow is stored: it comes back from further input and from
    // the finish.
    EXPECT_EQ(Sha1Absorb(&s, bytesOf("a"), 1), 1);
    EXPECT_EQ(Sha1Finish(&s, first), 1);
}

}  // namespace
}  // namespace mv2::online
