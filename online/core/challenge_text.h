#pragma once

namespace mv2::online {

// Challenges of the service's protocols are printable characters (33..126) whose
// lowest bits, from the second character on, follow a parity rule over the
// previous character, the first one and the position (docs/online.md), so that a
// receiver can tell them from any other text.

// The bit that character i (from 1 on) must have in its lowest place.
int OnlineChallengeParityBit(const char* challenge, int i);
// Fills length characters (no terminator) from the system's random source.
// False when it gave no random bytes.
bool OnlineMakeParityChallenge(char* challenge, int length);

}  // namespace mv2::online
