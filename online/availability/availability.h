#pragma once

namespace mv2::online {

// The availability check: one UDP question to the service whether the backend
// of a game is up. Its stored result is the gate of every Internet feature:
// presence sign-in, server browsing, usage tracking and NAT negotiation start
// only while it is AvailabilityAvailable. One check runs at a time (main thread).

enum AvailabilityResult {
    AvailabilityWaiting = 0,      // no answer yet: poll again
    AvailabilityAvailable = 1,    // also: no answer after the resend, or nothing was sent
    AvailabilityUnavailable = 2,  // the service said the backend is down
    AvailabilityTemporarilyUnavailable = 3
};

// The longest game name kept; a longer one is cut.
constexpr int AvailabilityGameNameMax = 63;

// Keeps the game name as the client-wide current game name, opens a socket and
// sends the request once. When the endpoint does not resolve or no socket opens,
// nothing is sent and the first poll answers AvailabilityAvailable, so a missing
// service never blocks the online features. A check still running is abandoned.
void AvailabilityCheckStart(const char* gameName);
// AvailabilityWaiting while the answer is outstanding; else the answer, which is
// also stored. Callers poll every 5 ms or so until it is nonzero. Resends once
// after 2000 ms without an answer and gives up 2000 ms later.
int AvailabilityCheckPoll();
// The result last stored; AvailabilityWaiting before any check ended.
int AvailabilityCheckResult();

// Stores "available" and the game name without asking: for a host the master has
// just reached, which shows the service is up.
void AvailabilitySetAvailable(const char* gameName);

// The game name given to the last AvailabilityCheckStart ("" before any). NAT
// negotiation, presence, server browsing and usage tracking name the game with it.
const char* OnlineCurrentGameName();

}  // namespace mv2::online
