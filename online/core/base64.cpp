/*
 * Turns bytes into text of four characters per three bytes and back, in one of three alphabets.
 * Both directions gather 24 bits in an integer and split them again, and both must be given the
 * same variant. Neither is told the size of the output buffer, so the caller has to provide enough
 * room.
 */
#include "online/core/base64.h"

namespace mv2::online {

namespace {

struct Alphabet {
    char c62, c63, pad;
};

Alphabet alphabetOf(int variant) {
    switch (variant) {
        case 1: return {'[', ']', '_'};
        case 2: return {'-', '_', '='};
        default: return {'+', '/', '='};
    }
}

// Expects 0..63; the encoder masks each value with 63 before the call.
char encodeSextet(unsigned v, const Alphabet& a) {
    if (v < 26) return static_cast<char>('A' + v);
    if (v < 52) return static_cast<char>('a' + (v - 26));
    if (v < 62) return static_cast<char>('0' + (v - 52));
    return v == 62 ? a.c62 : a.c63;
}

// -1 for a character outside the alphabet.
int decodeChar(char c, const Alphabet& a) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == a.c62) return 62;
    if (c == a.c63) return 63;
    return -1;
}

}  // namespace

void OnlineBase64Encode(const unsigned char* input, char* output, int length, int variant) {
    const Alphabet a = alphabetOf(variant);
    int o = 0;
    for (int i = 0; i < length; i += 3) {
        const int n = length - i < 3 ? length - i : 3;
        const unsigned b0 = input[i];
        const unsigned b1 = n > 1 ? input[i + 1] : 0;
        const unsigned b2 = n > 2 ? input[i + 2] : 0;
        // Missing bytes count as zero. The single byte 0x4D gives the group 0x4D0000, whose first
        // two values are 19 and 16: "TQ", then two pads.
        const unsigned group = (b0 << 16) | (b1 << 8) | b2;
        output[o++] = encodeSextet((group >> 18) & 63, a);
        output[o++] = encodeSextet((group >> 12) & 63, a);
        output[o++] = n > 1 ? encodeSextet((group >> 6) & 63, a) : a.pad;
        output[o++] = n > 2 ? encodeSextet(group & 63, a) : a.pad;
    }
    output[o] = '\0';
}

void OnlineBase64Decode(const char* input, unsigned char* output, int length, int* outputLength, int variant) {
    const Alphabet a = alphabetOf(variant);
    int o = 0;
    unsigned group = 0;
    int inGroup = 0;
    for (int i = 0; i < length && input[i] != '\0' && input[i] != a.pad; ++i) {
        const int v = decodeChar(input[i], a);
        if (v < 0) {
            // Bytes of earlier groups may already be written, so the reported length of 0 is what
            // marks the failure.
            output[0] = 0;
            if (outputLength) *outputLength = 0;
            return;
        }
        group = (group << 6) | static_cast<unsigned>(v);
        if (++inGroup == 4) {
            output[o++] = static_cast<unsigned char>(group >> 16);
            output[o++] = static_cast<unsigned char>(group >> 8);
            output[o++] = static_cast<unsigned char>(group);
            group = 0;
            inGroup = 0;
        }
    }
    // A short last group: 2 characters carry one byte, 3 carry two.
    if (inGroup >= 2) {
        // Moves the bits to where a full group would have them: "TQ" gathers 0x4D0, and shifting
        // by 12 gives 0x4D0000, so the top byte is 0x4D. A single left-over character has only 6
        // bits and yields no byte.
        group <<= 6 * (4 - inGroup);
        output[o++] = static_cast<unsigned char>(group >> 16);
        if (inGroup == 3) output[o++] = static_cast<unsigned char>(group >> 8);
    }
    if (outputLength) *outputLength = o;
}

}  // namespace mv2::online
