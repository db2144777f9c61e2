#pragma once

#include <cstdint>

namespace mv2::online {

constexpr int Sha1Success = 0;
constexpr int Sha1Null = 1;          // a null argument (returned, never stored)
constexpr int Sha1InputTooLong = 1;  // stored: the message exceeded 2^64 bits
constexpr int Sha1StateError = 3;    // stored: input after the digest was taken
constexpr uint32_t Sha1DigestBytes = 20;

struct Sha1State {
    uint32_t hash[5];
    uint32_t lengthLow;  // message length in bits
    uint32_t lengthHigh;
    uint8_t block[64];
    uint16_t blockIndex;
    int computed;
    int error;
};

int Sha1Begin(Sha1State* state);
// 0; 1 for null arguments; 3 once the digest was taken (the state keeps that
// error and every later call returns it).
int Sha1Absorb(Sha1State* state, const uint8_t* bytes, uint32_t length);
// The state's error code; 0 with the digest (five big-endian words) written. The
// padding runs once; a second call copies the same digest again.
int Sha1Finish(Sha1State* state, uint8_t digest[Sha1DigestBytes]);

}  // namespace mv2::online
