#pragma once

#include <cstdint>

#include <netinet/in.h>

namespace mv2::online::natneg {

constexpr int kServerCount = 3;

// The three negotiation servers, resolved once per setting (host pattern, port and
// game name) and kept while the setting stays. False when a name did not resolve.
bool resolveServers();
// Server 1..3, valid after resolveServers() succeeded.
const sockaddr_in& serverAddress(int number);
// True when the address and port are those of one of the three servers.
bool isServerAddress(const sockaddr_in& from);

// The process's client id, drawn once in 1 .. 2^31 - 1.
uint32_t clientId();

// The local IP the INIT announces (network order): the first private address of
// the local host entry, else its last address that is not 127.0.0.1, else 0.
uint32_t announcedLocalIp();

}  // namespace mv2::online::natneg
