/*
 * Runs the session's TCP link to the connection manager and its registration with the UDP layer.
 * PresenceLinkConnect starts both, PresenceLinkRun moves bytes between the socket and the
 * session's buffers, and PresenceCloseLink releases everything. Input is cut at end markers, and
 * each message goes to a handler by its operation id or, failing that, by its first key. Handlers
 * may close the link or free their operation, so the code checks the socket and looks operations
 * up again after calling them.
 */
#include "online/core/debug_log.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/online_clock.h"
#include "online/core/text_copy.h"
#include "online/presence/presence_session.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {

namespace {

// Both ends are tried, so there are 101 candidate ports.
constexpr uint16_t firstUdpPort = 6500;
constexpr uint16_t lastUdpPort = 6600;
constexpr int readChunk = 16384;
// Keeps a fast sender from holding one pass for ever. The total is checked before each read, so a
// pass can take up to 131071 + 16384 = 147455 bytes; the rest waits in the socket.
constexpr int maxReadPerLoop = 131072;
constexpr uint32_t keepAliveMs = 120000;
// The longest message the connection manager may send; more without an end marker is
// no message of this protocol.
constexpr int maxMessageLength = 1024 * 1024;

// Bytes not listed are zero. The first byte is not, and PresenceCloseLink relies on that to tell
// whether a header was set.
const unsigned char presenceHeader[UdpLayerHeaderSize] = {'g', 'a', 'm', 'e', 's', 'p', 'y', 'g', 'p'};

void pingIgnored(uint32_t, uint16_t, int, void*) {}

// Decides whether PresenceLinkRun keeps looping. A blocking search does not count, so it never
// holds the loop here.
bool blockingOperationPending(const PresenceSession* s) {
    for (const PresenceOperation* op = s->operations; op; op = op->next)
        if (op->blocking && op->type != PresenceSearchOperation) return true;
    return false;
}

// Sends what the socket takes. False on a send error other than a full socket.
bool sendOutput(PresenceSession* s) {
    while (s->output.length > 0) {
        // MSG_NOSIGNAL turns a send on a broken link into an error return instead of a SIGPIPE,
        // which would end the process by default.
        const ssize_t n =
            send(s->socket, s->output.data, static_cast<size_t>(s->output.length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full socket is no failure: the unsent bytes stay in the output for a later pass.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        PresenceTextDrop(&s->output, static_cast<int>(n));
    }
    return true;
}

// Reads what is waiting. -1 on a receive error, 1 when the server closed the link, else 0.
int readInput(PresenceSession* s) {
    int total = 0;
    char chunk[readChunk];
    while (total < maxReadPerLoop) {
        const ssize_t n = recv(s->socket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
        // Bytes read before the close are already in the input, so the caller can still handle
        // them.
        if (n == 0) return 1;
        // Failing to store the bytes is reported like a receive error, since the stream would have
        // a gap.
        if (!PresenceTextAppend(&s->input, chunk, static_cast<int>(n))) return -1;
        total += static_cast<int>(n);
    }
    return 0;
}

int handleNewTicket(PresenceSession* s, const char* message) {
    PresenceValueOf(message, "lt", s->loginTicket, sizeof s->loginTicket);
    return 0;
}

// Both values must be present before either is stored, so half a message leaves the session's pair
// unchanged.
int handleNamespaceChange(PresenceSession* s, const char* message) {
    char nameSpace[16];
    char partner[16];
    if (!PresenceValueOf(message, "nsid", nameSpace, sizeof nameSpace) ||
        !PresenceValueOf(message, "partnerid", partner, sizeof partner)) {
        return PresenceUnexpectedData(s);
    }
    s->namespaceId = PresenceToInt(nameSpace);
    s->partnerId = PresenceToInt(partner);
    return 0;
}

// The id is looked at first, so a reply belonging to an operation never reaches the general error
// check or the key tests below. Among the rest, errors come before the keys. A message with an
// unknown key is ignored and returns 0.
int dispatch(PresenceSession* s, const char* message) {
    char id[16];
    if (PresenceValueOf(message, "id", id, sizeof id)) {
        PresenceOperation* op = PresenceFindOperation(s, PresenceToInt(id));
        if (!op) return 0;  // a late answer to an operation that is gone
        int result = 0;
        // Kept because op may be freed by its handler. After a failure the operation is searched
        // for by this number, and the result is stored only if it still exists.
        const int opId = op->id;
        // A handler that completes its operation frees it.
        if (op->type == PresenceLoginOperation) {
            result = PresenceOnLoginReply(s, op, message);
        } else if (op->type == PresenceInfoOperation) {
            result = PresenceOnProfileInfo(s, op, message);
        }
        if (result) {
            if (PresenceOperation* still = PresenceFindOperation(s, opId)) still->result = result;
        }
        return result;
    }
    if (int error = PresenceCheckError(s, message)) return error;
    if (PresenceBeginsWith(message, "bm")) return PresenceOnBuddyMessage(s, message);
    // Needs no action: handleMessages has already renewed lastTraffic for it.
    if (PresenceBeginsWith(message, "ka")) return 0;
    if (PresenceBeginsWith(message, "lt")) return handleNewTicket(s, message);
    if (PresenceBeginsWith(message, "bsi")) return PresenceOnBuddyStatusInfo(s, message);
    if (PresenceBeginsWith(message, "bdy")) return PresenceOnBuddyList(s, message, false);
    if (PresenceBeginsWith(message, "blk")) return PresenceOnBuddyList(s, message, true);
    if (PresenceBeginsWith(message, "rar")) return handleNamespaceChange(s, message);
    return 0;
}

// Handles every complete message in the input, in order.
int handleMessages(PresenceSession* s, uint32_t passTime) {
    for (;;) {
        const int end = PresenceFindEnd(s->input.data, s->input.length);
        if (end < 0) {
            // An unfinished message is normal and waits for more input, but past 1048576 bytes it
            // is treated as bad data.
            if (s->input.length > maxMessageLength) return PresenceUnexpectedData(s);
            return 0;
        }
        s->lastTraffic = passTime;
        // The message is copied out so that its bytes can leave the input before a handler runs.
        s->message.length = 0;
        if (!PresenceTextAppend(&s->message, s->input.data, end,
                                end > PresenceBufferGrowth ? end : PresenceBufferGrowth)) {
            PresenceSetErrorText(s, "Out of memory.");
            return PresenceMemoryError;
        }
        // Dropped before dispatch, so a message whose handler fails is not handled a second time.
        PresenceTextDrop(&s->input, end + PresenceEndMarkerLength);
        if (int result = dispatch(s, s->message.data)) return result;
        if (s->socket == InvalidOnlineSocket) return 0;  // a handler closed the link
    }
}

// The UDP layer may already be running for another user; then its port is kept and only the
// registration is added. Otherwise the first port that starts is taken, for example 6501 when 6500
// fails.
int startUdpLayer(PresenceSession* s) {
    if (!UdpLayerIsStarted()) {
        bool started = false;
        for (uint32_t port = firstUdpPort; port <= lastUdpPort && !started; ++port) {
            started = UdpLayerStart(static_cast<uint16_t>(port), 0, 0, nullptr, nullptr) == UdpLayerSuccess;
        }
        if (!started) {
            return PresenceFail(s, PresenceErrorUdpLayer, "There was error starting the UDP layer.",
                                PresenceNetworkError, true);
        }
    }
    // The header is the key of this registration, and PresenceCloseLink passes the same bytes to
    // remove it.
    if (UdpLayerRegisterApp(s->header, s->header, nullptr, &PresenceOnPeerConnected, &PresenceOnPeerClosed,
                            &pingIgnored, &PresenceOnPeerData, s->handle) != UdpLayerSuccess) {
        return PresenceFail(s, PresenceErrorUdpLayer, "There was an error starting the UDP Layer.",
                            PresenceNetworkError, true);
    }
    return 0;
}

}  // namespace

// Text added here is only queued; it goes out in PresenceLinkRun or in the last send of
// PresenceCloseLink.
PresenceText* PresenceOutput(PresenceSession* s) { return &s->output; }

// Takes a message that did not come through the input buffer, so lastTraffic is not renewed.
int PresenceHandleServerMessage(PresenceSession* s, const char* message) { return dispatch(s, message); }

OnlineSocket PresenceTcpSocket() {
    const OnlineSocket fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return InvalidOnlineSocket;
    const int on = 1;
    // Turns off Nagle's algorithm, so small messages are not held back to be joined. The link
    // works without it, so the result is ignored.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Returns before the connection is established. A failure leaves what was already opened in the
// session, and PresenceCloseLink releases it.
int PresenceLinkConnect(PresenceSession* s, PresenceOperation* login) {
    // Must come before startUdpLayer, which registers under this header.
    std::memcpy(s->header, presenceHeader, sizeof s->header);
    if (int failed = startUdpLayer(s)) return failed;
    // The port is asked for rather than assumed, as the layer may run on any of the candidates or
    // have been started elsewhere.
    s->udpPort = s->firewall ? 0 : UdpLayerLocalPort();

    const OnlineEndpoints endpoints = OnlineCurrentEndpoints();
    s->socket = PresenceTcpSocket();
    if (s->socket == InvalidOnlineSocket) {
        return PresenceFail(s, PresenceErrorNetwork, "There was an error creating a socket.", PresenceNetworkError,
                            true);
    }
    if (!SetSockBlocking(s->socket, 0)) {
        return PresenceFail(s, PresenceErrorNetwork, "There was an error making a socket non-blocking.",
                            PresenceNetworkError, true);
    }
    const uint32_t address = ResolveEndpointAddress(endpoints.presenceHost.c_str());
    if (address == INADDR_NONE || address == 0) {
        return PresenceFail(s, PresenceErrorNetwork, "Could not resolve connection mananger host name.",
                            PresenceNetworkError, true);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(endpoints.presencePort);
    // On a non-blocking socket EINPROGRESS is the usual answer: the connect goes on in the
    // background, and a later failure shows up when sending or reading.
    if (connect(s->socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS &&
        errno != EAGAIN && errno != ETIMEDOUT) {
        return PresenceFail(s, PresenceErrorNetwork, "There was an error connecting a socket.", PresenceNetworkError,
                            true);
    }
    login->state = 1;
    s->linkState = PresenceConnecting;
    s->lastTraffic = OnlineTicks();
    return 0;
}

// Makes one pass of send, read and handle, or repeats it while a blocking operation is pending.
// The clock is read once, so the whole call works with the same time.
int PresenceLinkRun(PresenceSession* s) {
    const uint32_t passTime = OnlineTicks();
    for (;;) {
        if (s->output.length > 0) {
            s->lastTraffic = passTime;
            if (!sendOutput(s)) {
                return PresenceFail(s, PresenceErrorNetwork, "There was an error sending on a socket.",
                                    PresenceNetworkError, false);
            }
        }
        const int read = readInput(s);
        if (read < 0) {
            return PresenceFail(s, PresenceErrorNetwork, "There was an error reading from the server.",
                                PresenceNetworkError, true);
        }
        // Runs before the close is looked at, so the server's last messages, such as an error
        // explaining the close, still reach their handlers.
        if (int result = handleMessages(s, passTime)) return result;
        if (s->socket == InvalidOnlineSocket) return 0;
        if (read == 1) {
            PresenceFail(s, PresenceErrorServerClosed, "The server has closed the connection.", PresenceNetworkError,
                         true);
            return 0;
        }
        if (!blockingOperationPending(s)) break;
        // Ends the wait when the blocking time is used up; otherwise a silent server would keep
        // the caller here.
        if (PresenceBlockingExpired(s)) return PresenceNetworkError;
        OnlineSleep(10);
    }
    // Unsigned subtraction stays right when the tick counter wraps: 10 - 4294967290 gives 16. The
    // keep-alive is only queued here and leaves with the next call.
    if (passTime - s->lastTraffic > keepAliveMs) {
        PresenceWriteKey(&s->output, "ka");
        PresenceWriteFinal(&s->output);
        s->lastTraffic = passTime;
    }
    return 0;
}

void PresenceCloseLink(PresenceSession* s, bool logout) {
    if (s->linkState != PresenceDisconnected && s->linkState != PresenceLinkClosed) {
        // The logout message carries the session key, so it is written only when logged in.
        if (logout && s->linkState == PresenceLoggedIn) {
            PresenceWriteKey(&s->output, "logout");
            PresenceWritePairInt(&s->output, "sesskey", s->sessionKey);
            PresenceWriteFinal(&s->output);
        }
        if (s->socket != InvalidOnlineSocket) {
            // A single attempt whose result is ignored; what the socket does not take is lost when
            // the output is freed below.
            sendOutput(s);
            shutdown(s->socket, SHUT_RDWR);
            close(s->socket);
        }
        s->socket = InvalidOnlineSocket;
        s->linkState = PresenceLinkClosed;
        s->userId = 0;
        s->profileId = 0;
    } else if (s->socket != InvalidOnlineSocket) {
        close(s->socket);  // a link whose start failed half-way
        s->socket = InvalidOnlineSocket;
    }
    if (s->header[0]) {
        UdpLayerRemoveApp(s->header);
        // The layer is shared, so it is shut down only when no application or fallback is left on
        // it.
        if (UdpLayerHasNoApps() && UdpLayerHasNoFallbacks()) UdpLayerShutdown();
    }
    // Comes after the last send, which still needs the output. The loop below takes the list head
    // each time, so it ends only because PresenceRemoveOperation unlinks it.
    PresenceTextFree(&s->input);
    PresenceTextFree(&s->message);
    PresenceTextFree(&s->output);
    while (PresenceOperation* op = s->operations) PresenceRemoveOperation(s, op);
    PresenceFreePeers(s);
    BucketTableEach(
        s->profiles, [](void* element, void*) { PresenceReleaseBuddyData(*static_cast<PresenceProfile**>(element)); },
        nullptr);
    // Runs after the buddy data is released, so profiles that held nothing else can count as
    // empty. Doing it as a separate step also avoids removing elements while the table is being
    // walked.
    PresenceDropEmptyProfiles(s);
}

}  // namespace mv2::online
