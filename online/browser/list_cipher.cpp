/*
 * Keys an RC4 stream for one list reply and applies it in place, where ListCipherApply must get
 * the encrypted bytes once and in order, because its calls move the keystream on.
 */
#include "online/browser/list_cipher.h"

#include <cstring>

namespace mv2::online {

namespace {

constexpr size_t droppedKeystream = 256;

uint8_t rotateLeft(uint8_t v) { return static_cast<uint8_t>((v << 1) | (v >> 7)); }

}  // namespace

void ListCipherInit(ListCipher* cipher, const char challenge[ListChallengeLength], const uint8_t* salt,
                    size_t saltLength, const char* secretKey) {
    uint8_t key[ListChallengeLength];
    std::memcpy(key, challenge, sizeof key);
    // A salt longer than eight bytes wraps round: salt[8] is mixed into key[0] again.
    for (size_t j = 0; j < saltLength; ++j) key[j % sizeof key] ^= salt[j];
    const size_t secretLength = secretKey ? std::strlen(secretKey) : 0;
    for (size_t j = 0; j < secretLength; ++j) key[j % sizeof key] ^= rotateLeft(static_cast<uint8_t>(secretKey[j]));
    *cipher = ListCipher{};
    Rc4SetKey(&cipher->rc4, key, sizeof key);
    // The zeros are of no interest; applying them just moves the stream on.
    uint8_t discard[droppedKeystream] = {};
    Rc4Apply(&cipher->rc4, discard, discard, sizeof discard);
}

void ListCipherApply(ListCipher* cipher, uint8_t* bytes, size_t length) {
    Rc4Apply(&cipher->rc4, bytes, bytes, static_cast<uint32_t>(length));
}

}  // namespace mv2::online
