#include "online/core/crypto/rsa.h"

#include "online/core/os_random.h"

#include <cstring>

namespace mv2::online {

namespace {

// The padding of a 128-byte block is fixed in size; the modulus must be exactly
// 1024 bits, or the block would not be below it (smaller keys) or would not be the
// padding a peer expects (larger keys).
bool isThousandTwentyFourBitModulus(const BigInt& modulus) {
    if (modulus.length > BigIntWords) return false;
    uint32_t n = modulus.length;
    while (n > 0 && modulus.data[n - 1] == 0) --n;
    return n == RsaBlockBytes / 4 && (modulus.data[n - 1] & 0x80000000u) != 0;
}

}  // namespace

int FillRandomNonZero(uint8_t* buffer, uint32_t length) {
    if (length == 0) return 0;
    if (!buffer || OnlineSecureRandom(buffer, length) != 0) return -1;
    // Zero bytes are drawn again until none is left, keeping the rest uniform over 1..255.
    for (uint32_t i = 0; i < length; ++i) {
        int guard = 0;
        while (buffer[i] == 0) {
            if (++guard > 64 || OnlineSecureRandom(&buffer[i], 1) != 0) return -1;
        }
    }
    return 0;
}

int RsaEncryptBlock(uint8_t* output, uint32_t length, const RsaPublicKey* key, const uint8_t* plaintext) {
    if (!output || !key || (length > 0 && !plaintext)) return -1;
    if (length > RsaMaxPlaintext || !isThousandTwentyFourBitModulus(key->modulus)) return -1;

    uint8_t block[RsaBlockBytes];
    const uint32_t padding = RsaBlockBytes - 3 - length;
    block[0] = 0x00;
    block[1] = 0x02;
    if (FillRandomNonZero(block + 2, padding) != 0) return -1;
    block[2 + padding] = 0x00;
    if (length > 0) std::memcpy(block + 3 + padding, plaintext, length);

    BigInt message{};
    BigInt cipher{};
    const bool ok = BigIntFromBytes(&message, block, RsaBlockBytes) &&
                    BigIntPowMod(&message, &key->exponent, &key->modulus, &cipher);
    // The padding is a secret of this message: leave nothing of it on the stack.
    volatile uint8_t* wipe = block;
    for (uint32_t i = 0; i < RsaBlockBytes; ++i) wipe[i] = 0;
    std::memset(message.data, 0, sizeof message.data);
    if (!ok) return -1;
    return BigIntToBytes(&cipher, output) ? 0 : -1;
}

int RsaPublicEncrypt(const RsaPublicKey* key, const uint8_t* plaintext, uint32_t length, uint8_t* output) {
    return RsaEncryptBlock(output, length, key, plaintext);
}

}  // namespace mv2::online
