/*
 * Does arithmetic on unsigned integers stored as 32-bit words, least significant word first, up to
 * modular exponentiation. BigIntPowMod ties the parts together: division reduces the base,
 * squaring R mod m gives the constant that converts into Montgomery form, and repeated Montgomery
 * products do the rest. The functions on plain word arrays ignore leading zero words and report
 * trimmed lengths, while the modular functions return numbers zero-filled to the length of the
 * modulus. Apart from comparison and the Montgomery helpers, the public functions return 0 when
 * they refuse their input.
 */
#include "online/core/crypto/big_int.h"

#include <cstring>

namespace mv2::online {

namespace {

// Zero trims to length 0, which is how the callers recognise it.
uint32_t trimmed(const uint32_t* a, uint32_t length) {
    while (length > 0 && a[length - 1] == 0) --length;
    return length;
}

// Copies a trimmed number into n words, zero-filling above it.
void widen(const uint32_t* a, uint32_t length, uint32_t* out, uint32_t n) {
    std::memset(out, 0, n * sizeof(uint32_t));
    std::memcpy(out, a, (length < n ? length : n) * sizeof(uint32_t));
}

// a -= b in place for a >= b (b no longer than a).
void subtractInPlace(uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength) {
    uint64_t borrow = 0;
    for (uint32_t i = 0; i < aLength; ++i) {
        // A negative difference wraps in 64 bits and sets the top bit, which becomes the next
        // borrow: 0 - 1 stores 0xFFFFFFFF and borrows 1.
        const uint64_t d = uint64_t(a[i]) - (i < bLength ? b[i] : 0) - borrow;
        a[i] = static_cast<uint32_t>(d);
        borrow = (d >> 63) & 1;
    }
}

}  // namespace

int BigIntFromBytes(BigInt* destination, const uint8_t* bytes, uint32_t count) {
    if (!destination || (count > 0 && !bytes) || count > BigIntBytes) return 0;
    std::memset(destination->data, 0, sizeof destination->data);
    // Rounds up to whole words. The bytes 01 02 03 04 05 take two: data[0] = 0x02030405 and
    // data[1] = 0x01.
    destination->length = (count + 3) / 4;
    for (uint32_t k = 0; k < count; ++k) {
        // k counts from the least significant (last) byte.
        destination->data[k / 4] |= uint32_t(bytes[count - 1 - k]) << (8 * (k % 4));
    }
    return 1;
}

int BigIntToBytes(const BigInt* source, uint8_t* destination) {
    if (!source || !destination || source->length > BigIntWords) return 0;
    uint8_t* out = destination;
    // Writes 4 * length bytes, highest word first, zeros included, so a number read from 5 bytes
    // comes back as 8. The destination must have that room.
    for (uint32_t i = source->length; i-- > 0;) {
        const uint32_t w = source->data[i];
        *out++ = static_cast<uint8_t>(w >> 24);
        *out++ = static_cast<uint8_t>(w >> 16);
        *out++ = static_cast<uint8_t>(w >> 8);
        *out++ = static_cast<uint8_t>(w);
    }
    return 1;
}

int BigIntCompare(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength) {
    aLength = trimmed(a, aLength);
    bLength = trimmed(b, bLength);
    // With leading zeros gone, the number with more words is the larger one.
    if (aLength != bLength) return aLength < bLength ? -1 : 1;
    for (uint32_t i = aLength; i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int BigIntAdd(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength, uint32_t* result,
              uint32_t capacity, uint32_t* resultLength) {
    aLength = trimmed(a, aLength);
    bLength = trimmed(b, bLength);
    const uint32_t n = aLength > bLength ? aLength : bLength;
    uint64_t carry = 0;
    // One word more than the longest operand, for the final carry.
    uint32_t sum[BigIntWorkWords + 1];
    if (n > BigIntWorkWords) return 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t s = uint64_t(i < aLength ? a[i] : 0) + (i < bLength ? b[i] : 0) + carry;
        sum[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    uint32_t length = n;
    // The carry cannot exceed 1: two full words plus a carry of 1 make 2^33 - 1.
    if (carry) sum[length++] = 1;
    if (length > capacity) return 0;
    std::memcpy(result, sum, length * sizeof(uint32_t));
    *resultLength = length;
    return 1;
}

int BigIntSub(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength, uint32_t* result,
              uint32_t capacity, uint32_t* resultLength) {
    aLength = trimmed(a, aLength);
    bLength = trimmed(b, bLength);
    // Numbers have no sign, so a result below zero is refused.
    if (BigIntCompare(a, aLength, b, bLength) < 0 || aLength > capacity || aLength > BigIntWorkWords) return 0;
    uint32_t difference[BigIntWorkWords];
    // Working on a copy lets the result share memory with an operand.
    std::memcpy(difference, a, aLength * sizeof(uint32_t));
    subtractInPlace(difference, aLength, b, bLength);
    const uint32_t length = trimmed(difference, aLength);
    std::memcpy(result, difference, length * sizeof(uint32_t));
    *resultLength = length;
    return 1;
}

int BigIntMul(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength, uint32_t* result,
              uint32_t capacity, uint32_t* resultLength) {
    aLength = trimmed(a, aLength);
    bLength = trimmed(b, bLength);
    if (aLength == 0 || bLength == 0) {
        *resultLength = 0;
        return 1;
    }
    const uint32_t n = aLength + bLength;
    if (n > capacity || n > BigIntWorkWords) return 0;
    uint32_t product[BigIntWorkWords] = {};
    for (uint32_t i = 0; i < aLength; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = 0; j < bLength; ++j) {
            // Cannot overflow: (2^32 - 1)^2 plus two more full words is exactly 2^64 - 1.
            const uint64_t t = uint64_t(a[i]) * b[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        // Earlier rows reach only up to word i - 1 + bLength, so this word is still unused and can
        // be assigned rather than added to.
        product[i + bLength] = static_cast<uint32_t>(carry);
    }
    const uint32_t length = trimmed(product, n);
    std::memcpy(result, product, length * sizeof(uint32_t));
    *resultLength = length;
    return 1;
}

// One step of binary long division: doubles the partial remainder, brings in the next bit and
// returns the quotient bit. The partial must be below the divisor on entry, so that one
// subtraction is enough, and its array needs room for one more word.
int BigIntQuotientStep(uint32_t* partial, uint32_t* partialLength, uint32_t nextBit, const uint32_t* divisor,
                       uint32_t divisorLength) {
    uint32_t carry = nextBit & 1;
    for (uint32_t i = 0; i < *partialLength; ++i) {
        const uint32_t w = partial[i];
        partial[i] = (w << 1) | carry;
        carry = w >> 31;
    }
    // This is also how the first 1 bit enters a partial of length 0.
    if (carry) partial[(*partialLength)++] = carry;
    if (BigIntCompare(partial, *partialLength, divisor, divisorLength) < 0) return 0;
    subtractInPlace(partial, *partialLength, divisor, divisorLength);
    *partialLength = trimmed(partial, *partialLength);
    return 1;
}

int BigIntDivMod(const uint32_t* divisor, uint32_t divisorLength, const uint32_t* dividend, uint32_t dividendLength,
                 uint32_t* quotient, uint32_t* quotientLength, uint32_t* remainder, uint32_t* remainderLength) {
    divisorLength = trimmed(divisor, divisorLength);
    dividendLength = trimmed(dividend, dividendLength);
    if (divisorLength == 0 || divisorLength > BigIntWorkWords || dividendLength > BigIntWorkWords) return 0;
    // The local quotient has only BigIntWords words; longer dividends are accepted when just the
    // remainder is wanted.
    if (quotient && dividendLength > BigIntWords) return 0;
    // The partial remainder stays below twice the divisor: one word more at most.
    uint32_t partial[BigIntWorkWords + 1] = {};
    uint32_t partialLength = 0;
    uint32_t q[BigIntWords] = {};
    // Goes from the highest bit down. For 5 / 3 the bits 1, 0, 1 make the partial 1, then 2, then
    // 5, which drops to 2: quotient 1, remainder 2.
    for (uint32_t bit = dividendLength * 32; bit-- > 0;) {
        const uint32_t next = (dividend[bit / 32] >> (bit % 32)) & 1;
        if (BigIntQuotientStep(partial, &partialLength, next, divisor, divisorLength) && quotient) {
            q[bit / 32] |= 1u << (bit % 32);
        }
    }
    if (quotient) {
        const uint32_t length = trimmed(q, dividendLength);
        std::memcpy(quotient, q, length * sizeof(uint32_t));
        if (quotientLength) *quotientLength = length;
    }
    // Unlike the quotient, the remainder and its length are not optional. It is below the divisor,
    // so it needs no more words than the divisor has.
    std::memcpy(remainder, partial, partialLength * sizeof(uint32_t));
    *remainderLength = partialLength;
    return 1;
}

int BigIntSquareMod(const BigInt* value, const BigInt* modulus, BigInt* result) {
    const uint32_t n = trimmed(modulus->data, modulus->length > BigIntWords ? BigIntWords : modulus->length);
    uint32_t square[BigIntWorkWords];
    uint32_t squareLength = 0;
    uint32_t length = value->length > BigIntWords ? BigIntWords : value->length;
    if (n == 0 || !BigIntMul(value->data, length, value->data, length, square, BigIntWorkWords, &squareLength)) {
        return 0;
    }
    uint32_t rest[BigIntWords];
    uint32_t restLength = 0;
    // The square can be twice as long as the modulus, which is allowed because no quotient is
    // asked for.
    if (!BigIntDivMod(modulus->data, n, square, squareLength, nullptr, nullptr, rest, &restLength)) return 0;
    std::memset(result->data, 0, sizeof result->data);
    std::memcpy(result->data, rest, restLength * sizeof(uint32_t));
    // The length is that of the modulus even if the value is shorter; the words above it were
    // cleared, so BigIntMontMul can read n words.
    result->length = n;
    return 1;
}

// Returns the number that, multiplied by the lowest word, gives -1 modulo 2^32. The word must be
// odd, or no inverse exists. For 3 the result is 0x55555555, since 3 * 0x55555555 = 0xFFFFFFFF.
uint32_t BigIntMontFactor(uint32_t lowestWord) {
    // Newton's iteration doubles the correct low bits each round: x*x = 1 mod 8
    // for odd x, so 3 -> 6 -> 12 -> 24 -> 48 bits.
    uint32_t inverse = lowestWord;
    for (int i = 0; i < 4; ++i) inverse *= 2 - lowestWord * inverse;
    return 0u - inverse;
}

// Computes a * b / R mod m with R = 2^(32 n), without a division. Both operands must be n words
// long and below the modulus. The result may be one of the operands, because it is written only at
// the end.
void BigIntMontMul(const uint32_t* a, const uint32_t* b, const uint32_t* modulus, uint32_t n, uint32_t factor,
                   uint32_t* result) {
    // Coarsely integrated operand scanning: t stays below 2 * modulus.
    uint32_t t[BigIntWords + 2] = {};
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = 0; j < n; ++j) {
            const uint64_t s = uint64_t(t[j]) + uint64_t(a[j]) * b[i] + carry;
            t[j] = static_cast<uint32_t>(s);
            carry = s >> 32;
        }
        uint64_t s = uint64_t(t[n]) + carry;
        t[n] = static_cast<uint32_t>(s);
        t[n + 1] = static_cast<uint32_t>(s >> 32);

        // Chosen so that adding m * modulus makes the lowest word zero. That word is then dropped
        // by storing each sum one place lower, which divides t by 2^32.
        const uint32_t m = t[0] * factor;
        s = uint64_t(t[0]) + uint64_t(m) * modulus[0];
        carry = s >> 32;
        for (uint32_t j = 1; j < n; ++j) {
            s = uint64_t(t[j]) + uint64_t(m) * modulus[j] + carry;
            t[j - 1] = static_cast<uint32_t>(s);
            carry = s >> 32;
        }
        s = uint64_t(t[n]) + carry;
        t[n - 1] = static_cast<uint32_t>(s);
        t[n] = t[n + 1] + static_cast<uint32_t>(s >> 32);
    }
    // One subtraction is enough below 2 * modulus. It covers n + 1 words because the value may
    // reach into t[n].
    if (t[n] != 0 || BigIntCompare(t, n, modulus, n) >= 0) subtractInPlace(t, n + 1, modulus, n);
    std::memcpy(result, t, n * sizeof(uint32_t));
}

int BigIntPowMod(const BigInt* base, const BigInt* exponent, const BigInt* modulus, BigInt* result) {
    if (!base || !exponent || !modulus || !result) return 0;
    if (modulus->length > BigIntWords || base->length > BigIntWords || exponent->length > BigIntWords) return 0;
    const uint32_t n = trimmed(modulus->data, modulus->length);
    // An even modulus has no Montgomery factor, so it is refused along with zero.
    if (n == 0 || (modulus->data[0] & 1) == 0) return 0;
    const uint32_t* mod = modulus->data;
    const uint32_t factor = BigIntMontFactor(mod[0]);

    // The base reduced below the modulus.
    uint32_t words[BigIntWords];
    uint32_t length = 0;
    if (!BigIntDivMod(mod, n, base->data, base->length, nullptr, nullptr, words, &length)) return 0;
    uint32_t baseReduced[BigIntWords];
    // The remainder may be shorter than the modulus, but BigIntMontMul reads n words.
    widen(words, length, baseReduced, n);

    // R = 2^(32 n): R mod m is one in Montgomery form, R^2 mod m converts into it.
    uint32_t r[BigIntWords + 1] = {};
    r[n] = 1;
    BigInt rModM{};
    if (!BigIntDivMod(mod, n, r, n + 1, nullptr, nullptr, rModM.data, &length)) return 0;
    rModM.length = n;
    BigInt r2ModM{};
    if (!BigIntSquareMod(&rModM, modulus, &r2ModM)) return 0;

    uint32_t baseMont[BigIntWords];
    // base * R^2 / R leaves base * R, the Montgomery form of the base.
    BigIntMontMul(baseReduced, r2ModM.data, mod, n, factor, baseMont);
    uint32_t acc[BigIntWords];
    // Starting from one makes an exponent of zero give 1 mod m.
    std::memcpy(acc, rModM.data, n * sizeof(uint32_t));

    const uint32_t e = trimmed(exponent->data, exponent->length);
    // Squares for each bit and multiplies by the base where the bit is set. For the exponent 5
    // (binary 101) the power goes 1, then 2, then 2 * 2 + 1 = 5; leading zero bits just square
    // one.
    for (uint32_t bit = e * 32; bit-- > 0;) {
        BigIntMontMul(acc, acc, mod, n, factor, acc);
        if ((exponent->data[bit / 32] >> (bit % 32)) & 1) BigIntMontMul(acc, baseMont, mod, n, factor, acc);
    }
    uint32_t one[BigIntWords] = {1};
    // The base and exponent are no longer needed here, but the modulus is still read below, so the
    // result must not be the same object as the modulus.
    std::memset(result->data, 0, sizeof result->data);
    // Multiplying by a plain one divides by R, which takes the value out of Montgomery form.
    BigIntMontMul(acc, one, mod, n, factor, result->data);
    result->length = n;
    return 1;
}

}  // namespace mv2::online
