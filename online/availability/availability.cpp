/*
 * Sends a small UDP request that names a game and turns the reply into a stored result that other
 * code can read at any time. Starting a check builds and sends the request; polling then reads at
 * most one datagram per call, handles the resend and ends the check. Everything works on one
 * static record without a lock. An open socket in that record means a question is outstanding, and
 * ending a check closes it. The caller stops polling at the first nonzero answer, because a poll
 * without a socket stores AvailabilityAvailable.
 */
#include "online/availability/availability.h"

#include "online/core/debug_log.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/online_clock.h"
#include "online/core/sockets.h"
#include "online/core/text_copy.h"

#include <cstdint>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {

namespace {

constexpr uint32_t resendAfterMs = 2000;
constexpr size_t requestHeaderLength = 5;  // 0x09 and four zero bytes
// Three header bytes and the four-byte value behind them.
constexpr size_t replyMinimum = 7;
constexpr unsigned char replyHeader[3] = {0xFE, 0xFD, 0x09};

// One check per process: its socket, endpoint and the request it repeats.
struct AvailabilityCheck {
    OnlineSocket socket = InvalidOnlineSocket;
    sockaddr_in endpoint{};
    char gameName[AvailabilityGameNameMax + 1] = {};
    // Sized for the longest game name with its terminator behind the header.
    unsigned char request[requestHeaderLength + AvailabilityGameNameMax + 1] = {};
    size_t requestLength = 0;
    uint32_t lastSendMs = 0;
    int resendCount = 0;
    int result = AvailabilityWaiting;
};

AvailabilityCheck check;

// Resetting the handle makes a second call harmless; otherwise it could close a descriptor the
// system has since given to something else.
void closeSocket() {
    if (check.socket != InvalidOnlineSocket) close(check.socket);
    check.socket = InvalidOnlineSocket;
}

int finish(int result) {
    closeSocket();
    check.result = result;
    return result;
}

// The time is stamped whether or not the send succeeds, so a failed send is handled like a lost
// datagram, by the resend in the poll.
void sendRequest() {
    sendto(check.socket, check.request, check.requestLength, 0, reinterpret_cast<const sockaddr*>(&check.endpoint),
           sizeof check.endpoint);
    check.lastSendMs = OnlineTicks();
}

// The answer of an accepted reply, or AvailabilityWaiting for a datagram that is
// not one: too short, from another address or port, or with another header.
int answerOf(const unsigned char* reply, size_t length, const sockaddr_in& from) {
    if (length < replyMinimum) return AvailabilityWaiting;
    // Both sides are in network byte order, so they compare without conversion.
    if (from.sin_addr.s_addr != check.endpoint.sin_addr.s_addr || from.sin_port != check.endpoint.sin_port) {
        return AvailabilityWaiting;
    }
    if (std::memcmp(reply, replyHeader, sizeof replyHeader) != 0) return AvailabilityWaiting;
    // Bytes 3..6 are one value in network order; its lowest byte carries the answer.
    const unsigned char flags = reply[6];
    // The lowest bit is tested first, so 0x03 means unavailable. Higher bits are ignored: 0xFC
    // counts as available.
    if (flags & 0x01) return AvailabilityUnavailable;
    if (flags & 0x02) return AvailabilityTemporarilyUnavailable;
    return AvailabilityAvailable;
}

}  // namespace

void AvailabilityCheckStart(const char* gameName) {
    closeSocket();
    CopyTextBounded(check.gameName, gameName ? gameName : "", sizeof check.gameName);
    check.resendCount = 0;
    OnlineSocketsStartup();

    const OnlineEndpoints endpoints = OnlineCurrentEndpoints();
    const std::string host = OnlineExpandHost(endpoints.availabilityHost, check.gameName, 0);
    const uint32_t address = ResolveEndpointAddress(host.c_str());
    // Returning here leaves the socket closed, which is what makes the next poll end the check at
    // once.
    if (address == INADDR_NONE) {
        OnlineLog(LogAvailability, LogNetwork, LogLevelWarning, "Availability check: %s did not resolve\r\n",
                  host.c_str());
        return;
    }
    check.endpoint = sockaddr_in{};
    check.endpoint.sin_family = AF_INET;
    check.endpoint.sin_addr.s_addr = address;
    check.endpoint.sin_port = htons(endpoints.availabilityPort);

    check.socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (check.socket < 0) {
        // The poll and closeSocket compare with this one value, so a failed open has to be stored
        // as it.
        check.socket = InvalidOnlineSocket;
        OnlineLog(LogAvailability, LogNetwork, LogLevelWarning, "Availability check: no socket\r\n");
        return;
    }
    // The poll must return at once even if a datagram reported as ready cannot be read after all.
    SetSockBlocking(check.socket, 0);

    const size_t nameLength = std::strlen(check.gameName);
    // Clears what a longer earlier name left behind and supplies the four zero bytes of the
    // header.
    std::memset(check.request, 0, sizeof check.request);
    check.request[0] = 0x09;
    // The terminator is part of the request: an eight-letter name gives 5 + 8 + 1 = 14 bytes.
    std::memcpy(check.request + requestHeaderLength, check.gameName, nameLength + 1);
    check.requestLength = requestHeaderLength + nameLength + 1;
    sendRequest();
}

int AvailabilityCheckPoll() {
    if (check.socket == InvalidOnlineSocket) return finish(AvailabilityAvailable);

    if (CanReceiveOnSocket(check.socket)) {
        unsigned char reply[64];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received =
            recvfrom(check.socket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received > 0) {
            const int answer = answerOf(reply, static_cast<size_t>(received), from);
            if (answer != AvailabilityWaiting) return finish(answer);
        }
    }

    // An ignored datagram also ends up here, so stray replies do not extend the wait. At exactly
    // 2000 ms the check still waits.
    if (elapsedMs(OnlineTicks(), check.lastSendMs) <= resendAfterMs) return AvailabilityWaiting;
    if (check.resendCount == 1) return finish(AvailabilityAvailable);
    sendRequest();
    check.resendCount = 1;
    return AvailabilityWaiting;
}

int AvailabilityCheckResult() { return check.result; }

void AvailabilitySetAvailable(const char* gameName) {
    CopyTextBounded(check.gameName, gameName ? gameName : "", sizeof check.gameName);
    check.result = AvailabilityAvailable;
}

const char* OnlineCurrentGameName() { return check.gameName; }

}  // namespace mv2::online
