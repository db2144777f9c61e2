/*
 * Checks the big integer functions on hand-made word arrays and compares modular powers with those
 * of OpenSSL. Numbers cross between the two libraries as big-endian byte strings through the two
 * conversion helpers. Words are stored least significant first, with a separate length, and a
 * function returns 1 on success and 0 when it refuses.
 */
#include "online/core/crypto/big_int.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <algorithm>
#include <random>
#include <vector>

namespace mv2::online {
namespace {

BigInt fromBn(const BIGNUM* bn) {
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, bytes.data());
    BigInt v{};
    EXPECT_EQ(BigIntFromBytes(&v, bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    return v;
}

// Writes four bytes per word; leading zero bytes do not change the value BN_bin2bn reads. The
// caller frees the result.
BIGNUM* toBn(const BigInt& v) {
    std::vector<uint8_t> bytes(v.length * 4);
    EXPECT_EQ(BigIntToBytes(&v, bytes.data()), 1);
    return BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr);
}

TEST(BigInt, BytesAreReadBigEndianWithAShortLeadingWord) {
    const uint8_t five[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    BigInt v{};
    ASSERT_EQ(BigIntFromBytes(&v, five, 5), 1);
    EXPECT_EQ(v.length, 2u);
    EXPECT_EQ(v.data[1], 0x00000001u);
    EXPECT_EQ(v.data[0], 0x02030405u);
    uint8_t out[8];
    ASSERT_EQ(BigIntToBytes(&v, out), 1);
    const uint8_t expected[] = {0, 0, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(expected, expected + 8));
}

TEST(BigInt, MoreBytesThanItHoldsAreRefused) {
    // One byte more than the 64 words (256 bytes) that a value holds.
    std::vector<uint8_t> bytes(257, 0xFF);
    BigInt v{};
    // A marker: the refused read must leave the old length in place.
    v.length = 7;
    EXPECT_EQ(BigIntFromBytes(&v, bytes.data(), 257), 0);
    EXPECT_EQ(v.length, 7u);
    EXPECT_EQ(BigIntFromBytes(&v, bytes.data(), 256), 1);
    EXPECT_EQ(v.length, 64u);
    // A length beyond the 64 words must be refused before the data is read.
    v.length = 65;
    uint8_t out[4 * 65];
    EXPECT_EQ(BigIntToBytes(&v, out), 0);
}

TEST(BigInt, ArithmeticRefusesResultsThatDoNotFit) {
    // The value 2^64 - 1. Adding 1 gives 2^64, which needs a third word, so a result capacity of 2
    // is refused and 3 is enough.
    const uint32_t max[] = {0xFFFFFFFF, 0xFFFFFFFF};
    const uint32_t one[] = {1, 0, 0};
    uint32_t r[3];
    uint32_t n = 0;
    EXPECT_EQ(BigIntAdd(max, 2, one, 3, r, 2, &n), 0);
    ASSERT_EQ(BigIntAdd(max, 2, one, 3, r, 3, &n), 1);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(r[2], 1u);
    // The difference would be negative, and the values have no sign.
    EXPECT_EQ(BigIntSub(one, 3, max, 2, r, 3, &n), 0);
    ASSERT_EQ(BigIntSub(max, 2, one, 1, r, 3, &n), 1);
    EXPECT_EQ(r[0], 0xFFFFFFFEu);
    EXPECT_EQ(BigIntCompare(one, 3, one, 1), 0);  // leading zero words are trimmed
    EXPECT_EQ(BigIntCompare(one, 1, max, 2), -1);
    // The product of two two-word maxima fills four words; only three are offered.
    EXPECT_EQ(BigIntMul(max, 2, max, 2, r, 3, &n), 0);
    const uint32_t zero[] = {0};
    uint32_t q[2], rest[2], ql = 0, rl = 0;
    // The divisor comes first in the argument list, so this divides by zero.
    EXPECT_EQ(BigIntDivMod(zero, 1, max, 2, q, &ql, rest, &rl), 0);
    // A dividend wider than 64 words gives a remainder but no quotient.
    uint32_t wide[65] = {};
    // Word 64 counts from bit 2048, so the value is 2^2048.
    wide[64] = 1;
    const uint32_t seven[] = {7};
    uint32_t wideQuotient[65];
    EXPECT_EQ(BigIntDivMod(seven, 1, wide, 65, wideQuotient, &ql, rest, &rl), 0);
    ASSERT_EQ(BigIntDivMod(seven, 1, wide, 65, nullptr, nullptr, rest, &rl), 1);
    EXPECT_EQ(rest[0], 4u);  // 2^2048 = 2^(3 * 682 + 2), and 2^3 = 1 mod 7
}

TEST(BigInt, PowModAgreesWithOpenSsl) {
    BN_CTX* ctx = BN_CTX_new();
    // The fixed seed repeats only the word-sized exponents; BN_rand draws from OpenSSL's own
    // generator, so the other numbers differ from run to run.
    std::mt19937 random(12345);
    for (int bits : {31, 64, 200, 1024, 2047}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(bits);
            BIGNUM* m = BN_new();
            BIGNUM* b = BN_new();
            BIGNUM* e = BN_new();
            BIGNUM* expected = BN_new();
            // An odd modulus of the given size; a base that may exceed it.
            BN_rand(m, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
            // Up to 16 bits wider than the modulus, so the base may need reducing first, but
            // capped at the 2048 bits a BigInt holds.
            BN_rand(b, std::min(bits + 16, 2048), BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
            // Round 0 uses 65537, round 1 a random 32-bit exponent, and round 2 replaces it with
            // one as wide as the modulus.
            BN_set_word(e, round == 0 ? 65537 : random());
            if (round == 2) BN_rand(e, bits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
            BN_mod_exp(expected, b, e, m, ctx);
            BigInt bm = fromBn(m), bb = fromBn(b), be = fromBn(e), result{};
            ASSERT_EQ(BigIntPowMod(&bb, &be, &bm, &result), 1);
            BIGNUM* got = toBn(result);
            EXPECT_EQ(BN_cmp(got, expected), 0);
            BN_free(got);
            BN_free(m);
            BN_free(b);
            BN_free(e);
            BN_free(expected);
        }
    }
    BN_CTX_free(ctx);
}

TEST(BigInt, PowModRefusesAnEvenOrZeroModulus) {
    // Each initialiser gives the length, then the words from the lowest up. The zero has two
    // words, so it must be recognised by value and not by length.
    BigInt base{1, {3}}, exponent{1, {5}}, even{1, {10}}, zero{2, {0, 0}}, result{};
    EXPECT_EQ(BigIntPowMod(&base, &exponent, &even, &result), 0);
    EXPECT_EQ(BigIntPowMod(&base, &exponent, &zero, &result), 0);
    BigInt odd{1, {11}};
    ASSERT_EQ(BigIntPowMod(&base, &exponent, &odd, &result), 1);
    EXPECT_EQ(result.data[0], 1u);  // 3^5 = 243 = 22 * 11 + 1
    // An exponent without words counts as zero, and 3^0 = 1.
    BigInt none{0, {}};
    ASSERT_EQ(BigIntPowMod(&base, &none, &odd, &result), 1);
    EXPECT_EQ(result.data[0], 1u);
}

}  // namespace
}  // namespace mv2::online
