/*
 * Computes SHA-1 digests over a state that collects input byte by byte into a 64-byte block and
 * hashes each block as it fills. Begin must come first, then any number of absorbs, then finish,
 * which pads the message and closes the state to further input. Stored errors stick until the
 * state is begun again.
 */
#include "online/core/crypto/sha1.h"

#include <cstring>

namespace mv2::online {

namespace {

uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void processBlock(Sha1State* s) {
    static const uint32_t k[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        // The message words are big-endian, unlike those of MD5.
        w[t] = uint32_t(s->block[t * 4]) << 24 | uint32_t(s->block[t * 4 + 1]) << 16 |
               uint32_t(s->block[t * 4 + 2]) << 8 | uint32_t(s->block[t * 4 + 3]);
    }
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = s->hash[0], b = s->hash[1], c = s->hash[2], d = s->hash[3], e = s->hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40)
            f = b ^ c ^ d;
        else if (t < 60)
            f = (b & c) | (b & d) | (c & d);
        else
            f = b ^ c ^ d;
        const uint32_t temp = rotl(a, 5) + f + e + w[t] + k[t / 20];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    s->hash[0] += a;
    s->hash[1] += b;
    s->hash[2] += c;
    s->hash[3] += d;
    s->hash[4] += e;
    // Both the absorb loop and the padding rely on this reset to start the next block at its first
    // byte.
    s->blockIndex = 0;
}

void padMessage(Sha1State* s) {
    s->block[s->blockIndex++] = 0x80;
    // There is room for this byte because a full block is hashed at once, leaving the index at 63
    // at most. With 55 bytes held, the marker and length still fit; with 56, the index becomes 57
    // and an extra block is needed.
    if (s->blockIndex > 56) {
        while (s->blockIndex < 64) s->block[s->blockIndex++] = 0;
        processBlock(s);
    }
    while (s->blockIndex < 56) s->block[s->blockIndex++] = 0;
    for (int i = 0; i < 4; ++i) {
        s->block[56 + i] = static_cast<uint8_t>(s->lengthHigh >> (24 - 8 * i));
        s->block[60 + i] = static_cast<uint8_t>(s->lengthLow >> (24 - 8 * i));
    }
    processBlock(s);
}

}  // namespace

int Sha1Begin(Sha1State* state) {
    if (!state) return Sha1Null;
    std::memset(state, 0, sizeof *state);
    state->hash[0] = 0x67452301;
    state->hash[1] = 0xEFCDAB89;
    state->hash[2] = 0x98BADCFE;
    state->hash[3] = 0x10325476;
    state->hash[4] = 0xC3D2E1F0;
    return Sha1Success;
}

int Sha1Absorb(Sha1State* state, const uint8_t* bytes, uint32_t length) {
    if (!state) return Sha1Null;
    if (state->error) return state->error;
    // Tested before the length, so even an empty absorb after the digest was taken stores the
    // error, and finish then returns it instead of the digest.
    if (state->computed) {
        state->error = Sha1StateError;
        return Sha1StateError;
    }
    if (length == 0) return Sha1Success;
    if (!bytes) return Sha1Null;
    for (uint32_t n = 0; n < length; ++n) {
        state->block[state->blockIndex++] = bytes[n];
        state->lengthLow += 8;
        // The low word grows in steps of 8 and so lands exactly on zero every 2^32 bits; that
        // carries into the high word, whose own wrap to zero is the overflow.
        if (state->lengthLow == 0 && ++state->lengthHigh == 0) {
            state->error = Sha1InputTooLong;
            return Sha1InputTooLong;
        }
        if (state->blockIndex == 64) processBlock(state);
    }
    return Sha1Success;
}

int Sha1Finish(Sha1State* state, uint8_t digest[Sha1DigestBytes]) {
    if (!state || !digest) return Sha1Null;
    if (state->error) return state->error;
    if (!state->computed) {
        padMessage(state);
        // Message remains and length are cleared, but the hash words stay because repeated calls
        // read the digest from them.
        std::memset(state->block, 0, sizeof state->block);
        state->lengthLow = 0;
        state->lengthHigh = 0;
        state->computed = 1;
    }
    for (uint32_t i = 0; i < Sha1DigestBytes; ++i) {
        digest[i] = static_cast<uint8_t>(state->hash[i / 4] >> (24 - 8 * (i % 4)));
    }
    return Sha1Success;
}

}  // namespace mv2::online
