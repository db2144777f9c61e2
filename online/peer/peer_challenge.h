#pragma once

#include "online/peer/peer_transport.h"

namespace mv2::online {

// The handshake's proof that both ends run this transport (docs/online.md gives the
// rule, the derivation and the constant). Tokens are 32 printable characters
// (33..126), not NUL-terminated.

// A fresh challenge whose characters follow the parity rule. False when the system
// gave no random bytes.
bool PeerMakeChallenge(char challenge[PeerTokenLength]);
// True when every character is printable and follows the parity rule.
bool PeerChallengeIsGenuine(const char challenge[PeerTokenLength]);
// The response to a challenge; for a challenge that is not genuine every character
// is random, so the handshake fails. False when the system gave no random bytes.
bool PeerMakeResponse(const char challenge[PeerTokenLength], char response[PeerTokenLength]);
// Positions 0 and 13 of a response are random and take no part in the check.
bool PeerResponseMatches(const char expected[PeerTokenLength], const unsigned char* received);

// The 32 lower-case hex characters both ends mix into their responses.
extern const char PeerHandshakeConstant[PeerTokenLength + 1];

}  // namespace mv2::online
