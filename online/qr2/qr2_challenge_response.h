#pragma once

#include <cstddef>

namespace mv2::online {

// The answer to the master's challenge (docs/online.md): the challenge's bytes
// enciphered with RC4 under the game's secret key, written in the standard Base64
// alphabet, four characters per started group of three bytes (a short group filled
// with zero bytes), no padding characters. Returns the text's length, or 0 when
// `out` (with its NUL) is too small.
size_t QR2ChallengeResponse(const char* challenge, size_t length, const char* secretKey, char* out, size_t outSize);

}  // namespace mv2::online
