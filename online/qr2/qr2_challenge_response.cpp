#include "online/qr2/qr2_challenge_response.h"

#include "online/core/base64.h"
#include "online/core/crypto/rc4.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace mv2::online {

size_t QR2ChallengeResponse(const char* challenge, size_t length, const char* secretKey, char* out, size_t outSize) {
    const size_t groups = (length + 2) / 3;
    const size_t textLength = groups * 4;
    if (!out || outSize < textLength + 1) return 0;
    // Zero bytes fill the last group, so the text never needs padding characters.
    std::vector<uint8_t> bytes(groups * 3, 0);
    if (length) std::memcpy(bytes.data(), challenge, length);  // an empty challenge has no bytes to copy
    const size_t keyLength = secretKey ? std::strlen(secretKey) : 0;
    if (keyLength > 0) {
        Rc4State rc4{};
        Rc4SetKey(&rc4, reinterpret_cast<const uint8_t*>(secretKey), static_cast<uint32_t>(keyLength));
        Rc4Apply(&rc4, bytes.data(), bytes.data(), static_cast<uint32_t>(length));
    }
    std::vector<char> text(textLength + 1);
    OnlineBase64Encode(bytes.data(), text.data(), static_cast<int>(bytes.size()), 0);
    std::memcpy(out, text.data(), textLength + 1);
    return textLength;
}

}  // namespace mv2::online
