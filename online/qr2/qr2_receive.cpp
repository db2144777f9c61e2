/*
 * Takes apart each datagram that the caller hands over and answers it. qr2_parse_queryA passes NAT
 * negotiation traffic on, checks the common header and calls the handler for the packet type.
 * Handlers for the master's packets also demand the record's instance key and the master's
 * address, while queries, echoes and address checks are open to clients. Answers leave through
 * reply, except those to queries, which answerQuery sends itself.
 */
#include "online/availability/availability.h"
#include "online/core/debug_log.h"
#include "online/core/text_copy.h"
#include "online/natneg/natneg.h"
#include "online/qr2/qr2_challenge_response.h"
#include "online/qr2/qr2_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>

namespace mv2::online {

using namespace qr2;

namespace {

constexpr size_t maxChallengeText = 64;
constexpr size_t addressTextLength = 15;  // options (2), IP (8) and port (4) in hex, and a NUL
constexpr size_t echoLimit = 32;
constexpr uint8_t natNegMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};

bool keyMatches(const qr2_record* r, const uint8_t* packet) { return std::memcmp(packet + 3, r->instanceKey, 4) == 0; }

// Packets only the master sends are taken only from the master (public records).
bool fromMaster(const qr2_record* r, const sockaddr_in& from) {
    // A record that is not public has an all-zero master address, so isPublic is tested first.
    return r->isPublic && from.sin_addr.s_addr == r->master.sin_addr.s_addr && from.sin_port == r->master.sin_port;
}

void reply(const qr2_record* r, uint8_t type, const uint8_t* packet, const uint8_t* body, size_t length,
           const sockaddr_in& to) {
    // Longer bodies are cut to 128 bytes. The longest built here is the challenge response: 64
    // characters make 22 groups, so 88 characters and a NUL.
    uint8_t out[kReplyHeaderLength + 128];
    out[0] = type;
    std::memcpy(out + 1, packet + 3, 4);
    const size_t n = std::min(length, sizeof out - kReplyHeaderLength);
    if (n) std::memcpy(out + kReplyHeaderLength, body, n);
    sendTo(r, out, kReplyHeaderLength + n, to);
}

unsigned long hexValue(const char* text, size_t digits) {
    // The fields stand side by side without separators, so each is copied out before parsing.
    // digits must stay below 16 to keep the closing NUL.
    char buffer[16] = {};
    std::memcpy(buffer, text, digits);
    return std::strtoul(buffer, nullptr, 16);
}

void onChallenge(qr2_record* r, const uint8_t* packet, const uint8_t* data, size_t length, const sockaddr_in& from) {
    log(LogLevelNotice, "Processing challenge packet\r\n");
    if (!keyMatches(r, packet) || !fromMaster(r, from)) return;
    if (length > addressTextLength - 1) {
        const char* text = reinterpret_cast<const char*>(data + length - addressTextLength);
        r->masterOptions = static_cast<uint8_t>(hexValue(text, 2));
        log(LogLevelNotice, "Received setting options: %d\r\n", r->masterOptions);
        const uint32_t ip = htonl(static_cast<uint32_t>(hexValue(text + 2, 8)));
        const uint16_t port = static_cast<uint16_t>(hexValue(text + 10, 4));
        if (!r->publicAddress) {
            log(LogLevelNotice, "Discarding public address (no callback set)\r\n");
        } else if (ip != 0 && port != 0) {
            in_addr a{};
            a.s_addr = ip;
            log(LogLevelNotice, "Received public address (%s:%d)\r\n", inet_ntoa(a), port);
            // The master may repeat the address with each challenge; the game hears of it only
            // when it differs from the stored one. It is stored before the call, so the callback
            // already finds the record up to date.
            if (ip != r->publicIp || port != r->publicPort) {
                r->publicIp = ip;
                r->publicPort = port;
                r->publicAddress(ip, port, r->userData);
            }
        }
    }
    // The whole text is the challenge; it must end with the packet's last byte.
    uint8_t response[((maxChallengeText + 2) / 3) * 4 + 1] = {};
    size_t responseLength = 0;
    const bool terminated = length > 0 && data[length - 1] == 0;
    // The length is measured only once the last byte is known to be NUL, so strlen cannot run past
    // the datagram. A NUL further in makes the text shorter than length - 1, and no response is
    // computed.
    const size_t textLength = terminated ? std::strlen(reinterpret_cast<const char*>(data)) : 0;
    if (terminated && textLength == length - 1 && textLength <= maxChallengeText) {
        responseLength = QR2ChallengeResponse(reinterpret_cast<const char*>(data), textLength, r->secretKey,
                                              reinterpret_cast<char*>(response), sizeof response);
    }
    // The NUL is sent too. If no response was computed, the answer is still sent, as an empty
    // text.
    reply(r, kChallenge, packet, response, responseLength + 1, from);
}

void onAddError(qr2_record* r, const uint8_t* packet, const uint8_t* data, size_t length, const sockaddr_in& from) {
    log(LogLevelNotice, "Processing adderror packet\r\n");
    // Once an error has been taken, contact is -1 and further ones are dropped, so the game is
    // told once. A packet needs the code byte and at least one byte of message.
    if (r->masterContact == -1 || !keyMatches(r, packet) || length < 2 || !fromMaster(r, from)) return;
    r->masterContact = -1;
    // Copied because the message in the datagram need not end with a NUL, which the callback's C
    // string requires.
    const std::string message(reinterpret_cast<const char*>(data + 1), length - 1);
    if (r->addError) r->addError(data[0], message.c_str(), r->userData);
}

void ignoreProgress(int, void*) {}

void onNegotiated(int result, OnlineSocket socket, const sockaddr_in* partner, void* user) {
    auto* r = static_cast<qr2_record*>(user);
    // The user pointer here is the record; the game's own pointer is taken from it. Failed
    // negotiations are not reported, and the callback is tested again because it may have been
    // changed while the negotiation ran.
    if (result == NNResultSuccess && r->clientConnected) r->clientConnected(socket, partner, r->userData);
}

// Remembers the last ten message keys in a ring: the eleventh new key overwrites the first.
// historyUsed keeps an unused entry from matching a real key of 0.
bool seenBefore(qr2_record* r, uint32_t key) {
    for (int i = 0; i < QR2HistorySize; ++i) {
        if (r->historyUsed[i] && r->history[i] == key) return true;
    }
    r->history[r->historyNext] = key;
    r->historyUsed[r->historyNext] = true;
    r->historyNext = (r->historyNext + 1) % QR2HistorySize;
    return false;
}

void onClientMessage(qr2_record* r, const uint8_t* packet, const uint8_t* data, size_t length,
                     const sockaddr_in& from) {
    log(LogLevelNotice, "Processing clientmessage packet\r\n");
    if (!keyMatches(r, packet) || length < 4 || !fromMaster(r, from)) return;
    // Acknowledged before the check for repeats: if an acknowledgement is lost and the message
    // comes again, it is acknowledged again but acted on only once.
    reply(r, kClientMessageAck, packet, data, 4, from);
    uint32_t key = 0;
    // The key is only compared for equality, so its byte order does not matter.
    std::memcpy(&key, data, 4);
    if (seenBefore(r, key)) return;
    const uint8_t* message = data + 4;
    const size_t messageLength = length - 4;
    // Six magic bytes and a four-byte cookie, most significant byte first. Such a message never
    // reaches the client message callback, even if neither negotiation callback is set.
    if (messageLength >= 10 && std::memcmp(message, natNegMagic, sizeof natNegMagic) == 0) {
        const uint32_t cookie =
            (uint32_t(message[6]) << 24) | (uint32_t(message[7]) << 16) | (uint32_t(message[8]) << 8) | message[9];
        if (r->clientConnected) {
            if (AvailabilityCheckResult() != AvailabilityAvailable) AvailabilitySetAvailable(r->gameName);
            log(LogLevelNotice, "\r\nCalling NNBeginNegotiationWithSocket...\r\n\r\n");
            NNBeginNegotiationWithSocket(r->socket, cookie, 1, &ignoreProgress, &onNegotiated, r);
        } else if (r->natNeg) {
            r->natNeg(cookie, r->userData);
        }
        return;
    }
    if (r->clientMessage) r->clientMessage(message, static_cast<int>(messageLength), r->userData);
}

void onIpVerify(qr2_record* r, const uint8_t* packet, const sockaddr_in& from) {
    log(LogLevelNotice, "Received IP verify challenge request\r\n");
    uint8_t challenge[4];
    // A refused request gets no answer at all.
    if (!issueIpChallenge(r, from, challenge)) return;
    // The longest text is -2147483648, 11 characters and a NUL.
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", challengeValue(challenge));
    reply(r, kIpVerify, packet, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(n) + 1, from);
}

}  // namespace

void qr2_parse_queryA(qr2_record* record, const uint8_t* data, int length, const sockaddr_in* sender) {
    log(LogLevelCall, "qr2_parse_queryA()\r\n");
    if (!data || !sender || length <= 0) return;
    qr2_record* r = resolve(record);
    const size_t n = static_cast<size_t>(length);
    // This test comes first because negotiation packets share the socket; they begin with 0xFD and
    // the packets below with 0xFE, so neither can be taken for the other.
    if (n >= sizeof natNegMagic && std::memcmp(data, natNegMagic, sizeof natNegMagic) == 0) {
        log(LogLevelNotice, "Forwarding natneg query onto natneg sdk\r\n");
        NNProcessData(data, n, sender);
        return;
    }
    // The handlers read the key at bytes 3 to 6 without a check of their own, so shorter datagrams
    // must stop here.
    if (n < kHeaderLength || data[0] != kMagic[0] || data[1] != kMagic[1]) return;
    // Ends the initial heartbeats. A contact of -1 is left alone, so a reported error is not
    // forgotten.
    if (r->masterContact > 0) r->masterContact = 0;
    const uint8_t* body = data + kHeaderLength;
    const size_t bodyLength = n - kHeaderLength;
    switch (data[2]) {
        case kQuery:
            log(LogLevelNotice, "Processing query packet\r\n");
            answerQuery(r, data, body, bodyLength, *sender);
            break;
        case kChallenge: onChallenge(r, data, body, bodyLength, *sender); break;
        case kEcho:
            log(LogLevelNotice, "Processing echo packet\r\n");
            reply(r, kEchoReply, data, body, std::min(bodyLength, echoLimit), *sender);
            break;
        case kAddError: onAddError(r, data, body, bodyLength, *sender); break;
        case kClientMessage: onClientMessage(r, data, body, bodyLength, *sender); break;
        case kKeepalive: log(LogLevelNotice, "Processing keepalive packet\r\n"); break;
        case kIpVerify: onIpVerify(r, data, *sender); break;
        case kClientRegistered: log(LogLevelNotice, "Processing client packet\r\n"); break;
        default: break;
    }
}

}  // namespace mv2::online
