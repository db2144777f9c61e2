/*
 * Encrypts and decrypts with RC4, one operation for both: the key shuffles a permutation of 256
 * bytes, which then yields one keystream byte per data byte while being shuffled further. The key
 * must be set before data is applied.
 */
#include "online/core/crypto/rc4.h"

#include <utility>

namespace mv2::online {

void Rc4SetKey(Rc4State* state, const uint8_t* key, uint32_t keyLength) {
    if (!state || !key || keyLength == 0) return;
    for (int k = 0; k < 256; ++k) state->permutation[k] = static_cast<uint8_t>(k);
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<uint8_t>(j + state->permutation[k] + key[k % keyLength]);
        std::swap(state->permutation[k], state->permutation[j]);
    }
    state->i = 0;
    state->j = 0;
}

void Rc4Apply(Rc4State* state, const uint8_t* source, uint8_t* destination, uint32_t length) {
    if (!state || !source || !destination) return;
    uint8_t i = state->i;
    uint8_t j = state->j;
    uint8_t* s = state->permutation;
    for (uint32_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        destination[n] = source[n] ^ s[static_cast<uint8_t>(s[i] + s[j])];
    }
    // Saving the indexes lets the next call continue the keystream, so data may be split at any
    // point.
    state->i = i;
    state->j = j;
}

}  // namespace mv2::online
