/*
 * Checks the RSA public-key encryption by letting OpenSSL decrypt its output, and checks the
 * source of non-zero random bytes. One key pair is generated for the whole suite, and each test
 * converts its modulus and exponent to the client's big integers. Round trips, the length limit,
 * fresh padding and a modulus of the wrong size are covered.
 */
#include "online/core/crypto/rsa.h"

#include "online/core/os_random.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstring>
#include <vector>

namespace mv2::online {
namespace {

// An OpenSSL key pair; the public half goes to our encryption, the private half
// checks what comes out.
class RsaTest : public ::testing::Test {
protected:
    // Key generation is slow, so the tests share one pair and only read it.
    static void SetUpTestSuite() { keyPair = EVP_RSA_gen(1024); }
    static void TearDownTestSuite() { EVP_PKEY_free(keyPair); }

    void SetUp() override {
        ASSERT_NE(keyPair, nullptr);
        key.modulus = bigIntParam(OSSL_PKEY_PARAM_RSA_N);
        key.exponent = bigIntParam(OSSL_PKEY_PARAM_RSA_E);
    }

    static BigInt bigIntParam(const char* name) {
        // OpenSSL allocates the number when given a null pointer, and the caller has to free it.
        BIGNUM* bn = nullptr;
        EXPECT_EQ(EVP_PKEY_get_bn_param(keyPair, name, &bn), 1);
        // BN_bn2bin writes big-endian bytes without leading zeros, so the size comes from the
        // number itself: 128 bytes for a 1024-bit modulus.
        std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(bn)));
        BN_bn2bin(bn, bytes.data());
        BN_free(bn);
        BigInt v{};
        EXPECT_EQ(BigIntFromBytes(&v, bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
        return v;
    }

    // Empty when OpenSSL refuses the ciphertext.
    static std::vector<uint8_t> decrypt(const uint8_t* cipher, size_t length, bool* ok) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(keyPair, nullptr);
        std::vector<uint8_t> out(256);
        // Goes in as the room in the buffer and comes back as the length of the plaintext.
        size_t outLength = out.size();
        *ok = EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_decrypt(ctx, out.data(), &outLength, cipher, length) == 1;
        EVP_PKEY_CTX_free(ctx);
        out.resize(*ok ? outLength : 0);
        return out;
    }

    static EVP_PKEY* keyPair;
    RsaPublicKey key{};
};
EVP_PKEY* RsaTest::keyPair = nullptr;

TEST_F(RsaTest, OpenSslDecryptsWhatWeEncrypt) {
    // PKCS #1 v1.5 padding takes at least 11 bytes of the 128-byte block, which leaves 117 as the
    // longest message. Zero is the other limit.
    for (uint32_t length : {0u, 1u, 48u, 117u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> plain(length);
        // The longest message also holds a zero byte: at i = 73 the value is 512, which is cut to
        // 0. It must not be mistaken for the zero that ends the padding.
        for (uint32_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
        uint8_t cipher[RsaBlockBytes];
        ASSERT_EQ(RsaPublicEncrypt(&key, plain.data(), length, cipher), 0);
        bool ok = false;
        const std::vector<uint8_t> back = decrypt(cipher, sizeof cipher, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back, plain);
    }
}

TEST_F(RsaTest, MoreThan117BytesAreRefusedAndTheOutputIsUntouched) {
    std::vector<uint8_t> plain(118, 0x42);
    uint8_t cipher[RsaBlockBytes];
    // A known fill makes a write by the refused call visible.
    std::memset(cipher, 0xEE, sizeof cipher);
    EXPECT_EQ(RsaEncryptBlock(cipher, 118, &key, plain.data()), -1);
    for (uint8_t b : cipher) ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(RsaEncryptBlock(cipher, 117, &key, plain.data()), 0);
}

TEST_F(RsaTest, PaddingIsFreshForEveryMessage) {
    const uint8_t secret[48] = {1, 2, 3};
    uint8_t first[RsaBlockBytes], second[RsaBlockBytes];
    ASSERT_EQ(RsaPublicEncrypt(&key, secret, sizeof secret, first), 0);
    ASSERT_EQ(RsaPublicEncrypt(&key, secret, sizeof secret, second), 0);
    // Key and message are the same in both calls, so only the random padding can make the blocks
    // differ.
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
}

TEST_F(RsaTest, AKeyThatIsNotTenTwentyFourBitsIsRefused) {
    RsaPublicKey small{};
    // 64 bytes with the top bit set make a 512-bit modulus. The exponent is the usual 65537, so
    // the size of the modulus is what gets the key refused.
    const uint8_t modulus[64] = {0xC1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0,
                                 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0,
                                 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    const uint8_t e[] = {0x01, 0x00, 0x01};
    BigIntFromBytes(&small.modulus, modulus, sizeof modulus);
    BigIntFromBytes(&small.exponent, e, sizeof e);
    uint8_t cipher[RsaBlockBytes];
    EXPECT_EQ(RsaPublicEncrypt(&small, e, 1, cipher), -1);
}

TEST(FillRandomNonZero, GivesOnlyNonZeroBytesAndReportsAFailingSource) {
    std::vector<uint8_t> buffer(4096);
    // 4096 random bytes would hold about 16 zeros on average, so a fill that let them through
    // would almost surely be noticed.
    ASSERT_EQ(FillRandomNonZero(buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
    for (uint8_t b : buffer) ASSERT_NE(b, 0);
    // A source that yields zeros forever, then none at all.
    OnlineSetSecureRandomSource([](void* p, size_t n) {
        std::memset(p, 0, n);
        return 0;
    });
    // Zeros never supply a usable byte, so the fill has to give up and report failure instead of
    // trying forever.
    EXPECT_EQ(FillRandomNonZero(buffer.data(), 8), -1);
    OnlineSetSecureRandomSource([](void*, size_t) { return -1; });
    EXPECT_EQ(FillRandomNonZero(buffer.data(), 8), -1);
    // The source stays installed beyond this test, so the failing one has to be removed.
    OnlineSetSecureRandomSource(nullptr);
}

}  // namespace
}  // namespace mv2::online
