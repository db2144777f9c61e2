#pragma once

#include "online/qr2/qr2.h"

#include <cstddef>
#include <cstdint>

namespace mv2::online::qr2 {

constexpr uint8_t kMagic[2] = {0xFE, 0xFD};
constexpr size_t kHeaderLength = 7;       // magic, type, key
constexpr size_t kReplyHeaderLength = 5;  // type, key

enum PacketType : uint8_t {
    kQuery = 0,
    kChallenge = 1,
    kEcho = 2,
    kHeartbeat = 3,
    kAddError = 4,
    kEchoReply = 5,
    kClientMessage = 6,
    kClientMessageAck = 7,
    kKeepalive = 8,
    kIpVerify = 9,
    kClientRegistered = 10
};

qr2_record* resolve(qr2_record* record);
void log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sendTo(const qr2_record* r, const uint8_t* data, size_t length, const sockaddr_in& to);

// Heartbeats and keepalives to the master.
void heartbeatTimer(qr2_record* r);
void sendHeartbeat(qr2_record* r, int stateChange);

// Queries of clients (the data after the 7-byte header).
void answerQuery(qr2_record* r, const uint8_t* packet, const uint8_t* data, size_t length, const sockaddr_in& from);

// The address challenges of queries.
bool issueIpChallenge(qr2_record* r, const sockaddr_in& from, uint8_t challenge[4]);
bool takeIpChallenge(qr2_record* r, const sockaddr_in& from, const uint8_t quoted[4]);
void expireIpChallenges(qr2_record* r);
// The decimal text of a challenge: its four bytes read as a little-endian signed value.
int32_t challengeValue(const uint8_t challenge[4]);

}  // namespace mv2::online::qr2
