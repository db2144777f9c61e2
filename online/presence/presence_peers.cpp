/*
 * Carries buddy messages, key exchanges and file transfer messages over direct UDP connections to
 * other clients. PresenceSendToPeer queues a message on a peer in the session's s->peers list, or
 * hands it to the server when no direct route is known. PresenceRunPeers drives the list: it
 * authenticates peers by signature, then sends their queues and parses what they sent. The
 * transport callbacks only fill receive buffers or mark peers PeerShut, and the removal is left to
 * PresenceRunPeers. A peer being closed there passes its unsent buddy messages on through the
 * server.
 */
#include "online/core/base64.h"
#include "online/core/crypto/md5.h"
#include "online/core/memory.h"
#include "online/core/text_copy.h"
#include "online/presence/presence_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace mv2::online {

namespace {

// The two limits share a number but not a unit: 10000 seconds is about 2 hours 47 minutes without
// activity, 10000 milliseconds is 10 seconds for opening a connection.
constexpr uint32_t idleSeconds = 10000;
constexpr uint32_t openTimeoutMs = 10000;
// The message layer's header and the transport's ride on every piece.
constexpr int pieceOverhead = UdpLayerHeaderSize + 7;
// What a peer may have unread: a transfer offer of many files is the largest message.
constexpr int maxPeerBuffer = 1024 * 1024;

// The value 100 divides the types. When a peer closes, queued messages below 100 are passed on
// through the server, while those from 100 up are dropped with the peer. A new type has to be
// numbered with that in mind.
enum PeerMessageType {
    PeerBuddyMessage = 1,
    PeerShortMessage = 5,
    PeerPing = 102,
    PeerPingAnswer = 103,
    PeerKeysRequest = 104,
    PeerKeysReply = 105,
    PeerFirstTransfer = 200,
    PeerLastTransfer = 208,
};

// The queue owns the bytes of its messages; this runs when an element is erased or the queue is
// destroyed.
void freeQueued(void* element) { PresenceTextFree(&static_cast<PresenceQueuedMessage*>(element)->bytes); }

// Puts the new peer at the head of the list, so one created while PresenceRunPeers walks the list
// is first visited in the next pass. Incoming peers start with profile -1 because the sender is
// not known yet. On null nothing has been linked or kept.
PresencePeer* newPeer(PresenceSession* s, int initiated, uint32_t address, uint16_t port, int profile, int state) {
    auto* peer = static_cast<PresencePeer*>(OnlineAlloc(sizeof(PresencePeer)));
    if (!peer) return nullptr;
    std::memset(peer, 0, sizeof *peer);
    peer->queue = DynArrayCreate(sizeof(PresenceQueuedMessage), 4, &freeQueued);
    if (!peer->queue) {
        OnlineFree(peer);
        return nullptr;
    }
    peer->state = state;
    peer->initiated = initiated;
    peer->address = address;
    peer->port = port;
    peer->profile = profile;
    peer->idleDeadline = PresenceNowSeconds() + idleSeconds;
    peer->next = s->peers;
    s->peers = peer;
    return peer;
}

// Does not touch the list: the caller must have taken the peer out first, or s->peers would keep a
// dangling pointer.
void freePeer(PresencePeer* peer) {
    PresenceTextFree(&peer->receive);
    PresenceTextFree(&peer->send);
    DynArrayDestroy(peer->queue);
    OnlineFree(peer);
}

void unlink(PresenceSession* s, PresencePeer* peer) {
    // The walk holds the address of the pointer that leads to the peer, so the head needs no
    // special case. Removing B from A, B, C writes C into A's next.
    for (PresencePeer** link = &s->peers; *link; link = &(*link)->next) {
        if (*link == peer) {
            *link = peer->next;
            return;
        }
    }
}

// Also returns peers that are PeerShut; PresenceSendToPeer depends on that to notice a connection
// that has just failed. An incoming peer cannot be found by its sender's profile until it has
// authenticated.
PresencePeer* peerOfProfile(PresenceSession* s, int profile) {
    for (PresencePeer* p = s->peers; p; p = p->next)
        if (p->profile == profile) return p;
    return nullptr;
}

// Skips shut peers, so new data from the same address starts a fresh peer instead of reviving one
// about to be removed.
PresencePeer* peerAt(PresenceSession* s, uint32_t address, uint16_t port) {
    for (PresencePeer* p = s->peers; p; p = p->next)
        if (p->address == address && p->port == port && p->state != PeerShut) return p;
    return nullptr;
}

PresenceSession* sessionOf(void* user) { return PresenceOf(static_cast<PresenceHandle>(user)); }

bool connectionClosed(const PresencePeer* peer) {
    // Starting from 3 makes a peer count as closed if the transport leaves the value untouched.
    int state = 3;
    UdpLayerPeerState(peer->address, peer->port, &state);
    return state == 3;
}

// Can be zero or negative when the connection's buffer is nearly full; sendPieces then stops.
int freeSpace(const PresencePeer* peer) { return UdpLayerPeerFreeSpace(peer->address, peer->port) - pieceOverhead; }

// Sends bytes in pieces that fit the connection; how many went, or -1 when refused.
int sendPieces(PresenceSession* s, PresencePeer* peer, const char* bytes, int length) {
    int sent = 0;
    while (sent < length) {
        const int room = freeSpace(peer);
        // A full connection is no error: the count so far is returned and the caller must keep the
        // rest. With 1000 bytes and room for 400 each time, the pieces are 400, 400 and 200.
        if (room <= 0) break;
        const int piece = std::min(room, length - sent);
        if (UdpLayerSend(peer->address, peer->port, s->header, reinterpret_cast<const unsigned char*>(bytes + sent),
                         piece, 1) != UdpLayerSuccess) {
            // The count of pieces already sent is lost here, so the stream cannot be resumed and
            // the callers give the peer up.
            return -1;
        }
        sent += piece;
    }
    return sent;
}

// False when the transport refused.
bool flush(PresenceSession* s, PresencePeer* peer) {
    if (peer->sendSent >= peer->send.length) return true;
    const int sent = sendPieces(s, peer, peer->send.data + peer->sendSent, peer->send.length - peer->sendSent);
    if (sent < 0) return false;
    peer->sendSent += sent;
    // The sent part is not cut off the front; sendSent only moves forward. Both are reset together
    // once everything is out, because peerSend and sendQueue take a length of 0 to mean that
    // nothing is waiting.
    if (peer->sendSent == peer->send.length) {
        peer->send.length = 0;
        peer->sendSent = 0;
    }
    return true;
}

// Sends directly only when neither buffered bytes nor queued messages wait, since new bytes would
// otherwise overtake them. What does not fit is buffered for flush: of 300 bytes with 120 sent,
// the last 180 are appended.
bool peerSend(PresenceSession* s, PresencePeer* peer, const char* bytes, int length) {
    int sent = 0;
    if (peer->send.length == 0 && DynArrayCount(peer->queue) == 0) {
        sent = sendPieces(s, peer, bytes, length);
        if (sent < 0) return false;
    }
    return sent == length || PresenceTextAppend(&peer->send, bytes + sent, length - sent);
}

bool sendText(PresenceSession* s, PresencePeer* peer, const PresenceText& text) {
    return peerSend(s, peer, text.data, text.length);
}

// Sends the queued messages once the buffered bytes are out; each leaves the queue
// when it is wholly sent, so that a peer that closes can still pass the rest on.
bool sendQueue(PresenceSession* s, PresencePeer* peer) {
    while (peer->send.length == 0 && DynArrayCount(peer->queue) > 0) {
        auto* m = static_cast<PresenceQueuedMessage*>(DynArrayAt(peer->queue, 0));
        const int sent = sendPieces(s, peer, m->bytes.data + m->sent, m->bytes.length - m->sent);
        if (sent < 0) return false;
        m->sent += sent;
        // The connection is full: the message stays at the front, and its sent count tells the
        // next pass where to go on.
        if (m->sent < m->bytes.length) return true;
        // Erasing runs freeQueued on the message, so m must not be used after this.
        DynArrayEraseAt(peer->queue, 0);
    }
    return true;
}

void emptyReceive(PresencePeer* peer) { peer->receive.length = 0; }

bool receiveHasEnd(const PresencePeer* peer) { return PresenceFindEnd(peer->receive.data, peer->receive.length) >= 0; }

// The message up to the end marker, NUL-terminated in place; the rest stays.
std::string takeAuthMessage(PresencePeer* peer) {
    // Callers must have checked receiveHasEnd: without a marker the result is negative, and the
    // cast below would turn it into a huge length.
    const int end = PresenceFindEnd(peer->receive.data, peer->receive.length);
    std::string message(peer->receive.data, static_cast<size_t>(end));
    PresenceTextDrop(&peer->receive, end + PresenceEndMarkerLength);
    return message;
}

// Takes the address from the buddy's extended status. Until this has run, an outgoing peer has
// address and port 0, so the transport callbacks cannot match it to its buddy. On failure the
// state is left as it was.
int openPeer(PresenceSession* s, PresencePeer* peer) {
    PresenceProfile* p = PresenceFindProfile(s, peer->profile);
    if (!p || !p->extendedStatus) {
        PresenceSetErrorText(s, "Error connecting to a peer.");
        return PresenceNetworkError;
    }
    const BuddyExtendedStatus* e = p->extendedStatus;
    const int opened = UdpLayerOpenPeer(e->buddyIp, e->buddyPort, s->header, openTimeoutMs);
    // An existing connection is as good as a new one, for instance when a second signature is
    // tried after a rejection.
    if (opened != UdpLayerSuccess && opened != UdpLayerAlreadyConnected) {
        return PresenceFail(s, PresenceErrorNetwork, "There was an error starting communication with a peer.",
                            PresenceNetworkError, false);
    }
    peer->address = e->buddyIp;
    peer->port = e->buddyPort;
    peer->state = PeerOpening;
    return 0;
}

// Relies on the numeric order of the peer states: those up to PeerOpening count as still needing
// the profile's signature.
bool peerStillOpening(PresenceSession* s, const PresencePeer* self, int profile) {
    for (const PresencePeer* p = s->peers; p; p = p->next)
        if (p != self && p->profile == profile && p->state <= PeerOpening) return true;
    return false;
}

// Advances an outgoing peer by at most one state per call. A nonzero result and the state PeerShut
// both make PresenceRunPeers close the peer; the first also leaves an error text in the session.
int authenticateOut(PresenceSession* s, PresencePeer* peer) {
    switch (peer->state) {
        case PeerHasSignature:
            if (int failed = openPeer(s, peer)) return failed;
            break;
        case PeerOpening: {
            int state = 0;
            UdpLayerPeerState(peer->address, peer->port, &state);
            // Any other value means the connection is not up yet, and the next pass asks again. A
            // failed opening is reported through PresenceOnPeerConnected.
            if (state != 1) break;
            PresenceProfile* p = PresenceFindProfile(s, peer->profile);
            if (!p) {
                PresenceSetErrorText(s, "Error connecting to a peer.");
                return PresenceNetworkError;
            }
            PresenceText auth{};
            PresenceWriteKey(&auth, "auth");
            PresenceWritePairInt(&auth, "pid", s->profileId);
            PresenceWritePair(&auth, "nick", s->nick);
            PresenceWritePair(&auth, "sig", p->peerSignature ? p->peerSignature : "");
            PresenceWriteFinal(&auth);
            const bool sent = sendText(s, peer, auth);
            PresenceTextFree(&auth);
            if (!sent) {
                peer->state = PeerShut;
                return 0;
            }
            // A signature serves one authentication.
            if (!peerStillOpening(s, peer, peer->profile)) {
                // Reached only when no other peer of this profile still has to authenticate with
                // the same signature.
                OnlineFree(p->peerSignature);
                p->peerSignature = nullptr;
                // With the signature gone the profile may hold nothing more and is then removed; p
                // must not be used after this.
                if (PresenceProfileIsEmpty(p)) PresenceRemoveProfile(s, p->profile);
            }
            peer->state = PeerAuthenticating;
            break;
        }
        case PeerAuthenticating: {
            if (!receiveHasEnd(peer)) break;
            const std::string answer = takeAuthMessage(peer);
            if (PresenceBeginsWith(answer.c_str(), "anack")) {
                // The first rejection may be due to an outdated signature, so a new one is
                // requested and the peer starts over. The second, which brings the count to 2,
                // ends the attempt.
                if (++peer->rejections >= 2) {
                    PresenceSetErrorText(s, "Error getting buddy authorization.");
                    return PresenceNetworkError;
                }
                PresenceRequestSignature(s, peer->profile);
                peer->state = PeerNeedsSignature;
            } else if (PresenceBeginsWith(answer.c_str(), "aack")) {
                peer->state = PeerAuthenticated;
                emptyReceive(peer);
            } else {
                PresenceSetErrorText(s, "Error parsing buddy message.");
                return PresenceNetworkError;
            }
            break;
        }
        default: break;  // waiting for the signature
    }
    // The closed test applies only from PeerAuthenticating on. Before that there may be no
    // connection yet, and connectionClosed would take that for a closed one.
    if (!flush(s, peer) || (peer->state >= PeerAuthenticating && connectionClosed(peer))) peer->state = PeerShut;
    return 0;
}

// Hex MD5 of this account's password, this profile's number and the sender's number, joined
// without separators. The sender's number is used as received, not reformatted. Direct connections
// therefore need the session to keep the password after login.
std::string expectedSignature(const PresenceSession* s, const char* senderProfile) {
    const std::string text = s->password + std::to_string(s->profileId) + senderProfile;
    char hex[Md5HexBytes];
    Md5HexOfBuffer(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), hex);
    return hex;
}

void answerAuth(PresenceSession* s, PresencePeer* peer, const char* key) {
    PresenceText answer{};
    PresenceWriteKey(&answer, key);
    PresenceWriteFinal(&answer);
    sendText(s, peer, answer);
    PresenceTextFree(&answer);
}

int authenticateIn(PresenceSession* s, PresencePeer* peer) {
    if (connectionClosed(peer)) {
        peer->state = PeerShut;
        return 0;
    }
    // The auth message may arrive in several pieces; until its end marker is there, the peer
    // simply waits for a later pass.
    if (!receiveHasEnd(peer)) return 0;
    const std::string message = takeAuthMessage(peer);
    char pid[16], nick[PresenceNickSize], sig[33];
    if (!PresenceBeginsWith(message.c_str(), "auth") || !PresenceValueOf(message.c_str(), "pid", pid, sizeof pid) ||
        !PresenceValueOf(message.c_str(), "nick", nick, sizeof nick) ||
        !PresenceValueOf(message.c_str(), "sig", sig, sizeof sig)) {
        // A malformed request is closed without an answer, whereas a well-formed one with a wrong
        // signature gets an anack.
        peer->state = PeerShut;
        return 0;
    }
    const int sender = PresenceToInt(pid);
    // Profile numbers below 1 are refused because -1 stands for a sender not yet known.
    if (sender < 1 || expectedSignature(s, pid) != sig) {
        answerAuth(s, peer, "anack");
        // The peer is freed at the end of this pass, so what is still buffered of the answer has
        // to be tried now.
        flush(s, peer);
        peer->state = PeerShut;
        return 0;
    }
    answerAuth(s, peer, "aack");
    // Set only after the signature matched; from here on peerOfProfile finds this peer and
    // messages for the sender take this connection.
    peer->profile = sender;
    emptyReceive(peer);
    peer->state = PeerAuthenticated;
    return 0;
}

std::string decodeKeyText(const std::string& encoded) {
    // Base64 turns 4 characters into 3 bytes; the extra group and byte leave room for an
    // incomplete last group. For 8 characters the buffer has 10 bytes and at most 6 are needed.
    std::vector<unsigned char> bytes(3 * (encoded.size() / 4 + 1) + 1);
    int length = 0;
    OnlineBase64Decode(encoded.c_str(), bytes.data(), static_cast<int>(encoded.size()), &length, 2);
    return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(length));
}

void storeKey(DynArray* keys, const std::string& name, const std::string& value) {
    for (int32_t i = 0; i < DynArrayCount(keys); ++i) {
        auto* k = static_cast<PresenceKey*>(DynArrayAt(keys, i));
        if (name == k->name) {
            // The new value is copied before the old one is freed, so a failed allocation leaves
            // the key as it was.
            char* copy = OnlineStrDup(value.c_str());
            if (!copy) return;
            OnlineFree(k->value);
            k->value = copy;
            return;
        }
    }
    PresenceKey k{OnlineStrDup(name.c_str()), OnlineStrDup(value.c_str())};
    // Once pushed, the strings belong to the table. On any failure whatever was allocated is freed
    // here.
    if (!k.name || !k.value || !DynArrayPush(keys, &k)) {
        OnlineFree(k.name);
        OnlineFree(k.value);
    }
}

// Reads a count under "keys", followed by that many encoded name and value pairs, and stores them
// in the buddy's key table. An empty text is accepted and changes nothing.
int onKeysReply(PresenceSession* s, int sender, const char* text) {
    PresenceProfile* p = PresenceFindProfile(s, sender);
    if (!p) {
        PresenceSetErrorText(s, "Invalid profile.");
        return PresenceParameterError;
    }
    if (!*text) return 0;
    int offset = 0;
    char key[PresenceMaxPairText + 1];
    char value[PresenceMaxPairText + 1];
    if (PresenceNextPair(text, &offset, key, value) != 1 || std::strcmp(key, "keys") != 0) {
        return PresenceFail(s, PresenceErrorParse, "Error reading keys reply message", PresenceNetworkError, false);
    }
    const int count = PresenceToInt(value);
    // A buddy known without its extended status has no key table: its keys are dropped.
    DynArray* keys = p->extendedStatus ? p->extendedStatus->keys : nullptr;
    // The count is the sender's claim, so the loop also ends when the pairs run out: a count of 5
    // with 3 pairs stores 3.
    for (int i = 0; i < count && PresenceNextPair(text, &offset, key, value) == 1; ++i) {
        if (keys) storeKey(keys, decodeKeyText(key), decodeKeyText(value));
    }
    return 0;
}

void dispatch(PresenceSession* s, PresencePeer* peer, int type, const char* header, const char* payload, int length) {
    // Gives the text handlers a NUL-terminated string. Transfer messages get the raw payload with
    // its length instead, so zero bytes in them are kept.
    const std::string text(payload, static_cast<size_t>(length));
    switch (type) {
        case PeerBuddyMessage:
        case PeerShortMessage:
            PresenceDeliverBuddyMessage(s, type, peer->profile, PresenceNowSeconds(), text.c_str());
            break;
        // The answer is queued on this same peer. It leaves in the next pass, because exchange
        // sends before it parses.
        case PeerPing: PresenceSendToPeer(s, peer->profile, PeerPingAnswer, "1", 1, false); break;
        case PeerKeysRequest: {
            PresenceText keys{};
            PresenceWritePairInt(&keys, "keys", DynArrayCount(s->ownKeys));
            PresenceSendToPeer(s, peer->profile, PeerKeysReply, keys.data ? keys.data : "", keys.length, true);
            PresenceTextFree(&keys);
            break;
        }
        case PeerKeysReply: onKeysReply(s, peer->profile, text.c_str()); break;
        default:
            // Both ends of the range belong to it; types that match nothing here are ignored.
            if (type >= PeerFirstTransfer && type <= PeerLastTransfer) {
                PresenceOnTransferMessage(s, peer, type, header, payload, length);
            }
            break;
    }
}

// Cuts complete messages from the receive buffer and hands them on. 3 for a broken one.
int parseMessages(PresenceSession* s, PresencePeer* peer) {
    for (;;) {
        const char* data = peer->receive.data;
        const int have = peer->receive.length;
        const char* newline =
            data ? static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(have))) : nullptr;
        if (!newline) return have > maxPeerBuffer ? PresenceNetworkError : 0;
        const std::string header(data, static_cast<size_t>(newline - data));
        // The header line has to end with the msg key, whose 5 characters explain the offset in
        // the test below; the payload starts after the newline.
        const size_t msgAt = header.rfind("\\msg\\");
        char type[16], length[16];
        if (msgAt == std::string::npos || msgAt + 5 != header.size() || !PresenceBeginsWith(header.c_str(), "m") ||
            !PresenceValueOf(header.c_str(), "m", type, sizeof type) ||
            !PresenceValueOf(header.c_str(), "len", length, sizeof length)) {
            return PresenceNetworkError;
        }
        // The length is the sender's word: it is checked against what came.
        char* end = nullptr;
        const long long payloadLength = std::strtoll(length, &end, 10);
        // Refuses an empty length, one with trailing characters such as 12x, a negative one and
        // one above the buffer limit.
        if (end == length || *end || payloadLength < 0 || payloadLength > maxPeerBuffer) return PresenceNetworkError;
        const long long total = static_cast<long long>(header.size()) + 1 + payloadLength + 1;
        if (have < total) return 0;  // the rest is on its way
        const char* payload = newline + 1;
        if (payload[payloadLength] != '\0') return PresenceNetworkError;
        // data, newline and payload point into the receive buffer, so the body is copied before
        // the message is dropped from it.
        const std::string body(payload, static_cast<size_t>(payloadLength));
        PresenceTextDrop(&peer->receive, static_cast<int>(total));
        dispatch(s, peer, PresenceToInt(type), header.c_str(), body.data(), static_cast<int>(body.size()));
        // A handler may have shut the peer, and the remaining bytes are then left unread. Handlers
        // must only mark the peer, not free it, because this loop goes on using it.
        if (peer->state == PeerShut) return 0;
    }
}

int exchange(PresenceSession* s, PresencePeer* peer) {
    // Older buffered bytes go before queued messages, so that the peer receives everything in
    // order.
    if (!flush(s, peer) || !sendQueue(s, peer)) {
        peer->state = PeerShut;
        return 0;
    }
    if (peer->receive.length > 0) peer->idleDeadline = PresenceNowSeconds() + idleSeconds;
    if (int broken = parseMessages(s, peer)) return broken;
    // Checked last, so messages that arrived before the connection closed are still handed on.
    if (connectionClosed(peer)) peer->state = PeerShut;
    return 0;
}

// Passes unsent buddy messages on through the connection manager and tells the
// transfers of the peer.
void closePeer(PresenceSession* s, PresencePeer* peer) {
    // Taken off the list first, so that nothing called below can find this peer through s->peers
    // again.
    unlink(s, peer);
    for (int32_t i = 0; i < DynArrayCount(peer->queue); ++i) {
        const auto* m = static_cast<const PresenceQueuedMessage*>(DynArrayAt(peer->queue, i));
        // Types from 100 up only make sense on a direct connection, and without a valid profile
        // there is nobody to send to.
        if (m->type >= 100 || peer->profile < 1) continue;
        const char* newline =
            static_cast<const char*>(std::memchr(m->bytes.data, '\n', static_cast<size_t>(m->bytes.length)));
        // The text starts after the header's newline and already ends with the NUL stored at
        // queueing. A partly sent message is passed on whole.
        if (newline) PresenceSendBuddyMessage(s, peer->profile, m->type, newline + 1);
    }
    PresenceTransfersPeerClosed(s, peer);
    freePeer(peer);
}

}  // namespace

void PresenceQueuePeerMessage(PresenceSession* s, PresencePeer* peer, int type, const char* extraHeader,
                              const char* text, int length) {
    (void)s;
    // Builds the form that parseMessages reads. The length counts the text alone, without the
    // newline and the NUL. extraHeader must not contain a newline, because the first one ends the
    // header.
    PresenceQueuedMessage m{};
    m.type = type;
    PresenceWritePairInt(&m.bytes, "m", type);
    if (extraHeader) PresenceTextAppend(&m.bytes, extraHeader);
    PresenceWritePairInt(&m.bytes, "len", length);
    PresenceWriteKey(&m.bytes, "msg");
    const char newline = '\n';
    const char nul = '\0';
    if (!PresenceTextAppend(&m.bytes, &newline, 1) || !PresenceTextAppend(&m.bytes, text, length) ||
        !PresenceTextAppend(&m.bytes, &nul, 1) || !DynArrayPush(peer->queue, &m)) {
        PresenceTextFree(&m.bytes);
        return;
    }
    // Queueing counts as activity, so a peer with a fresh message is not closed as idle.
    peer->idleDeadline = PresenceNowSeconds() + idleSeconds;
}

int PresenceSendToPeer(PresenceSession* s, int profile, int type, const char* text, int length, bool peerOnly,
                       const char* extraHeader) {
    // An existing peer is used whatever its state; messages queued before it is authenticated wait
    // until exchange runs.
    PresencePeer* peer = peerOfProfile(s, profile);
    PresenceProfile* p = PresenceFindProfile(s, profile);
    if (!peer) {
        // Without a known port there is no direct route, so the message goes through the server
        // unless the caller insists on the peer. Past this test p is not null.
        if (!p || !p->extendedStatus || p->extendedStatus->buddyPort == 0) {
            if (peerOnly) return PresenceNetworkError;
            PresenceSendBuddyMessage(s, profile, type, std::string(text, static_cast<size_t>(length)).c_str());
            return 0;
        }
        peer = newPeer(s, 1, 0, 0, profile, PeerNew);
        if (!peer) {
            PresenceSetErrorText(s, "Out of memory.");
            return PresenceMemoryError;
        }
        if (p->peerSignature) {
            // After a failure the peer stays PeerNew, and the next PresenceRunPeers closes it.
            if (int failed = openPeer(s, peer)) return failed;
        } else {
            PresenceRequestSignature(s, profile);
            peer->state = PeerNeedsSignature;
        }
    }
    // The connection has failed, but PresenceRunPeers has not removed the peer yet.
    if (peer->state == PeerShut && p) {
        if (p->extendedStatus) p->extendedStatus->buddyPort = 0;  // the next message goes through the server
        if (peerOnly) return PresenceNetworkError;
        if (type < 100) {
            PresenceSendBuddyMessage(s, profile, type, std::string(text, static_cast<size_t>(length)).c_str());
            return 0;
        }
    }
    PresenceQueuePeerMessage(s, peer, type, extraHeader, text, length);
    return 0;
}

// Only changes the state; authenticateOut opens the connection in the next pass.
void PresenceSignatureArrived(PresenceSession* s, int profile) {
    for (PresencePeer* p = s->peers; p; p = p->next)
        if (p->profile == profile && p->state == PeerNeedsSignature) p->state = PeerHasSignature;
}

int PresenceRunPeers(PresenceSession* s) {
    UdpLayerThink();
    for (PresencePeer* peer = s->peers; peer;) {
        int result = 0;
        if (peer->state == PeerAuthenticated) {
            result = exchange(s, peer);
        } else if (peer->state != PeerShut && peer->state != PeerNew) {
            result = peer->initiated ? authenticateOut(s, peer) : authenticateIn(s, peer);
            // A peer that has just authenticated exchanges in the same pass, so its waiting
            // messages need not wait for another one.
            if (!result && peer->state == PeerAuthenticated) result = exchange(s, peer);
        }
        // Read after the peer has been served and before closePeer may free it.
        PresencePeer* next = peer->next;
        // A PeerNew peer here is one whose opening failed. An error closes only the peer it came
        // from; the walk goes on with the others.
        const bool keep = peer->state != PeerShut && peer->state != PeerNew && result == 0 &&
                          PresenceNowSeconds() <= peer->idleDeadline;
        if (!keep) closePeer(s, peer);
        peer = next;
    }
    return 0;
}

// Unlike closePeer, this does not pass unsent messages on through the server; they are freed with
// the peer. Transfers are still told before their peer disappears.
void PresenceFreePeers(PresenceSession* s) {
    while (PresencePeer* peer = s->peers) {
        s->peers = peer->next;
        PresenceTransfersPeerClosed(s, peer);
        freePeer(peer);
    }
}

void PresenceOnPeerData(uint32_t address, uint16_t port, const unsigned char* payload, int length, int, void* user) {
    PresenceSession* s = sessionOf(user);
    if (!s) return;
    PresencePeer* peer = peerAt(s, address, port);
    // An unknown address becomes an incoming peer that has to authenticate first. The data is only
    // buffered here and is parsed by PresenceRunPeers.
    if (!peer && !(peer = newPeer(s, 0, address, port, -1, PeerAuthenticating))) {
        PresenceSetErrorText(s, "Out of memory.");
        PresenceQueueError(s, PresenceMemoryError, false);
        return;
    }
    // Growing by at least the packet's length lets one step take the whole packet.
    const int growth = std::max(length, PresenceBufferGrowth);
    if (peer->receive.length + length > maxPeerBuffer || !PresenceTextAppend(&peer->receive, payload, length, growth)) {
        peer->state = PeerShut;  // more unread than any message of this protocol
    }
}

// Only marks the peer, so a call during the walk in PresenceRunPeers does not free the peer being
// served.
void PresenceOnPeerClosed(uint32_t address, uint16_t port, int, void* user) {
    PresenceSession* s = sessionOf(user);
    if (!s) return;
    if (PresencePeer* peer = peerAt(s, address, port)) peer->state = PeerShut;
}

void PresenceOnPeerConnected(uint32_t address, uint16_t port, int result, int, void* user) {
    PresenceSession* s = sessionOf(user);
    // Success needs no action, since authenticateOut asks for the connection's state itself.
    if (!s || result == UdpLayerSuccess) return;
    // Any failure, not only a refusal: the connection is gone either way.
    if (PresencePeer* peer = peerAt(s, address, port)) peer->state = PeerShut;
}

}  // namespace mv2::online
