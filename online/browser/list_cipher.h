#pragma once

#include "online/core/crypto/rc4.h"

#include <cstddef>
#include <cstdint>

namespace mv2::online {

// The cipher of the master's list reply (docs/online.md): RC4 keyed by the 8-byte
// client challenge with the reply's salt and the game's secret key mixed in, with
// the first 256 keystream bytes dropped.

constexpr size_t ListChallengeLength = 8;
constexpr uint8_t ListHeaderLengthMask = 0xEC;
constexpr uint8_t ListSaltLengthMask = 0xEA;

struct ListCipher {
    Rc4State rc4;
};

void ListCipherInit(ListCipher* cipher, const char challenge[ListChallengeLength], const uint8_t* salt,
                    size_t saltLength, const char* secretKey);
void ListCipherApply(ListCipher* cipher, uint8_t* bytes, size_t length);

}  // namespace mv2::online
