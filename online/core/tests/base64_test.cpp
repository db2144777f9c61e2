/*
 * Checks the encoder and decoder against fixed strings, and against each other for the three
 * variants. The two helpers size a guarded buffer, call the codec and hand back a string, so the
 * tests compare plain values. The decoder reports its size through an out parameter, which the
 * helper cuts the buffer by.
 */
#include "online/core/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace mv2::online {
namespace {

std::string encode(const std::string& bytes, int variant) {
    // One group of four per three bytes begun, plus the terminator: 2 bytes give 4 * 1 + 1 = 5.
    // The '#' fill shows whether the NUL really lands in the last slot.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '#');
    OnlineBase64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), out.data(), static_cast<int>(bytes.size()),
                       variant);
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    return out;
}

// Decodes into a buffer pre-filled with 0x55 and returns the bytes claimed.
std::string decode(const std::string& text, int variant, int length = -1) {
    // Room for three bytes per group begun and one spare: 8 characters give 3 * 2 + 1 = 7.
    std::string out(3 * ((text.size() + 3) / 4) + 1, '\x55');
    int n = -1;
    OnlineBase64Decode(text.c_str(), reinterpret_cast<unsigned char*>(out.data()),
                       length < 0 ? static_cast<int>(text.size()) : length, &n, variant);
    // A refused text claims no bytes but must still leave an empty C string.
    if (n == 0 && !text.empty()) {
        EXPECT_EQ(out[0], '\0');
    }
    return out.substr(0, static_cast<size_t>(n));
}

TEST(Base64, TheThreeAlphabetsDifferInTheirLastTwoCharactersAndPad) {
    const std::string fbff("\xFB\xFF", 2);
    // The bits 111110 111111 1111(00) are the values 62, 63 and 60, so both variant-specific
    // characters and one pad appear.
    EXPECT_EQ(encode(fbff, 0), "+/8=");
    EXPECT_EQ(encode(fbff, 1), "[]8_");
    EXPECT_EQ(encode(fbff, 2), "-_8=");
    EXPECT_EQ(encode(fbff, 9), "+/8=");  // any other value is the standard alphabet
    EXPECT_EQ(encode("a", 0), "YQ==");
    EXPECT_EQ(encode("a", 1), "YQ__");
    EXPECT_EQ(encode("a", 2), "YQ==");
    for (int variant = 0; variant < 3; ++variant) EXPECT_EQ(decode(encode(fbff, variant), variant), fbff);
}

TEST(Base64, StandardVariantMatchesTheRfcVectors) {
    const char* const vectors[][2] = {{"", ""},
                                      {"f", "Zg=="},
                                      {"fo", "Zm8="},
                                      {"foo", "Zm9v"},
                                      {"foob", "Zm9vYg=="},
                                      {"fooba", "Zm9vYmE="},
                                      {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        EXPECT_EQ(encode(v[0], 0), v[1]);
        EXPECT_EQ(decode(v[1], 0), v[0]);
    }
}

TEST(Base64, DecodingStopsAtLengthPadOrNulAndRefusesForeignCharacters) {
    EXPECT_EQ(decode("Zm9vYmFy", 0, 4), "foo");
    EXPECT_EQ(decode("Zm8=Zm9v", 0), "fo");
    EXPECT_EQ(decode("Zm8_Zm9v", 1), "fo");
    // The good first group is dropped too: one foreign character empties the whole result.
    EXPECT_EQ(decode("Zm9v*mFy", 0), "");
    EXPECT_EQ(decode("Zm+v", 1), "");  // "+" is not in the alphabet of variant 1
    // Called directly, because a std::string built from this literal would end at the inner NUL
    // and the length 8 would never reach past it.
    const char withNul[] = "Zm9v\0Zm9v";
    std::string out(8, '\x55');
    int n = -1;
    OnlineBase64Decode(withNul, reinterpret_cast<unsigned char*>(out.data()), 8, &n, 0);
    EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), "foo");
}

}  // namespace
}  // namespace mv2::online
