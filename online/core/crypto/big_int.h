#pragma once

#include <cstdint>

namespace mv2::online {

// An unsigned integer of up to 2048 bits: a word count and 64 words, least
// significant first. Words above the count are zero; leading zero words may be
// counted and are trimmed before any comparison or division.
constexpr uint32_t BigIntWords = 64;
constexpr uint32_t BigIntBytes = BigIntWords * 4;
// Products and division operands are worked in arrays of twice the width.
constexpr uint32_t BigIntWorkWords = 2 * BigIntWords;

struct BigInt {
    uint32_t length;
    uint32_t data[BigIntWords];
};

// Reads big-endian bytes: the count becomes ceil(bytes / 4), a short leading
// word is zero-filled at its top. 1 on success; 0 (destination untouched) for
// more than 256 bytes, which a BigInt cannot hold.
int BigIntFromBytes(BigInt* destination, const uint8_t* bytes, uint32_t count);
// Writes count x 4 bytes, most significant first. 1 on success, 0 for a count
// beyond the width.
int BigIntToBytes(const BigInt* source, uint8_t* destination);

// -1, 0 or 1 after trimming leading zero words.
int BigIntCompare(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength);

// The arithmetic behind the exponentiation. Results carry their length out; 1 on
// success, 0 when the result would not fit its capacity or (subtraction) would
// be negative.
int BigIntAdd(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength, uint32_t* result,
              uint32_t capacity, uint32_t* resultLength);
int BigIntSub(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength, uint32_t* result,
              uint32_t capacity, uint32_t* resultLength);
int BigIntMul(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength, uint32_t* result,
              uint32_t capacity, uint32_t* resultLength);
// remainder = dividend mod divisor, quotient (optional) = dividend / divisor.
// The remainder needs room for the divisor's length, the quotient for the
// dividend's. 0 when the divisor is zero, the dividend exceeds the working width
// (BigIntWords while a quotient is asked for) or a result would not fit.
int BigIntDivMod(const uint32_t* divisor, uint32_t divisorLength, const uint32_t* dividend, uint32_t dividendLength,
                 uint32_t* quotient, uint32_t* quotientLength, uint32_t* remainder, uint32_t* remainderLength);
// One step of the long division: shifts the next dividend bit into the partial
// remainder and subtracts the divisor when it fits; returns the quotient bit.
int BigIntQuotientStep(uint32_t* partial, uint32_t* partialLength, uint32_t nextBit, const uint32_t* divisor,
                       uint32_t divisorLength);
// result = value^2 mod modulus (result holds modulus-length words). 1 on success.
int BigIntSquareMod(const BigInt* value, const BigInt* modulus, BigInt* result);
// result = base^exponent mod modulus in Montgomery form. 1 on success; 0 for a
// zero or even modulus or a failing step.
int BigIntPowMod(const BigInt* base, const BigInt* exponent, const BigInt* modulus, BigInt* result);

// -modulus^-1 mod 2^32 of the lowest (odd) modulus word.
uint32_t BigIntMontFactor(uint32_t lowestWord);
// result = a * b * 2^(-32 n) mod modulus for a, b < modulus of n words.
void BigIntMontMul(const uint32_t* a, const uint32_t* b, const uint32_t* modulus, uint32_t n, uint32_t factor,
                   uint32_t* result);

}  // namespace mv2::online
