/*
 * Drives NAT negotiations as one state machine per record, held in a process-wide list. A record
 * moves from PREINIT through INIT and CONNECT to pings and a report, pushed on by datagrams in
 * processData and by expired deadlines in runTimers. Datagrams enter through NNProcessData for the
 * game socket, or through readOwnSocket during NNUpdate. Callbacks run in the middle of these
 * steps and may cancel, so the state is set before a callback, and a cancelled record stays listed
 * until an update outside callbacks removes it. The list and the busy counter have no locking, so
 * calls must come from one thread.
 */
#include "online/natneg/natneg.h"

#include "online/availability/availability.h"
#include "online/core/debug_log.h"
#include "online/core/dyn_array.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/natneg/natneg_servers.h"
#include "online/natneg/negotiator.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {

using namespace natneg;

namespace {

constexpr uint32_t preinitResendMs = 500;
constexpr uint32_t partnerWaitMs = 10000;
constexpr uint32_t initResendMs = 500;
constexpr uint32_t connectWaitMs = 60000;
constexpr uint32_t pingResendMs = 700;
constexpr uint32_t reportResendMs = 500;
// A record gives up once retryCount exceeds its limit, so a limit of 10 permits 11 resends after
// the first send.
constexpr int preinitLimit = 10;
constexpr int partnerWaitLimit = 12;
constexpr int initLimit = 10;
constexpr int pingLimit = 7;
constexpr int reportLimit = 4;

// Records are allocated one by one and the list holds their addresses, so a
// callback that starts another negotiation cannot move a record under its caller.
DynArray* negotiators = nullptr;
// Above zero while negotiators run callbacks; the list is then only marked for
// discarding, never freed under them.
int busy = 0;

int cookieText(const NNNegotiator* n) { return static_cast<int>(n->cookie); }

void log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    OnlineLogV(LogNatNeg, LogNetwork, level, format, args);
    va_end(args);
}

NNNegotiator* at(int32_t index) { return *static_cast<NNNegotiator**>(DynArrayAt(negotiators, index)); }

// May be called again, since the first call resets the field. A socket already handed to the
// caller is merely forgotten, because closing it would break the connection just negotiated.
void closeNegotiateSocket(NNNegotiator* n) {
    if (n->negotiateSocket != InvalidOnlineSocket && !n->socketGivenOut) close(n->negotiateSocket);
    n->negotiateSocket = InvalidOnlineSocket;
}

// Given to the list as its free function. `element` is the address of a slot holding the record's
// address, hence the double pointer. Records are built with placement new in OnlineAlloc memory,
// so the destructor is called by hand before OnlineFree.
void freeRecord(void* element) {
    NNNegotiator* n = *static_cast<NNNegotiator**>(element);
    closeNegotiateSocket(n);
    n->~NNNegotiator();
    OnlineFree(n);
}

void removeRecord(NNNegotiator* n) {
    for (int32_t i = 0; negotiators && i < DynArrayCount(negotiators); ++i) {
        if (at(i) == n) {
            DynArrayEraseAt(negotiators, i);
            return;
        }
    }
}

// A cancelled negotiator takes no more packets. Datagrams from outside come from
// the caller's game socket, so a negotiator with one is preferred when both sides
// of a pair run in this process.
NNNegotiator* findByCookie(uint32_t cookie, bool preferGameSocket) {
    NNNegotiator* found = nullptr;
    for (int32_t i = 0; negotiators && i < DynArrayCount(negotiators); ++i) {
        NNNegotiator* n = at(i);
        if (n->cookie != cookie || n->state == ns_canceled) continue;
        if (!preferGameSocket || n->gameSocket != InvalidOnlineSocket) return n;
        if (!found) found = n;
    }
    return found;
}

// The signed difference survives a wrap of the tick counter. With a deadline of 0xF4, set at
// 0xFFFFFF00 plus 500, tick 0xFFFFFF10 gives -484 and has not passed, while 0xF5 gives 1 and has.
// Standing exactly on the deadline does not count as passed.
bool deadlinePassed(const NNNegotiator* n) { return static_cast<int32_t>(OnlineTicks() - n->deadline) > 0; }

// A failed send is treated like a lost datagram: the result is dropped, and where a timer runs,
// its resend makes up for it.
void sendTo(OnlineSocket socket, const uint8_t* packet, size_t length, const sockaddr_in& to) {
    if (socket == InvalidOnlineSocket) return;
    sendto(socket, packet, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

uint16_t localPort(OnlineSocket socket) {
    sockaddr_in self{};
    socklen_t length = sizeof self;
    if (socket == InvalidOnlineSocket || getsockname(socket, reinterpret_cast<sockaddr*>(&self), &length) != 0) {
        return 0;
    }
    return ntohs(self.sin_port);
}

// partnerIp is kept in network order and partnerPort in host order, so the port alone is
// converted.
sockaddr_in partnerSockaddr(const NNNegotiator* n) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = n->partnerIp;
    to.sin_port = htons(n->partnerPort);
    return to;
}

// Serves as first send and as resend, with the state setting the pace. Before the first
// acknowledgement it repeats after 500 ms; in ns_preinitack the servers have answered and the wait
// is for the partner, so it keeps that state and asks again after 10000 ms.
void sendPreinit(NNNegotiator* n) {
    uint8_t packet[kPreinitLength];
    buildPreinit(packet, n->cookie, n->clientIndex, clientId());
    sendTo(n->negotiateSocket, packet, sizeof packet, serverAddress(1));
    if (n->state == ns_preinitack) {
        n->retryLimit = partnerWaitLimit;
        n->deadline = OnlineTicks() + partnerWaitMs;
    } else {
        n->state = ns_preinitsent;
        n->retryLimit = preinitLimit;
        n->deadline = OnlineTicks() + preinitResendMs;
    }
}

// Sends the copies of INIT that are not yet acknowledged.
void sendInit(NNNegotiator* n) {
    const char* gameName = OnlineCurrentGameName();
    const uint32_t localIp = announcedLocalIp();
    const bool usesGameSocket = n->gameSocket != InvalidOnlineSocket;
    uint8_t packet[kInitFixedLength + AvailabilityGameNameMax];
    auto send = [&](int portType, OnlineSocket socket, int server, uint16_t port) {
        // With copies 1 and 3 acknowledged, for example, a negotiator without a game socket
        // resends just copy 2.
        if (n->acknowledged[portType]) return;
        const size_t length = buildInit(packet, sizeof packet, n->cookie, portType, n->clientIndex, usesGameSocket,
                                        localIp, port, gameName);
        sendTo(socket, packet, length, serverAddress(server));
    };
    if (usesGameSocket) send(kPortTypeGame, n->gameSocket, 1, 0);
    send(1, n->negotiateSocket, 1, 0);
    // Read after the sends above, because the system gives an unbound UDP socket its port on the
    // first send. Copies 2 and 3 announce this port; the game copy and copy 1 carry 0.
    const uint16_t port = localPort(usesGameSocket ? n->gameSocket : n->negotiateSocket);
    send(2, n->negotiateSocket, 2, port);
    send(3, n->negotiateSocket, 3, port);
    n->state = ns_initsent;
    n->deadline = OnlineTicks() + initResendMs;
    n->retryLimit = initLimit;
}

// Pings leave by the socket that success will hand to the caller, so the router mapping they open
// is the one later traffic uses. The first flag tells the partner that we have heard it, the
// second that we also know it has heard us.
void sendPing(NNNegotiator* n) {
    uint8_t packet[kConnectPingLength];
    buildConnectPing(packet, n->cookie, n->partnerIp, n->partnerPort, n->gotRemoteData,
                     n->gotRemoteData && n->partnerFinished);
    const OnlineSocket socket = n->gameSocket != InvalidOnlineSocket ? n->gameSocket : n->negotiateSocket;
    sendTo(socket, packet, sizeof packet, partnerSockaddr(n));
    n->deadline = OnlineTicks() + pingResendMs;
    n->retryLimit = pingLimit;
}

// Unlike the other resend functions it leaves the deadline alone; its callers set it.
void sendReport(NNNegotiator* n) {
    uint8_t packet[kReportLength];
    buildReport(packet, n->cookie, n->clientIndex, n->result == NNResultSuccess, OnlineCurrentGameName());
    sendTo(n->negotiateSocket, packet, sizeof packet, serverAddress(1));
}

// Marks the record instead of freeing it, since functions further up the stack may still hold its
// pointer; negotiateThink removes it later.
void cancel(NNNegotiator* n) {
    closeNegotiateSocket(n);
    n->state = ns_canceled;
}

void progress(NNNegotiator* n, int state) {
    if (n->progressCallback) n->progressCallback(state, n->userData);
}

// Ends a negotiation in one of two ways. A missing partner or an INIT time-out goes to the caller,
// and the record is cancelled at once without a report. Success, a ping time-out or an unknown
// verdict is first reported to server 1, and the record lives on to resend that report and answer
// pings.
void finishNegotiation(NNNegotiator* n, int result, OnlineSocket socket, const sockaddr_in* partner) {
    n->result = result;
    n->resultSocket = socket;
    // The completion callback gets a pointer into the record: not null on failure, but showing a
    // zeroed address. A caller that needs the address later must copy it, as the record is freed
    // eventually.
    n->partnerAddress = partner ? *partner : sockaddr_in{};
    if (result == NNResultDeadbeatPartner || result == NNResultInitTimeout) {
        n->state = ns_finished;
        if (n->completionCallback) n->completionCallback(result, InvalidOnlineSocket, &n->partnerAddress, n->userData);
        cancel(n);
        return;
    }
    if (result == NNResultSuccess && socket == n->negotiateSocket) n->socketGivenOut = true;
    sendReport(n);
    // State and timer are set ahead of the callback: if that calls NNCancel, a later assignment
    // would bring the cancelled record back to life.
    n->state = ns_reportsent;
    n->deadline = OnlineTicks() + reportResendMs;
    n->retryCount = 0;
    n->retryLimit = reportLimit;
    if (n->completionCallback) n->completionCallback(result, socket, &n->partnerAddress, n->userData);
}

void onPreinitAck(NNNegotiator* n, const uint8_t* packet) {
    // The servers answer every PREINIT; a late answer must not take a negotiation
    // that has moved on back to its start.
    if (n->state != ns_preinitsent && n->state != ns_preinitack) return;
    // A repeated acknowledgement leaves deadline and count as they are, so it cannot stretch the
    // wait for the partner.
    if (n->state != ns_preinitack) {
        n->state = ns_preinitack;
        progress(n, NNProgressPreinitAcknowledged);
        n->deadline = OnlineTicks() + partnerWaitMs;
        n->retryCount = 0;
        n->retryLimit = partnerWaitLimit;
    }
    // The progress callback may have cancelled, and sendInit would overwrite that state with
    // ns_initsent.
    if (n->state == ns_canceled) return;
    if (packet[kPreinitAckServerState] == kServerStateBothPresent) sendInit(n);
}

void onInitAck(NNNegotiator* n, const uint8_t* packet) {
    const int portType = packet[kInitAckPortType];
    if (portType >= kPortTypeCount) return;
    n->acknowledged[portType] = 1;
    // Without a game socket copies 1 to 3 are enough; with one, copy 0 must be acknowledged too.
    const bool gameDone = n->gameSocket == InvalidOnlineSocket || n->acknowledged[kPortTypeGame];
    if (n->state == ns_initsent && n->acknowledged[1] && n->acknowledged[2] && n->acknowledged[3] && gameDone) {
        n->state = ns_initack;
        n->deadline = OnlineTicks() + connectWaitMs;
        progress(n, NNProgressInitAcknowledged);
    }
}

// Returns the first 21 bytes to their sender with the type byte changed. processData has already
// turned away shorter packets, which keeps the copy inside the datagram. The echo leaves by the
// negotiate socket even when the request came in by the game socket.
void onErt(NNNegotiator* n, const uint8_t* packet, const sockaddr_in& from) {
    uint8_t echo[kErtEchoLength];
    std::memcpy(echo, packet, sizeof echo);
    echo[7] = kErtEcho;
    sendTo(n->negotiateSocket, echo, sizeof echo, from);
}

void onConnect(NNNegotiator* n, const uint8_t* packet, const sockaddr_in& from) {
    const uint8_t finish = packet[kConnectFinish];
    // Acknowledged before the state is checked, so that a CONNECT repeated during pinging is
    // answered again although it changes nothing else.
    if (finish == 0) {
        uint8_t ack[kConnectAckLength];
        buildConnectAck(ack, n->cookie, n->clientIndex);
        sendTo(n->negotiateSocket, ack, sizeof ack, from);
    }
    if (n->state >= ns_connectping) {
        log(LogLevelNotice, "ProcessConnectPacket(cookie=%d): Got connect packet while already connected, ignoring\r\n",
            cookieText(n));
        return;
    }
    if (finish == 1) return finishNegotiation(n, NNResultDeadbeatPartner, InvalidOnlineSocket, nullptr);
    if (finish == 2) return finishNegotiation(n, NNResultInitTimeout, InvalidOnlineSocket, nullptr);
    if (finish != 0) return finishNegotiation(n, NNResultUnknownError, InvalidOnlineSocket, nullptr);
    std::memcpy(&n->partnerIp, packet + kConnectPartnerIp, 4);
    n->partnerPort = readBigEndian16(packet + kConnectPartnerPort);
    // Pinging starts with a fresh count, so retries spent on earlier steps do not shorten it.
    n->retryCount = 0;
    n->state = ns_connectping;
    progress(n, NNProgressPinging);
    if (n->state == ns_canceled) return;
    sendPing(n);
}

// A side succeeds once it learns that it has been heard. Say A's first ping reaches B with the
// got-your-data flag 0: B answers with 1. That sets partnerFinished at A, which answers with 1 and
// finishes; B reads this 1 and finishes too.
void onPing(NNNegotiator* n, const uint8_t* packet, const sockaddr_in& from) {
    if (n->state < ns_connectping) {
        log(LogLevelNotice, "ProcessPingPacket(cookie=%d): Received ping before ns_connectping state, ignoring\r\n",
            cookieText(n));
        return;
    }
    // The partner's router may map its pings to another port than the servers
    // saw, but not to another address: anything else is not the partner.
    if (from.sin_addr.s_addr != n->partnerIp) {
        log(LogLevelWarning, "ProcessPingPacket(cookie=%d): Ping from %s is not from the partner, ignoring\r\n",
            cookieText(n), inet_ntoa(from.sin_addr));
        return;
    }
    n->partnerIp = from.sin_addr.s_addr;
    // Later pings go to the port this one came from: if the servers announced 5000 and the ping
    // arrives from 6000, the answer goes to 6000.
    n->partnerPort = ntohs(from.sin_port);
    n->gotRemoteData = 1;
    n->partnerFinished = packet[kPingGotYourData];
    // Sent before finishing, because the partner needs the flag in this ping to finish on its
    // side.
    sendPing(n);
    if (n->state == ns_connectping && n->partnerFinished) {
        const OnlineSocket socket = n->gameSocket != InvalidOnlineSocket ? n->gameSocket : n->negotiateSocket;
        finishNegotiation(n, NNResultSuccess, socket, &from);
    }
}

bool fromServer(const NNNegotiator* n, uint8_t type, const sockaddr_in& from) {
    if (isServerAddress(from)) return true;
    log(LogLevelWarning,
        "NNProcessData(cookie=%d): Packet type %d from %s:%d, which is no negotiation server, ignoring\r\n",
        cookieText(n), type, inet_ntoa(from.sin_addr), ntohs(from.sin_port));
    return false;
}

// One datagram for the negotiator of its cookie. `owner` is the negotiator whose
// own socket it arrived on, if any.
void processData(NNNegotiator* owner, const uint8_t* packet, size_t length, const sockaddr_in& from) {
    if (!hasMagic(packet, length) || length < kHeaderLength) {
        log(LogLevelWarning, "NNProcessData: Invalid packet header, ignoring\r\n");
        return;
    }
    const uint8_t type = packet[7];
    // These minimum lengths let the handlers read fixed offsets without checks of their own:
    // CONNECT needs 20 bytes because its finish code is at offset 19.
    if (type == kConnect || type == kConnectPing) {
        if (length < kConnectMinimum) {
            log(LogLevelWarning, "NNProcessData: CONNECT or CONNECT_PING packet too small, ignoring\r\n");
            return;
        }
    } else if (type == kPreinitAck) {
        if (length < kPreinitAckMinimum) return;
    } else if (length < kOtherMinimum) {
        log(LogLevelWarning, "NNProcessData: non-CONNECT/CONNECT_PING packet too small, ignoring\r\n");
        return;
    }
    const uint32_t cookie = readCookie(packet);
    // Two sides of a pair in this process share a cookie, so a datagram read from a negotiator's
    // own socket goes to that negotiator before the list is searched.
    NNNegotiator* n = owner && owner->cookie == cookie ? owner : findByCookie(cookie, owner == nullptr);
    if (!n) {
        if (type != kPreinitAck) {
            log(LogLevelWarning, "NNProcessData(cookie=%d): Failed to find negotiator, ignoring\r\n",
                static_cast<int>(cookie));
        }
        return;
    }
    switch (type) {
        case kPreinitAck:
            if (fromServer(n, type, from)) onPreinitAck(n, packet);
            break;
        case kInitAck:
            if (fromServer(n, type, from)) onInitAck(n, packet);
            break;
        case kErt:
            if (fromServer(n, type, from)) onErt(n, packet, from);
            break;
        case kReportAck:
            if (fromServer(n, type, from)) n->state = ns_reportack;
            break;
        case kConnect:
            if (fromServer(n, type, from)) onConnect(n, packet, from);
            break;
        case kConnectPing: onPing(n, packet, from); break;
        default: break;
    }
}

void readOwnSocket(NNNegotiator* n) {
    // Tested again after each datagram, because handling one may run a callback that cancels the
    // negotiation and closes this very socket.
    while (n->state != ns_canceled && n->negotiateSocket != InvalidOnlineSocket &&
           CanReceiveOnSocket(n->negotiateSocket)) {
        uint8_t packet[kReceiveBufferLength];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received =
            recvfrom(n->negotiateSocket, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            log(LogLevelWarning, "NegotiateThink(cookie=%d): RECV SOCKET ERROR: %d\r\n", cookieText(n), errno);
            return;
        }
        processData(n, packet, static_cast<size_t>(received), from);
    }
}

// Called when a deadline has passed. The count is compared before it is raised: from 0 with the
// ping limit of 7, eight resends go out and the ninth expiry fails, about 6300 ms after the first
// ping if nothing is heard. The resend function must set the next deadline, or the following
// update would resend again.
void resendOrFail(NNNegotiator* n, void (*resend)(NNNegotiator*), int failure) {
    if (n->retryCount > n->retryLimit) {
        log(LogLevelWarning, "NegotiateThink(cookie=%d): Last init packet resend timed out\r\n", cookieText(n));
        finishNegotiation(n, failure, InvalidOnlineSocket, nullptr);
        return;
    }
    ++n->retryCount;
    log(LogLevelNotice, "NegotiateThink(cookie=%d): Resending init packets (retryCount=%d)\r\n", cookieText(n),
        n->retryCount);
    resend(n);
}

void stopLingering(NNNegotiator* n, const char* why) {
    log(LogLevelNotice, "NegotiateThink(cookie=%d): %s, cancelling\r\n", cookieText(n), why);
    cancel(n);
}

void runTimers(NNNegotiator* n) {
    switch (n->state) {
        case ns_preinitsent:
        case ns_preinitack:
            if (deadlinePassed(n)) resendOrFail(n, &sendPreinit, NNResultInitTimeout);
            break;
        case ns_initsent:
            if (deadlinePassed(n)) resendOrFail(n, &sendInit, NNResultInitTimeout);
            break;
        case ns_initack:
            if (deadlinePassed(n)) {
                log(LogLevelWarning, "NegotiateThink(cookie=%d): Failed to receive any pings from partner\r\n",
                    cookieText(n));
                finishNegotiation(n, NNResultDeadbeatPartner, InvalidOnlineSocket, nullptr);
            }
            break;
        case ns_connectping:
            if (deadlinePassed(n)) resendOrFail(n, &sendPing, NNResultPingTimeout);
            break;
        case ns_reportsent:
            if (!deadlinePassed(n)) break;
            if (n->retryCount > n->retryLimit) {
                log(LogLevelNotice, "NegotiateThink(cookie=%d): Last report packet resend timed out, finishing\r\n",
                    cookieText(n));
                // A report without an answer does not change the outcome, as the completion
                // callback has already run.
                n->state = ns_finished;
                break;
            }
            ++n->retryCount;
            log(LogLevelNotice, "NegotiateThink(cookie=%d): Resending report packet (retryCount=%d)\r\n", cookieText(n),
                n->retryCount);
            sendReport(n);
            n->deadline = OnlineTicks() + reportResendMs;
            break;
        case ns_finished:
        case ns_reportack:
            // Lingers so that it still answers the partner's pings.
            if (n->partnerFinished) {
                stopLingering(n, "Both sides are finished, no need to linger");
            } else if (deadlinePassed(n)) {
                stopLingering(n, "Finished negotiator is done lingering");
            }
            break;
        default: break;
    }
}

void negotiateThink(NNNegotiator* n) {
    // Inside another negotiator's callback a record may still be in use further up
    // the stack, so removal waits for an update of its own.
    if (n->state == ns_canceled) {
        if (busy == 0) removeRecord(n);
        return;
    }
    // Raised around reading and timers alike, since both can run callbacks; a nested NNUpdate or
    // NNFreeNegotiateList then frees nothing.
    ++busy;
    readOwnSocket(n);
    if (n->state != ns_canceled) runTimers(n);
    --busy;
    if (n->state == ns_canceled && busy == 0) {
        log(LogLevelNotice, "NegotiateThink(cookie=%d): Removing canceled negotiator post-update\r\n", cookieText(n));
        removeRecord(n);
    }
}

}  // namespace

// Failures to start come back as the return code, and no callback runs for them. The cookie is not
// compared with running negotiations, so two records may share one, as when both sides of a pair
// run here.
int NNBeginNegotiationWithSocket(OnlineSocket gameSocket, uint32_t cookie, int clientIndex,
                                 NNProgressCallback progressCallback, NNCompletionCallback completionCallback,
                                 void* userData) {
    log(LogLevelCall, "NNBeginNegotiationWithSocket(cookie=%d)\r\n", static_cast<int>(cookie));
    if (AvailabilityCheckResult() != AvailabilityAvailable) {
        log(LogLevelWarning, "NNBeginNegotiationWithSocket(cookie=%d): Backend not available\r\n",
            static_cast<int>(cookie));
        return NNStartNotAvailable;
    }
    if (!resolveServers()) {
        log(LogLevelWarning, "NNBeginNegotiationWithSocket(cookie=%d): DNS resolve to NN servers failed\r\n",
            static_cast<int>(cookie));
        return NNStartDnsFailed;
    }
    if (!negotiators) negotiators = DynArrayCreate(sizeof(NNNegotiator*), 4, &freeRecord);
    void* memory = negotiators ? OnlineAlloc(sizeof(NNNegotiator)) : nullptr;
    NNNegotiator* n = memory ? new (memory) NNNegotiator{} : nullptr;
    if (!n || !DynArrayPush(negotiators, &n)) {
        if (n) OnlineFree(n);
        log(LogLevelWarning, "NNBeginNegotiationWithSocket: Failed to allocate negotiator\r\n");
        return NNStartNoMemory;
    }
    n->gameSocket = gameSocket;
    n->cookie = cookie;
    n->clientIndex = clientIndex;
    n->progressCallback = progressCallback;
    n->completionCallback = completionCallback;
    n->userData = userData;
    n->result = 5;
    n->resultSocket = InvalidOnlineSocket;
    n->negotiateSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (n->negotiateSocket < 0) {
        n->negotiateSocket = InvalidOnlineSocket;
        log(LogLevelWarning, "NNBeginNegotiationWithSocket: Failed to create negotiate socket\r\n");
        // Since the push the list holds the record, so it must be taken out of there and not just
        // freed.
        removeRecord(n);
        return NNStartNotAvailable;
    }
    SetSockBlocking(n->negotiateSocket, 0);
    n->state = ns_preinitsent;
    sendPreinit(n);
    log(LogLevelNotice, "Negotiate Socket: %d\r\n", localPort(n->negotiateSocket));
    return NNStarted;
}

// The invalid game socket selects the mode: INIT goes out in three copies instead of four, pings
// use the negotiator's own socket, and success hands that socket over.
int NNBeginNegotiationOwnSocket(uint32_t cookie, int clientIndex, NNProgressCallback progressCallback,
                                NNCompletionCallback completionCallback, void* userData) {
    return NNBeginNegotiationWithSocket(InvalidOnlineSocket, cookie, clientIndex, progressCallback, completionCallback,
                                        userData);
}

bool NNIsNegotiationPacket(const void* data, size_t length) {
    return hasMagic(static_cast<const uint8_t*>(data), length);
}

void NNProcessData(const void* data, size_t length, const sockaddr_in* sender) {
    if (!data || !sender) return;
    ++busy;
    processData(nullptr, static_cast<const uint8_t*>(data), length, *sender);
    --busy;
}

// A deadline is checked once per call, so after a pause of five seconds a negotiator sends one
// resend, not ten. Calls should come more often than the shortest interval, 500 ms, to keep the
// pace.
void NNUpdate() {
    if (!negotiators) return;
    // Last first, so that removing the current one leaves the rest in place.
    for (int32_t i = DynArrayCount(negotiators) - 1; i >= 0; --i) {
        if (!negotiators || i >= DynArrayCount(negotiators)) continue;
        negotiateThink(at(i));
    }
}

// Stops at the first live record of the cookie; if a second one shares it, another call is needed.
void NNCancel(uint32_t cookie) {
    for (int32_t i = 0; negotiators && i < DynArrayCount(negotiators); ++i) {
        NNNegotiator* n = at(i);
        if (n->cookie == cookie && n->state != ns_canceled) {
            cancel(n);
            return;
        }
    }
    log(LogLevelWarning, "NNCancel(cookie=%d): Failed to find negotiator\r\n", static_cast<int>(cookie));
}

void NNFreeNegotiateList() {
    log(LogLevelNotice, "NNFreeNegotiateList: Freeing %d negotiators\r\n",
        negotiators ? DynArrayCount(negotiators) : 0);
    if (!negotiators) return;
    if (busy > 0) {
        // Called from a callback: the negotiators still run, so they are only
        // silenced here and leave the list on their next update.
        for (int32_t i = 0; i < DynArrayCount(negotiators); ++i) cancel(at(i));
        return;
    }
    DynArrayDestroy(negotiators);
    negotiators = nullptr;
}

}  // namespace mv2::online
