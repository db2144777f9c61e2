#pragma once

#include <cstdint>

namespace mv2::online {

constexpr uint32_t Md5DigestBytes = 16;
// 32 lower-case hex characters and a NUL.
constexpr uint32_t Md5HexBytes = 33;

struct Md5State {
    uint32_t state[4];
    uint32_t lengthLow;  // message length in bits
    uint32_t lengthHigh;
    uint8_t buffer[64];
};
static_assert(sizeof(Md5State) == 88);

void Md5Begin(Md5State* state);
void Md5Absorb(Md5State* state, const uint8_t* bytes, uint32_t length);
// Writes the digest (four little-endian words) and clears the whole state.
void Md5Finish(Md5State* state, uint8_t digest[Md5DigestBytes]);

// The digest as lower-case hex text, high nibble first.
void Md5ToHex(const uint8_t digest[Md5DigestBytes], char text[Md5HexBytes]);
void Md5HexOfBuffer(const uint8_t* bytes, uint32_t length, char text[Md5HexBytes]);

}  // namespace mv2::online
