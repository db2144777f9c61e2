/*
 * Computes MD5 digests of data that may arrive in pieces. The calls must come in the order begin,
 * absorb any number of times, finish; they share one state that holds the four running words, the
 * bit length and a partly filled block. Absorbing feeds whole 64-byte blocks to the transform and
 * keeps the remainder, and finishing sends its padding through the same path.
 */
#include "online/core/crypto/md5.h"

#include <cstring>

namespace mv2::online {

namespace {

// The count must stay within 1..31, since a shift by 32 is undefined; the table below uses 4 to
// 23.
uint32_t rotl(uint32_t v, uint32_t n) { return (v << n) | (v >> (32 - n)); }

// Per-round shift amounts and the sine-derived constants of the published algorithm.
const uint32_t shifts[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                             14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                             4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
const uint32_t sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Words are assembled byte by byte as little-endian, so the result depends on neither the
        // host's byte order nor the block's alignment.
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t f, g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // Each later round visits all 16 words in another order: here i = 16 gives 81 % 16 =
            // 1, then 6, 11 and so on.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + rotl(a + f + sines[i] + x[g], shifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void Md5Begin(Md5State* s) {
    if (!s) return;
    std::memset(s, 0, sizeof *s);
    s->state[0] = 0x67452301;
    s->state[1] = 0xefcdab89;
    s->state[2] = 0x98badcfe;
    s->state[3] = 0x10325476;
}

void Md5Absorb(Md5State* s, const uint8_t* bytes, uint32_t length) {
    if (!s || !bytes || length == 0) return;
    // The fill of the buffer isn't stored but derived from the bit length: after 70 bytes it is
    // 560 bits, and 560 >> 3 & 63 = 6.
    uint32_t index = (s->lengthLow >> 3) & 0x3F;
    const uint32_t bits = length << 3;
    s->lengthLow += bits;
    // A sum smaller than what was added means the low word wrapped. The three bits lost by length
    // << 3 are added to the high word separately.
    if (s->lengthLow < bits) ++s->lengthHigh;
    s->lengthHigh += length >> 29;
    uint32_t n = 0;
    const uint32_t room = 64 - index;
    if (length >= room) {
        std::memcpy(s->buffer + index, bytes, room);
        transform(s->state, s->buffer);
        // Full blocks are hashed straight from the input without passing through the buffer; n
        // stops at the first byte of an incomplete block.
        for (n = room; n + 63 < length; n += 64) transform(s->state, bytes + n);
        index = 0;
    }
    std::memcpy(s->buffer + index, bytes + n, length - n);
}

void Md5Finish(Md5State* s, uint8_t digest[Md5DigestBytes]) {
    if (!s || !digest) return;
    // The length must be saved before padding, because absorbing the padding advances the counters
    // too.
    uint8_t lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(s->lengthLow >> (8 * i));
        lengthBytes[4 + i] = static_cast<uint8_t>(s->lengthHigh >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    const uint32_t index = (s->lengthLow >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64 so that the 8 length bytes complete a block: index 3 takes 53
    // bytes, index 60 takes 60 and spills into a second block. At least one byte, the 0x80, is
    // added even at index 55.
    Md5Absorb(s, padding, index < 56 ? 56 - index : 120 - index);
    Md5Absorb(s, lengthBytes, 8);
    for (uint32_t i = 0; i < Md5DigestBytes; ++i) digest[i] = static_cast<uint8_t>(s->state[i / 4] >> (8 * (i % 4)));
    std::memset(s, 0, sizeof *s);
}

void Md5ToHex(const uint8_t digest[Md5DigestBytes], char text[Md5HexBytes]) {
    static const char hex[] = "0123456789abcdef";
    for (uint32_t i = 0; i < Md5DigestBytes; ++i) {
        text[i * 2] = hex[digest[i] >> 4];
        text[i * 2 + 1] = hex[digest[i] & 0x0F];
    }
    text[32] = '\0';
}

// A null buffer or a zero length absorbs nothing and yields the digest of the empty message.
void Md5HexOfBuffer(const uint8_t* bytes, uint32_t length, char text[Md5HexBytes]) {
    Md5State s;
    Md5Begin(&s);
    Md5Absorb(&s, bytes, length);
    uint8_t digest[Md5DigestBytes];
    Md5Finish(&s, digest);
    Md5ToHex(digest, text);
}

}  // namespace mv2::online
