#pragma once

namespace mv2::online {

// Three alphabets share "A-Z a-z 0-9" for 0..61 and differ in 62, 63 and the pad:
// variant 0 (and any unknown value) "+", "/", "="; 1 "[", "]", "_"; 2 "-", "_", "=".
// Variant 0 is standard base64.

// Writes 4 characters per started group of 3 bytes and a NUL; the output must
// hold 4 * ceil(length / 3) + 1 characters.
void OnlineBase64Encode(const unsigned char* input, char* output, int length, int variant);

// Reads up to `length` characters, stopping early at the pad character or a NUL;
// writes 3 bytes per 4 characters (1 or 2 for a short last group) into an output
// of at least 3 * ceil(length / 4) bytes. A character outside the alphabet
// yields an output length of 0 and an empty (NUL-first) output.
void OnlineBase64Decode(const char* input, unsigned char* output, int length, int* outputLength, int variant);

}  // namespace mv2::online
