/*
 * Wraps the POSIX socket calls behind small functions that mostly answer 1 or 0. The readiness
 * tests share PollSocketState, which polls one descriptor without waiting; the rest set socket
 * options, list the machine's own IPv4 addresses and classify an address as private.
 */
#include "online/core/sockets.h"

#include "online/core/debug_log.h"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {

int OnlineSocketsStartup() { return 0; }

int OnlineSocketsCleanup() { return 0; }

int SetSockBlocking(OnlineSocket socket, int blocking) {
    const char* mode = blocking ? "blocking" : "non-blocking";
    const int flags = fcntl(socket, F_GETFL, 0);
    // The current flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    const bool ok = flags >= 0 && fcntl(socket, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
    if (!ok) {
        OnlineLog(LogCommon, LogNetwork, LogLevelNotice, "SetSockBlocking failed: tried to set socket %d to %s\r\n",
                  socket, mode);
        return 0;
    }
    OnlineLog(LogCommon, LogNetwork, LogLevelNotice, "SetSockBlocking: Set socket %d to %s\r\n", socket, mode);
    return 1;
}

int SetSocketReceiveBuffer(OnlineSocket socket, int size) {
    return setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0 ? 1 : 0;
}

int PollSocketState(OnlineSocket socket, int* readable, int* writable, int* failed) {
    // poll skips negative descriptors silently; for the caller that is a bad socket.
    if (socket < 0) return -1;
    pollfd p{};
    p.fd = socket;
    if (readable) p.events |= POLLIN;
    if (writable) p.events |= POLLOUT;
    // Error states are always reported by poll; asking for them needs no event bit.
    int result;
    do {
        // The time-out of 0 makes this a pure test; a call cut short by a signal is repeated.
        result = poll(&p, 1, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0 || (p.revents & POLLNVAL)) return -1;
    // A peer that hung up or a pending error makes a read return at once, as the
    // readiness test of the system this stands in for reports it.
    const bool hangup = (p.revents & (POLLHUP | POLLERR)) != 0;
    if (readable) *readable = ((p.revents & POLLIN) || hangup) ? 1 : 0;
    if (writable) *writable = (p.revents & POLLOUT) ? 1 : 0;
    if (failed) *failed = (p.revents & POLLERR) ? 1 : 0;
    // With one descriptor this is 0 or 1. It can be 1 for a hang-up alone, so callers must also
    // look at the flag they asked for.
    return result;
}

int CanReceiveOnSocket(OnlineSocket socket) {
    int readable = 0;
    return PollSocketState(socket, &readable, nullptr, nullptr) == 1 && readable ? 1 : 0;
}

int SocketReadyToSend(OnlineSocket socket) {
    int writable = 0;
    return PollSocketState(socket, nullptr, &writable, nullptr) == 1 && writable ? 1 : 0;
}

const OnlineHostEntry* LocalHostEntry() {
    // One static entry serves all calls, so a later successful look-up overwrites what an earlier
    // result points to.
    static OnlineHostEntry entry;
    char name[257] = {};
    // The last byte is withheld from the call and stays zero, so the name is terminated even if
    // cut off.
    if (gethostname(name, sizeof name - 1) != 0) return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return nullptr;
    entry.name = name;
    entry.addresses.clear();
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
        const uint32_t a = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        // Keeps each address once, in the resolver's order.
        for (uint32_t b : entry.addresses) seen = seen || a == b;
        if (!seen) entry.addresses.push_back(a);
    }
    freeaddrinfo(result);
    return entry.addresses.empty() ? nullptr : &entry;
}

int IsPrivateAddress(const uint32_t* address) {
    if (!address) return 0;
    // Host order puts the first octet in the top bits, which the shifts below rely on.
    const uint32_t a = ntohl(*address);
    if ((a >> 24) == 10) return 1;
    // The top twelve bits are 172 and the high half of the second octet: 172.16 to 172.31 give
    // 2753, 172.32 gives 2754.
    if ((a >> 20) == ((172u << 4) | 1)) return 1;  // 172.16.0.0/12
    if ((a >> 16) == ((192u << 8) | 168)) return 1;
    return 0;
}

}  // namespace mv2::online
