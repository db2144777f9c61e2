#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv2::online {

// Socket descriptors of the online client.
using OnlineSocket = int;
constexpr OnlineSocket InvalidOnlineSocket = -1;

// The system's sockets need no start-up here; the calls stay so that each
// component keeps its matching start and release. Both return 0.
int OnlineSocketsStartup();
int OnlineSocketsCleanup();

// Sets non-blocking mode to the opposite of the flag: 1 on success, 0 on failure.
int SetSockBlocking(OnlineSocket socket, int blocking);
// 1 when the receive buffer size was set, else 0.
int SetSocketReceiveBuffer(OnlineSocket socket, int size);
// One zero-time-out poll of the states whose out pointer is given; each given out
// receives 1 when the socket is in that state. Returns the number of ready
// sockets (0 or 1), or -1 on failure without touching the outs.
int PollSocketState(OnlineSocket socket, int* readable, int* writable, int* failed);
// 1 when a zero-time-out test finds the socket ready for reading (or writing);
// every error is "no".
int CanReceiveOnSocket(OnlineSocket socket);
int SocketReadyToSend(OnlineSocket socket);

// The local machine's name (at most 256 characters) and its IPv4 addresses in
// network byte order.
struct OnlineHostEntry {
    std::string name;
    std::vector<uint32_t> addresses;
};
// Looks the local host name up afresh; null when it cannot be resolved. The
// entry lives until the next call (main thread only).
const OnlineHostEntry* LocalHostEntry();

// 1 for 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16 (address in network byte order).
int IsPrivateAddress(const uint32_t* address);

}  // namespace mv2::online
