#pragma once

#include "online/core/crypto/big_int.h"

#include <cstdint>

namespace mv2::online {

struct RsaPublicKey {
    BigInt modulus;
    BigInt exponent;
};

// PKCS#1 v1.5 encryption (block type 2) in a fixed block of 128 bytes, so the
// key must have a 1024-bit modulus. At most 117 bytes of plaintext.
constexpr uint32_t RsaBlockBytes = 128;
constexpr uint32_t RsaMaxPlaintext = RsaBlockBytes - 11;

// 0 with the 128-byte ciphertext in the output, -1 when the plaintext is longer
// than 117 bytes, the modulus is not 1024 bits, random padding could not be had
// or an arithmetic step fails; the output is then untouched.
int RsaPublicEncrypt(const RsaPublicKey* key, const uint8_t* plaintext, uint32_t length, uint8_t* output);
int RsaEncryptBlock(uint8_t* output, uint32_t length, const RsaPublicKey* key, const uint8_t* plaintext);

// Fills the buffer with unpredictable bytes 1..255. 0 on success, -1 when the
// system's random source failed.
int FillRandomNonZero(uint8_t* buffer, uint32_t length);

}  // namespace mv2::online
