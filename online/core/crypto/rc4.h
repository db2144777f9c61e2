#pragma once

#include <cstdint>

namespace mv2::online {

// The stream cipher's state: the two indexes, then the permutation (258 bytes).
struct Rc4State {
    uint8_t i;
    uint8_t j;
    uint8_t permutation[256];
};

// The key schedule over the whole key; no keystream bytes are dropped. A missing
// or empty key leaves the state as it was.
void Rc4SetKey(Rc4State* state, const uint8_t* key, uint32_t keyLength);
// destination = source XOR keystream (the two may be the same buffer).
void Rc4Apply(Rc4State* state, const uint8_t* source, uint8_t* destination, uint32_t length);

}  // namespace mv2::online
