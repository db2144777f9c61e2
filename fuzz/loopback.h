#pragma once

// Sockets on the loopback address for targets whose reader sits behind a socket,
// so that what a reader answers, and what it is told to send, stays on the machine.

#include <cstdint>

#include <netinet/in.h>

namespace mv2::fuzz {

// A non-blocking UDP socket bound to 127.0.0.1 on a port of the system's choice;
// -1 when none could be had.
int loopbackUdpSocket();
// A TCP socket listening on 127.0.0.1 on a port of the system's choice; -1 when
// none could be had.
int loopbackListener();
// The address a socket is bound to.
sockaddr_in boundAddress(int socket);
// The address 127.0.0.1:port (port in host order).
sockaddr_in loopbackAddress(uint16_t port);
// Closes a TCP connection with a reset, so that a target that connects for every
// input leaves no connection waiting out its close on either side.
void closeWithReset(int socket);

}  // namespace mv2::fuzz
