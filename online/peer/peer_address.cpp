#include "online/core/host_lookup.h"
#include "online/core/text_copy.h"
#include "online/peer/peer_transport.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace mv2::online {

namespace {

constexpr size_t maxHostLength = 255;

// 1..5 digits worth at most 65535; an empty port is no port.
bool parsePort(const char* text, uint16_t* port) {
    const size_t length = std::strlen(text);
    // The limit on digits keeps the sum at 99999 or less, so it cannot overflow before the range
    // check.
    if (length == 0 || length > 5) return false;
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

// Without a buffer the text goes to two static ones in turn: two results can be used in one
// expression, but a third call overwrites the first.
const char* PeerAddressText(uint32_t address, uint16_t port, char* buffer) {
    static char buffers[2][PeerAddressTextSize];
    static int next = 0;
    if (!buffer) {
        buffer = buffers[next];
        next ^= 1;
    }
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    if (address && port) {
        std::snprintf(buffer, PeerAddressTextSize, "%s:%d", dotted, port);
    } else if (address) {
        std::snprintf(buffer, PeerAddressTextSize, "%s", dotted);
    } else if (port) {
        std::snprintf(buffer, PeerAddressTextSize, ":%d", port);
    } else {
        buffer[0] = '\0';
    }
    return buffer;
}

int ParsePeerAddress(const char* text, uint32_t* address, uint16_t* port) {
    // The outputs are written only on success, so a failed parse leaves the caller's values alone.
    if (!address || !port) return 0;
    if (!text || !*text) {
        *address = 0;
        *port = 0;
        return 1;
    }
    char host[maxHostLength + 1] = {};
    uint16_t parsedPort = 0;
    const char* colon = std::strchr(text, ':');
    const size_t hostLength = colon ? static_cast<size_t>(colon - text) : std::strlen(text);
    if (hostLength > maxHostLength) return 0;
    if (colon && !parsePort(colon + 1, &parsedPort)) return 0;
    // The array starts zeroed and is one byte longer than the limit, so the copy always ends in a
    // NUL.
    std::memcpy(host, text, hostLength);

    uint32_t parsedAddress = 0;
    if (hostLength > 0) {
        in_addr a{};
        // Only text that is not a dotted address goes to the blocking lookup.
        if (inet_pton(AF_INET, host, &a) == 1) {
            parsedAddress = a.s_addr;
        } else {
            parsedAddress = ResolveHostBlocking(host);
            if (parsedAddress == INADDR_NONE) return 0;
        }
    }
    *address = parsedAddress;
    *port = parsedPort;
    return 1;
}

}  // namespace mv2::online
