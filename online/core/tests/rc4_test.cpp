/*
 * Checks the RC4 key setup and cipher against known results, across split calls and with unusable
 * keys. The helpers turn text into bytes, run one key over one input with a new state, and print
 * the output as hex for comparison.
 */
#include "online/core/crypto/rc4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mv2::online {
namespace {

std::string hex(const std::vector<uint8_t>& data) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : data) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::vector<uint8_t> rc4Of(const std::vector<uint8_t>& key, const std::vector<uint8_t>& input) {
    Rc4State s{};
    Rc4SetKey(&s, key.data(), static_cast<uint32_t>(key.size()));
    std::vector<uint8_t> out(input.size());
    Rc4Apply(&s, input.data(), out.data(), static_cast<uint32_t>(input.size()));
    return out;
}

// The terminating zero is left out, so "Key" gives a three-byte key.
std::vector<uint8_t> bytes(const char* text) { return {text, text + std::strlen(text)}; }

TEST(Rc4, MatchesPublishedVectors) {
    EXPECT_EQ(hex(rc4Of(bytes("Key"), bytes("Plaintext"))), "bbf316e8d940af0ad3");
    EXPECT_EQ(hex(rc4Of(bytes("Wiki"), bytes("pedia"))), "1021bf0420");
    EXPECT_EQ(hex(rc4Of(bytes("Secret"), bytes("Attack at dawn"))), "4543cb48deea40ac797757fb1333");
}

TEST(Rc4, KeystreamOfTheFortyBitKeyContinuesAcrossCalls) {
    // Keystream of key 0102030405 at offsets 0 and 16.
    const std::vector<uint8_t> key{1, 2, 3, 4, 5};
    Rc4State s{};
    Rc4SetKey(&s, key.data(), 5);
    // RC4 XORs its keystream into the input, so zeros as input make the output the keystream
    // itself.
    std::vector<uint8_t> zeros(16, 0), first(16), second(16);
    Rc4Apply(&s, zeros.data(), first.data(), 16);
    // The state carries its position on, so this call yields bytes 16 to 31 and not the first 16
    // again.
    Rc4Apply(&s, zeros.data(), second.data(), 16);
    EXPECT_EQ(hex(first), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(hex(second), "6982944f18fc82d589c403a47a0d0919");
}

TEST(Rc4, EmptyKeyLeavesTheStateAlone) {
    Rc4State s{};
    // A key setup that ran would leave a permutation of 0 to 255, so a state still full of 0xAB
    // shows that nothing was written.
    std::memset(&s, 0xAB, sizeof s);
    Rc4SetKey(&s, nullptr, 5);
    const uint8_t k = 1;
    Rc4SetKey(&s, &k, 0);
    for (uint8_t b : s.permutation) EXPECT_EQ(b, 0xAB);
}

}  // namespace
}  // namespace mv2::online
