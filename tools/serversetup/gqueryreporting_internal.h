#pragma once

#include "tools/serversetup/gqueryreporting.h"

#include <string>

namespace mv2::qrv1 {

// The record a call acts on: the one given, or the static record.
qrv1_record* resolve(qrv1_record* record);

// Reply text of one query, sent in packets of at most kPacketLimit characters
// before their query id.
void qrv1_append_reply(qrv1_record* r, const sockaddr_in& sender, std::string& reply, const std::string& text);
void qrv1_send_packet(qrv1_record* r, const sockaddr_in& sender, std::string& reply);
void qrv1_reply_validate(qrv1_record* r, const sockaddr_in& sender, std::string& reply, const std::string& challenge);

// The secure challenge's answer: the challenge enciphered under the secret key,
// then written in the Base64 alphabet without fill characters.
void qrv1_cipher_challenge(std::string& challenge, const char* secretKey);
std::string qrv1_encode_challenge(const std::string& bytes);

// Address challenges of askers. True when the query quotes a challenge this
// sender was given (it is used up); otherwise the sender is sent a new one when
// the query is at least as long as the answer.
bool qrv1_asker_verified(qrv1_record* r, const std::string& query, const sockaddr_in& sender);
void qrv1_challenge_asker(qrv1_record* r, size_t queryLength, const sockaddr_in& sender);

}  // namespace mv2::qrv1
