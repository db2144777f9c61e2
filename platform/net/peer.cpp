/*
 * Runs one ENet host on a network thread and turns what ENet reports into packets that the program
 * collects from a queue. The program's calls and the thread meet at two locks, one for the host
 * with its links and one for the queue. A connection is usable only after a handshake on top of
 * ENet's own: the client sends Hello, the host checks room and password and answers Accept, and
 * both then hold a slot. Datagrams pass an intercept before ENet parses them, where the raw hook,
 * restarted clients and unconnected pings are dealt with. Startup must come before connecting or
 * sending, while settings such as the password and the hook may be set earlier.
 */
#include "platform/net/peer.h"

#include "platform/net/clock_differential.h"
#include "platform/net/connect_request.h"
#include "platform/net/handshake.h"
#include "platform/net/local_addresses.h"
#include "platform/net/offline_ping.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace mv2::net {

namespace {

// The channel of the transport's own messages, after the program's 0..32.
constexpr enet_uint8 kInternalChannel = kUserChannels;
// The program's channels 0 to 32 make 33, and the internal one, index 33, brings the count to 34.
constexpr size_t kEnetChannels = kUserChannels + 1;
// Spare ENet peers beyond the connection limit, so that a client of a full host
// is told so (ID_NO_FREE_INCOMING_CONNECTIONS) instead of hearing nothing.
constexpr size_t kSparePeers = 4;
// Carried in ENet's connect request: other ENet programs are turned away.
constexpr enet_uint32 kProtocolMagic = 0x4D563252;  // "MV2R"
constexpr uint32_t kDefaultTimeoutMs = 10000;
// How long a remote may hold an ENet connection without a Hello that gets it accepted; CheckTimers
// then resets it.
constexpr uint64_t kPendingHelloMs = 10000;
constexpr uint64_t kOccasionalPingMs = 5000;

// Measures local waiting only: deadlines and ping intervals. Times that travel to a remote come
// from Impl::Now(), which reads the injected clock, so the two must not be mixed in one
// subtraction.
uint64_t SteadyMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ENet's setup is per process while several peers may exist, so the first Impl does it and the
// teardown waits for the process to exit. A failed attempt is not repeated, because call_once
// counts it as done.
void InitializeEnetOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() == 0) std::atexit(enet_deinitialize);
    });
}

// Both sides hold the IPv4 address in network byte order and the port in host byte order, so the
// conversion copies without swapping.
SystemAddress FromEnet(const ENetAddress& a) { return SystemAddress{a.host, a.port}; }

ENetAddress ToEnet(SystemAddress a) {
    ENetAddress e{};
    e.host = a.binaryAddress;
    e.port = a.port;
    return e;
}

// What one connection (or attempt) is in.
struct Link {
    // Connecting (we asked) and Pending (the remote asked) both lead to Accepted when the
    // handshake succeeds. Closing means the slot is already given up and the Link just waits for
    // ENet's disconnect event, about which the program hears nothing.
    enum class State { Connecting, Pending, Accepted, Closing };
    ENetPeer* peer = nullptr;
    State state = State::Pending;
    bool incoming = true;  // the remote asked for it (we did not Connect)
    SystemAddress address;
    // Comes from the host's Accept, so it is filled in on connections that we opened.
    SystemAddress seenAs = UNASSIGNED_SYSTEM_ADDRESS;
    ClockDifferential clock;
    std::vector<uint8_t> password;  // outgoing attempts: what we present
    // Read only in the states Connecting and Pending; once accepted, ENet's own time-out decides
    // when the link is lost.
    uint64_t deadline = 0;          // steady ms: end of the attempt or of the wait for Hello
    uint64_t lastTimeRequest = 0;   // steady ms
    uint64_t helloSentAt = 0;       // transport ms
};

}  // namespace

struct Peer::Impl {
    explicit Impl(Clock& c) : clock(c) { InitializeEnetOnce(); }

    // Held by reference, so the clock has to outlive the peer.
    Clock& clock;

    mutable std::mutex enetMutex;  // the ENet host and every Link
    ENetHost* host = nullptr;
    // Sized once at Startup, with null for a free place, so an index stays valid for as long as
    // its connection does. The pointers do not own; links does.
    std::vector<Link*> slots;  // accepted connections by index
    // Owns the links. They are allocated singly because slots and ENet's peer->data keep raw
    // pointers to them, which must survive growth of this vector.
    std::vector<std::unique_ptr<Link>> links;
    unsigned short maxIncoming = 0;
    std::vector<uint8_t> incomingPassword;
    std::vector<uint8_t> pingResponse;
    uint32_t defaultTimeoutMs = kDefaultTimeoutMs;
    bool occasionalPing = false;
    std::string boundAddress;
    RawDatagramHook hook = nullptr;
    void* hookUser = nullptr;
    Peer::Traffic traffic;

    // Taken while enetMutex is already held, in Enqueue and Shutdown, so code holding this one
    // must not ask for enetMutex.
    std::mutex queueMutex;
    std::deque<PacketPtr> queue;

    std::thread thread;
    std::atomic<bool> stop{false};
    int wakeFd = -1;  // an eventfd that ends the network thread's wait for the socket
    int threadSleepMs = 10;

    // ENet's intercept callback gets no user pointer. The thread that services a host notes its
    // Impl here for the duration, which keeps several peers on different threads apart.
    static thread_local Impl* servicing;

    uint64_t Now() const { return clock.microseconds() / 1000; }

    // ---- queue ------------------------------------------------------------
    void Enqueue(SystemAddress from, std::vector<uint8_t> data) {
        // The packet is built before the lock is taken, so Receive waits for no more than the
        // push.
        auto p = std::make_unique<Packet>();
        p->systemAddress = from;
        p->data = std::move(data);
        std::lock_guard g(queueMutex);
        queue.push_back(std::move(p));
    }
    void EnqueueId(SystemAddress from, uint8_t id) { Enqueue(from, {id}); }

    // ---- links ------------------------------------------------------------
    Link* NewLink(ENetPeer* peer, Link::State state) {
        links.push_back(std::make_unique<Link>());
        Link* l = links.back().get();
        l->peer = peer;
        l->state = state;
        // Fixed at creation, because the state moves on to Accepted for both kinds and
        // EndEarlierIncarnation still has to tell them apart.
        l->incoming = state != Link::State::Connecting;
        l->address = FromEnet(peer->address);
        peer->data = l;
        return l;
    }
    // Ends the Link in the three places that know it: ENet's peer, the slots and the owning list.
    // The pointer is dead afterwards. Clearing peer->data matters because ENet reuses its peers,
    // and Handle would otherwise find a freed Link on the next connection.
    void DeleteLink(Link* l) {
        if (l->peer) l->peer->data = nullptr;
        std::replace(slots.begin(), slots.end(), l, static_cast<Link*>(nullptr));
        std::erase_if(links, [l](const std::unique_ptr<Link>& p) { return p.get() == l; });
    }
    unsigned short AcceptedCount() const {
        return static_cast<unsigned short>(std::count_if(slots.begin(), slots.end(), [](Link* l) { return l; }));
    }
    // Searches the slots, not links, so attempts, pending remotes and closing connections are not
    // found.
    Link* FindAccepted(SystemAddress a) const {
        for (Link* l : slots)
            if (l && l->address == a) return l;
        return nullptr;
    }
    // Takes the lowest free index, so with places 0 and 2 in use the next connection becomes 1.
    // The caller sets the state to Accepted itself.
    bool TakeSlot(Link* l) {
        for (auto& s : slots)
            if (!s) {
                s = l;
                return true;
            }
        return false;
    }

    // ---- sending ----------------------------------------------------------
    static void SendBytes(ENetPeer* peer, enet_uint8 channel, const uint8_t* data, size_t length, enet_uint32 flags) {
        ENetPacket* packet = enet_packet_create(data, length, flags);
        // A successful enet_peer_send hands the packet over to ENet; after a failure it is still
        // ours and has to be destroyed here.
        if (packet && enet_peer_send(peer, channel, packet) < 0) enet_packet_destroy(packet);
    }
    static void SendHandshake(ENetPeer* peer, const HandshakeMessage& m) {
        auto bytes = EncodeHandshake(m);
        SendBytes(peer, kInternalChannel, bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    }
    // Writes straight to the socket, past ENet's peers and queues, so the target needs no
    // connection. The caller holds enetMutex, which keeps the host from being destroyed meanwhile.
    // A blocked or failed send returns a different count than length and so gives false.
    bool SendDatagram(SystemAddress to, const uint8_t* data, size_t length) {
        if (!host) return false;
        ENetAddress a = ToEnet(to);
        ENetBuffer b;
        b.data = const_cast<uint8_t*>(data);
        b.dataLength = length;
        return enet_socket_send(host->socket, &a, &b, 1) == static_cast<int>(length);
    }
    // Equal minimum and maximum take ENet's count of resends out of the decision: reliable data
    // unacknowledged for ms ends the connection. The first 0 selects ENet's default limit, and an
    // ms of 0 would likewise select its default times.
    void ApplyTimeout(Link* l, uint32_t ms) { enet_peer_timeout(l->peer, 0, ms, ms); }

    // ---- the network thread -------------------------------------------------
    // A pass services ENet every thread-sleep time (resends, pings, time-outs, the
    // transport's timers), and between passes the thread waits on the socket: what
    // arrives is taken in at once, not at the next pass.
    void Run() {
        using steady = std::chrono::steady_clock;
        const auto period = std::chrono::milliseconds(std::max(1, threadSleepMs));
        auto nextPass = steady::now() + period;
        while (!stop.load()) {
            {
                // The lock covers the pass but not the wait below, so that the program's calls can
                // get in between passes.
                std::lock_guard g(enetMutex);
                ServiceLocked();
            }
            auto now = steady::now();
            // Traffic does not postpone the regular pass: with a period of 10 ms and a datagram
            // after 4, the next wait is 6 ms. A late pass counts from now instead of being made
            // up, and the difference passed on is always above zero, as ppoll refuses a negative
            // time.
            if (now >= nextPass) nextPass = now + period;
            WaitForSocket(std::chrono::duration_cast<std::chrono::nanoseconds>(nextPass - now));
        }
    }

    // Until a datagram arrives, the peer stops or the time is up. The socket stays
    // the same until the thread has ended, so it is read here without the lock.
    void WaitForSocket(std::chrono::nanoseconds timeout) {
        // The second entry lets StopThread end the wait. Should eventfd have failed, poll skips
        // the negative descriptor, and a stop is noticed when the time is up.
        pollfd fds[2] = {{static_cast<int>(host->socket), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // Split into whole seconds and the rest: 1'500'000'000 ns becomes 1 s and 500'000'000 ns.
        timespec ts{static_cast<time_t>(timeout.count() / 1'000'000'000),
                    static_cast<long>(timeout.count() % 1'000'000'000)};
        // The result is not needed: whether by data, wake-up, signal or time-out, Run checks stop
        // and makes another pass.
        ppoll(fds, 2, &ts, nullptr);
    }

    // One pass, with enetMutex held by the caller. Events come first, so that an answer that has
    // just arrived counts before CheckTimers expires its link. The flush follows both, sending the
    // replies and time requests they queued now instead of a pass later, and the counters are
    // taken last to include it.
    void ServiceLocked() {
        if (!host) return;
        servicing = this;
        ENetEvent ev;
        while (enet_host_service(host, &ev, 0) > 0) Handle(ev);
        servicing = nullptr;
        CheckTimers();
        enet_host_flush(host);
        CollectTraffic();
    }

    // ENet counts in 32 bits until the counts are taken: they are taken every pass.
    void CollectTraffic() {
        traffic.bytesSent += host->totalSentData;
        traffic.bytesReceived += host->totalReceivedData;
        traffic.datagramsSent += host->totalSentPackets;
        traffic.datagramsReceived += host->totalReceivedPackets;
        host->totalSentData = host->totalReceivedData = host->totalSentPackets = host->totalReceivedPackets = 0;
    }

    void Handle(ENetEvent& ev) {
        Link* l = static_cast<Link*>(ev.peer->data);
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                // ENet's throttle takes any rise of the round trip for congestion and
                // then drops a share of the unreliable messages before they are sent;
                // a busy computer is enough. Ours are few and paced by the program
                // (live states ten times a second), and may be lost on the wire only.
                ev.peer->packetThrottleDeceleration = 0;
                // ENet's connection stands, but the host knows nothing of us yet. Hello brings the
                // password and our time, which Accept echoes to complete the first clock exchange.
                if (l && l->state == Link::State::Connecting) {
                    l->helloSentAt = Now();
                    SendHandshake(ev.peer, Hello{l->helloSentAt, l->password});
                } else if (!l) {
                    if (ev.data != kProtocolMagic) {
                        // The reset is silent: no Link exists yet, the program hears nothing, and
                        // the foreign remote is left to time out.
                        enet_peer_reset(ev.peer);
                        break;
                    }
                    Link* in = NewLink(ev.peer, Link::State::Pending);
                    in->deadline = SteadyMs() + kPendingHelloMs;
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (l) OnReceive(l, ev.channelID, ev.packet);
                // ENet gives the received packet to us. OnReceive copies what it keeps, so the
                // packet is destroyed here whether or not a Link took it.
                enet_packet_destroy(ev.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (l) OnDisconnect(l, ev.data);
                break;
            case ENET_EVENT_TYPE_NONE: break;
        }
    }

    // Separates the transport's channel from the program's. Handshake messages stop here, and one
    // that does not decode is dropped. Program messages count only on an accepted link, so a
    // remote cannot reach the program before its password has been checked.
    void OnReceive(Link* l, enet_uint8 channel, ENetPacket* packet) {
        if (channel == kInternalChannel) {
            if (auto m = DecodeHandshake(packet->data, packet->dataLength)) OnHandshake(l, *m);
            return;
        }
        if (l->state != Link::State::Accepted || packet->dataLength == 0) return;
        Packet p;
        p.systemAddress = l->address;
        p.data.assign(packet->data, packet->data + packet->dataLength);
        // The time stamp is converted while the link is at hand; by the time of Receive the link
        // and its clock may be gone.
        RewriteTimeStamp(p, l->clock);
        Enqueue(p.systemAddress, std::move(p.data));
    }

    // Each message is valid in one state only, and in another it is ignored. A second Hello on an
    // accepted link therefore neither takes another slot nor announces the connection again.
    void OnHandshake(Link* l, const HandshakeMessage& m) {
        uint64_t now = Now();
        if (auto* hello = std::get_if<Hello>(&m); hello && l->state == Link::State::Pending) {
            OnHello(l, *hello, now);
        } else if (auto* accept = std::get_if<Accept>(&m); accept && l->state == Link::State::Connecting) {
            // Connect reserves no slot, so incoming connections may have filled the last one while
            // the attempt was under way.
            if (!TakeSlot(l)) {
                Refuse(l, ID_NO_FREE_INCOMING_CONNECTIONS);
                return;
            }
            l->state = Link::State::Accepted;
            l->seenAs = accept->clientAsSeen;
            // The host's stamp lies between our two: with Hello sent at 1000 and Accept handled at
            // 1040, the host read its clock somewhere within those 40 ms.
            l->clock.AddExchange(accept->echoedClientTime, accept->hostTime, now);
            // Replaces the attempt's window, which Connect had set as the time-out.
            ApplyTimeout(l, defaultTimeoutMs);
            EnqueueId(l->address, ID_CONNECTION_REQUEST_ACCEPTED);
        } else if (auto* req = std::get_if<TimeRequest>(&m); req && l->state == Link::State::Accepted) {
            SendHandshake(l->peer, TimeReply{req->senderTime, now});
        } else if (auto* rep = std::get_if<TimeReply>(&m); rep && l->state == Link::State::Accepted) {
            l->clock.AddExchange(rep->echoedTime, rep->replierTime, now);
        }
    }

    void OnHello(Link* l, const Hello& hello, uint64_t now) {
        // Room is checked before the password, so a full host says so even to a client with a
        // wrong one. The count includes connections that we opened: with a limit of 2 and two
        // accepted, the next Hello is refused.
        if (AcceptedCount() >= maxIncoming) return Refuse(l, ID_NO_FREE_INCOMING_CONNECTIONS);
        if (hello.password != incomingPassword) return Refuse(l, ID_INVALID_PASSWORD);
        // The limit may be set higher than Startup's maxConnections. With 2 slots and a limit of
        // 5, a third client passes the first check and is refused here.
        if (!TakeSlot(l)) return Refuse(l, ID_NO_FREE_INCOMING_CONNECTIONS);
        l->state = Link::State::Accepted;
        // A single stamp cannot show the travel time, but it gives the clock something to work
        // with at once; the TimeRequest below brings a full exchange.
        l->clock.AddOneWay(hello.clientTime, now);
        ApplyTimeout(l, defaultTimeoutMs);
        // Accept has to go before TimeRequest. Both are reliable on the same channel and so arrive
        // in this order, and the client answers a TimeRequest only once Accept has made its link
        // accepted. The address is the client's as seen from here, which the client reports
        // through GetExternalID.
        SendHandshake(l->peer, Accept{l->address, hello.clientTime, now});
        SendHandshake(l->peer, TimeRequest{now});
        l->lastTimeRequest = SteadyMs();
        EnqueueId(l->address, ID_NEW_INCOMING_CONNECTION);
    }

    // A request with a new connect id from the address of a connection that the
    // remote opened means the remote restarted without a word (a client's port is
    // fixed per bike). The old connection is dead, and left alive it would hold the
    // new one up: ENet takes the new request for a repeat of the old one when the
    // ids agree, and the old connection's unacknowledged data, sent again, would
    // be taken for the new connection's once both use the same session numbers.
    // So it ends now, as lost, before the new one begins, and the request is made
    // to propose the old sessions, which ENet then steps past.
    void EndEarlierIncarnation(const ENetAddress& from, ConnectRequest& request) {
        if (request.data != kProtocolMagic) return;
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer* old = &host->peers[i];
            // An equal connect id is the same request sent again, which ENet recognises and
            // handles itself.
            if (old->state == ENET_PEER_STATE_DISCONNECTED || old->address.host != from.host ||
                old->address.port != from.port || old->connectID == request.connectId)
                continue;
            Link* l = static_cast<Link*>(old->data);
            if (l && !l->incoming) continue;  // our own attempt towards that address
            *request.incomingSessionId = old->outgoingSessionID;
            *request.outgoingSessionId = old->incomingSessionID;
            // Only an accepted connection was ever announced to the program, so a pending one ends
            // without a packet.
            if (l && l->state == Link::State::Accepted) EnqueueId(l->address, ID_CONNECTION_LOST);
            if (l) DeleteLink(l);
            enet_peer_reset(old);
        }
    }

    // The refusal identifier travels as ENet's disconnect reason.
    void Refuse(Link* l, uint8_t reason) {
        // Closing keeps CheckTimers from expiring the link and makes the coming disconnect event
        // silent. The Link stays until that event, since ENet still needs the peer to deliver the
        // reason.
        l->state = Link::State::Closing;
        std::replace(slots.begin(), slots.end(), l, static_cast<Link*>(nullptr));
        enet_peer_disconnect(l->peer, reason);
    }

    // Translates the end of a connection by the state it was in. An attempt passes on the two
    // refusal identifiers and reports anything else as failed; an accepted link tells a notified
    // leave from a loss. A time-out has reason 0, so it becomes ID_CONNECTION_ATTEMPT_FAILED or
    // ID_CONNECTION_LOST. Pending and closing links report nothing.
    void OnDisconnect(Link* l, enet_uint32 reason) {
        if (l->state == Link::State::Connecting) {
            bool refusal = reason == ID_INVALID_PASSWORD || reason == ID_NO_FREE_INCOMING_CONNECTIONS;
            EnqueueId(l->address, refusal ? static_cast<uint8_t>(reason) : uint8_t{ID_CONNECTION_ATTEMPT_FAILED});
        } else if (l->state == Link::State::Accepted) {
            EnqueueId(l->address, reason == ID_DISCONNECTION_NOTIFICATION ? uint8_t{ID_DISCONNECTION_NOTIFICATION}
                                                                          : uint8_t{ID_CONNECTION_LOST});
        }
        DeleteLink(l);  // ENet has already reset the peer
    }

    void CheckTimers() {
        uint64_t steady = SteadyMs();
        // Collected first, because DeleteLink erases from links and would upset the loop over it.
        std::vector<Link*> expired;
        for (auto& p : links) {
            Link* l = p.get();
            if ((l->state == Link::State::Connecting || l->state == Link::State::Pending) && steady > l->deadline)
                expired.push_back(l);
            else if (l->state == Link::State::Accepted && occasionalPing &&
                     steady - l->lastTimeRequest >= kOccasionalPingMs) {
                l->lastTimeRequest = steady;
                SendHandshake(l->peer, TimeRequest{Now()});
            }
        }
        for (Link* l : expired) {
            if (l->state == Link::State::Connecting) EnqueueId(l->address, ID_CONNECTION_ATTEMPT_FAILED);
            // A reset raises no disconnect event, so the report and the removal of the Link have
            // to be done here.
            enet_peer_reset(l->peer);
            DeleteLink(l);
        }
    }

    // ---- datagrams beside the connections -----------------------------------
    bool OnDatagram(const ENetAddress& from, uint8_t* data, size_t length) {
        if (hook && hook(from.host, from.port, data, length, hookUser)) return true;
        if (auto request = FindConnectRequest(data, length)) {
            EndEarlierIncarnation(from, *request);
            return false;  // ENet handles the request itself
        }
        if (auto ping = ParseOfflinePing(data, length)) {
            // A ping that asks for accepting hosts only is swallowed without an answer when the
            // host is full or takes no connections.
            if (!ping->onlyAcceptingHosts || AcceptedCount() < maxIncoming) {
                auto pong = EncodeOfflinePong(ping->time, pingResponse);
                SendDatagram(FromEnet(from), pong.data(), pong.size());
            }
            return true;
        }
        if (auto pong = ParseOfflinePong(data, length)) {
            // Queued under the sender's address like any message, though that address need not
            // belong to a connection.
            Enqueue(FromEnet(from), std::move(*pong));
            return true;
        }
        return false;
    }

    static int ENET_CALLBACK Intercept(ENetHost* h, ENetEvent*) {
        Impl* self = servicing;
        if (!self) return 0;
        // For ENet 1 means handled, so it goes on to the next datagram, and 0 lets it parse this
        // one.
        return self->OnDatagram(h->receivedAddress, h->receivedData, h->receivedDataLength) ? 1 : 0;
    }

    // ---- start and stop -----------------------------------------------------
    void StopThread() {
        stop = true;
        if (wakeFd >= 0) {
            uint64_t one = 1;
            // The flag is set before the write, so the woken thread sees it. Nobody reads the
            // eventfd, so it stays readable and also ends a wait that begins only after this.
            [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
        }
        if (thread.joinable()) thread.join();
        // Closed after the join, because the thread polls this descriptor until it ends.
        if (wakeFd >= 0) close(wakeFd);
        wakeFd = -1;
    }

    // Lets the disconnection notices go out and be acknowledged, within the block time.
    void DrainClosing(unsigned blockMs) {
        uint64_t end = SteadyMs() + blockMs;
        auto anyOpen = [this] {
            return std::any_of(links.begin(), links.end(), [](auto& l) { return l->state == Link::State::Closing; });
        };
        // The network thread has ended, so the caller services the host itself, and Intercept
        // needs to know the Impl on this thread too.
        servicing = this;
        // With a block time of 0 the loop is not entered, and the notices have just the one flush
        // from Shutdown.
        while (anyOpen() && SteadyMs() < end) {
            ENetEvent ev;
            // Waits in steps of up to 5 ms, so the end can overrun the block time by about one
            // step.
            int r = enet_host_service(host, &ev, 5);
            if (r < 0) break;
            if (r > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer->data) {
                DeleteLink(static_cast<Link*>(ev.peer->data));
            } else if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
            }
        }
        servicing = nullptr;
    }
};

thread_local Peer::Impl* Peer::Impl::servicing = nullptr;

Peer::Peer(Clock& clock) : impl_(std::make_unique<Impl>(clock)) {}

Peer::~Peer() { Shutdown(0); }

// Creates the host first and then publishes it with fresh slots and counters under the lock. The
// incoming limit, password, ping response, time-out and hook are left as they are, so they may be
// set before Startup and outlast a restart.
bool Peer::Startup(unsigned short maxConnections, int threadSleepMs, uint16_t port, const char* bindAddress) {
    if (IsActive()) return true;
    if (maxConnections == 0) return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (bindAddress && *bindAddress) {
        auto bound = AddressFromDotted(bindAddress, port);
        if (!bound) return false;
        address.host = bound->binaryAddress;
    }
    // Asking for 8 connections gives 12 ENet peers but 8 slots; the surplus exists to be refused
    // politely. The two zeros leave the bandwidth unlimited.
    ENetHost* host = enet_host_create(&address, maxConnections + kSparePeers, kEnetChannels, 0, 0);
    if (!host) return false;
    host->intercept = &Impl::Intercept;
    // ENet seeds its connect ids from the host's heap address and the second: a peer
    // made again within the second at a freed address would repeat the ids of its
    // predecessor, and a host would take its request for a repeat of the old one.
    host->randomSeed = std::random_device{}();

    std::lock_guard g(impl_->enetMutex);
    impl_->host = host;
    impl_->traffic = {};
    impl_->slots.assign(maxConnections, nullptr);
    impl_->boundAddress = bindAddress && *bindAddress ? bindAddress : "";
    impl_->threadSleepMs = threadSleepMs;
    impl_->stop = false;
    impl_->wakeFd = eventfd(0, EFD_CLOEXEC);
    // Started last: Run and WaitForSocket read the sleep time, the socket and wakeFd without the
    // lock, so these must be in place. The first pass waits until Startup releases enetMutex.
    impl_->thread = std::thread([this] { impl_->Run(); });
    return true;
}

void Peer::Shutdown(unsigned blockDurationMs, uint8_t, PacketPriority) {
    // The thread goes first, before the lock is taken, so that from here on nothing else services
    // the host.
    impl_->StopThread();
    std::lock_guard g(impl_->enetMutex);
    Impl& m = *impl_;
    if (!m.host) return;
    for (auto& l : m.links) {
        if (l->state == Link::State::Accepted) {
            l->state = Link::State::Closing;
            enet_peer_disconnect(l->peer, ID_DISCONNECTION_NOTIFICATION);
        }
    }
    std::fill(m.slots.begin(), m.slots.end(), nullptr);
    enet_host_flush(m.host);
    m.DrainClosing(blockDurationMs);
    // What is left are attempts, pending remotes and leavers whose acknowledgement did not come in
    // time; they are dropped without a word.
    for (auto& l : m.links) {
        if (l->peer) {
            l->peer->data = nullptr;
            enet_peer_reset(l->peer);
        }
    }
    m.links.clear();
    m.slots.clear();
    enet_host_destroy(m.host);
    m.host = nullptr;
    // Cleared last, since draining can still queue packets such as pongs. Taking this lock earlier
    // would block Enqueue on the same thread.
    std::lock_guard q(m.queueMutex);
    m.queue.clear();
}

bool Peer::IsActive() const {
    std::lock_guard g(impl_->enetMutex);
    return impl_->host != nullptr;
}

uint16_t Peer::GetBoundPort() const {
    std::lock_guard g(impl_->enetMutex);
    return impl_->host ? impl_->host->address.port : 0;
}

int Peer::GetSocket() const {
    std::lock_guard g(impl_->enetMutex);
    return impl_->host ? static_cast<int>(impl_->host->socket) : -1;
}

// Applies to a Hello handled from now on; connections above a lowered limit stay.
void Peer::SetMaximumIncomingConnections(unsigned short numberAllowed) {
    std::lock_guard g(impl_->enetMutex);
    impl_->maxIncoming = numberAllowed;
}

unsigned short Peer::GetMaximumIncomingConnections() const {
    std::lock_guard g(impl_->enetMutex);
    return impl_->maxIncoming;
}

void Peer::SetIncomingPassword(const char* passwordData, int passwordDataLength) {
    std::lock_guard g(impl_->enetMutex);
    if (!passwordData || passwordDataLength <= 0) {
        impl_->incomingPassword.clear();
        return;
    }
    size_t n = std::min<size_t>(static_cast<size_t>(passwordDataLength), kMaxPasswordLength);
    impl_->incomingPassword.assign(passwordData, passwordData + n);
}

bool Peer::Connect(const char* host, uint16_t remotePort, const char* passwordData, int passwordDataLength,
                   unsigned attempts, unsigned msBetween, unsigned timeoutMs) {
    // Resolved before taking the lock, as a name lookup can take long and would hold up the
    // network thread.
    auto target = ResolveHost(host, remotePort);
    if (!target || passwordDataLength < 0 || static_cast<size_t>(passwordDataLength) > kMaxPasswordLength) return false;
    std::lock_guard g(impl_->enetMutex);
    Impl& m = *impl_;
    if (!m.host) return false;
    for (auto& l : m.links)
        if (l->address == *target && l->state != Link::State::Closing) return false;
    ENetAddress a = ToEnet(*target);
    ENetPeer* peer = enet_host_connect(m.host, &a, kEnetChannels, kProtocolMagic);
    if (!peer) return false;
    Link* l = m.NewLink(peer, Link::State::Connecting);
    l->address = *target;
    // Kept on the link because it is sent in Hello, after ENet's connection stands.
    if (passwordData && passwordDataLength > 0) l->password.assign(passwordData, passwordData + passwordDataLength);
    // 7 attempts 500 ms apart give 3500 ms, and a timeoutMs of 5000 raises that to 5000. Zeros
    // count as 1, so the window is not empty.
    uint32_t window = std::max<uint32_t>(std::max(1u, attempts) * std::max(1u, msBetween), timeoutMs);
    l->deadline = SteadyMs() + window;
    // ENet gets the same window, so its default time-out does not end a long attempt early.
    // Whichever notices first, the program gets ID_CONNECTION_ATTEMPT_FAILED once, as the Link
    // goes with the report.
    m.ApplyTimeout(l, window);
    enet_host_flush(m.host);
    return true;
}

bool Peer::Send(const uint8_t* data, size_t length, PacketPriority priority, PacketReliability reliability,
                uint8_t channel, SystemAddress target, bool broadcast) {
    if (!data || length == 0 || channel >= kUserChannels) return false;
    enet_uint32 flags = 0;
    switch (reliability) {
        // Unsequenced messages are delivered as they come, even after a newer one.
        case UNRELIABLE: flags = ENET_PACKET_FLAG_UNSEQUENCED; break;
        case UNRELIABLE_SEQUENCED: flags = 0; break;  // ENet drops an older unreliable one per channel
        case RELIABLE:
        case RELIABLE_ORDERED:
        // ENet delivers reliable messages in order within a channel, so the three kinds share one
        // flag.
        case RELIABLE_SEQUENCED: flags = ENET_PACKET_FLAG_RELIABLE; break;
    }
    std::lock_guard g(impl_->enetMutex);
    Impl& m = *impl_;
    if (!m.host) return false;
    bool sent = false;
    if (broadcast) {
        for (Link* l : m.slots) {
            // In a broadcast the target is the one left out, for instance the sender of a message
            // being relayed.
            if (!l || (!target.IsUnassigned() && l->address == target)) continue;
            Impl::SendBytes(l->peer, channel, data, length, flags);
        }
        sent = true;
    } else if (Link* l = m.FindAccepted(target)) {
        Impl::SendBytes(l->peer, channel, data, length, flags);
        sent = true;
    }
    // Other priorities wait for the next service pass, up to the thread's sleep time, since
    // sending does not wake the thread.
    if (sent && priority <= HIGH_PRIORITY) enet_host_flush(m.host);
    return sent;
}

PacketPtr Peer::Receive() {
    // Takes the queue's lock alone, so it does not wait for a service pass. The packet passes to
    // the caller.
    std::lock_guard g(impl_->queueMutex);
    if (impl_->queue.empty()) return nullptr;
    PacketPtr p = std::move(impl_->queue.front());
    impl_->queue.pop_front();
    return p;
}

void Peer::CloseConnection(SystemAddress target, bool notify, uint8_t, PacketPriority) {
    std::lock_guard g(impl_->enetMutex);
    Impl& m = *impl_;
    Link* l = m.FindAccepted(target);
    if (!l) return;
    // The slot is free at once, so the index can go to a new connection while the old one is still
    // saying goodbye.
    std::replace(m.slots.begin(), m.slots.end(), l, static_cast<Link*>(nullptr));
    if (notify) {
        l->state = Link::State::Closing;
        enet_peer_disconnect(l->peer, ID_DISCONNECTION_NOTIFICATION);
        enet_host_flush(m.host);
    } else {
        // Sends nothing and raises no event, so the Link is deleted here; the remote finds out by
        // its own time-out.
        enet_peer_reset(l->peer);
        m.DeleteLink(l);
    }
}

unsigned short Peer::NumberOfConnections() const {
    std::lock_guard g(impl_->enetMutex);
    return impl_->AcceptedCount();
}

int Peer::GetIndexFromSystemAddress(SystemAddress address) const {
    std::lock_guard g(impl_->enetMutex);
    for (size_t i = 0; i < impl_->slots.size(); ++i)
        if (impl_->slots[i] && impl_->slots[i]->address == address) return static_cast<int>(i);
    return -1;
}

SystemAddress Peer::GetSystemAddressFromIndex(int index) const {
    std::lock_guard g(impl_->enetMutex);
    if (index < 0 || static_cast<size_t>(index) >= impl_->slots.size() || !impl_->slots[index])
        return UNASSIGNED_SYSTEM_ADDRESS;
    return impl_->slots[index]->address;
}

// The three calls take enetMutex one after the other. The mutex is not recursive, so this method
// must not hold it around them.
SystemAddress Peer::GetInternalID() const {
    std::string ip = GetLocalIP(0);
    uint16_t port = GetBoundPort();
    if (!IsActive()) return UNASSIGNED_SYSTEM_ADDRESS;
    auto a = AddressFromDotted(ip.c_str(), port);
    return a ? *a : UNASSIGNED_SYSTEM_ADDRESS;
}

SystemAddress Peer::GetExternalID(SystemAddress target) const {
    std::lock_guard g(impl_->enetMutex);
    for (Link* l : impl_->slots)
        if (l && (target.IsUnassigned() || l->address == target)) return l->seenAs;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

int Peer::GetAveragePing(SystemAddress address) const {
    std::lock_guard g(impl_->enetMutex);
    Link* l = impl_->FindAccepted(address);
    // ENet's own figure, taken from acknowledgements, independent of the clock exchanges.
    return l ? static_cast<int>(l->peer->roundTripTime) : -1;
}

int Peer::GetLastPing(SystemAddress address) const {
    std::lock_guard g(impl_->enetMutex);
    Link* l = impl_->FindAccepted(address);
    return l ? static_cast<int>(l->peer->lastRoundTripTime) : -1;
}

void Peer::SetTimeoutTime(uint32_t timeMs, SystemAddress target) {
    std::lock_guard g(impl_->enetMutex);
    Impl& m = *impl_;
    if (target.IsUnassigned()) {
        // Kept for links accepted later. An attempt under way keeps its window until Accept
        // arrives.
        m.defaultTimeoutMs = timeMs;
        for (Link* l : m.slots)
            if (l) m.ApplyTimeout(l, timeMs);
    } else if (Link* l = m.FindAccepted(target)) {
        m.ApplyTimeout(l, timeMs);
    }
}

void Peer::SetOccasionalPing(bool doPing) {
    std::lock_guard g(impl_->enetMutex);
    impl_->occasionalPing = doPing;
}

bool Peer::Ping(const char* host, uint16_t remotePort, bool onlyReplyOnAcceptingConnections) {
    auto target = ResolveHost(host, remotePort);
    if (!target) return false;
    // The pong carries this time back, so the program can take the round trip from GetTime() when
    // it arrives.
    auto ping = EncodeOfflinePing(onlyReplyOnAcceptingConnections, GetTime());
    std::lock_guard g(impl_->enetMutex);
    return impl_->SendDatagram(*target, ping.data(), ping.size());
}

void Peer::SetOfflinePingResponse(const uint8_t* data, size_t length) {
    std::lock_guard g(impl_->enetMutex);
    // A null pointer must go with length 0, or the assign below would read from it.
    if (!data) length = 0;
    length = std::min(length, kMaxOfflinePingResponse);
    impl_->pingResponse.assign(data, data + length);
}

std::vector<uint8_t> Peer::GetOfflinePingResponse() const {
    std::lock_guard g(impl_->enetMutex);
    return impl_->pingResponse;
}

std::string Peer::GetLocalIP(unsigned index) const {
    {
        std::lock_guard g(impl_->enetMutex);
        if (!impl_->boundAddress.empty()) return index == 0 ? impl_->boundAddress : std::string();
    }
    // Done outside the lock, as listing the interfaces needs nothing of the peer's state.
    auto all = LocalIPv4Addresses();
    return index < all.size() ? all[index] : std::string();
}

void Peer::SetRawDatagramHook(RawDatagramHook hook, void* user) {
    // Datagrams are handled under the same lock, so the hook never runs with another hook's user
    // pointer. After the return the previous hook is no longer running, and its user data may be
    // released.
    std::lock_guard g(impl_->enetMutex);
    impl_->hook = hook;
    impl_->hookUser = user;
}

bool Peer::SendRawDatagram(SystemAddress target, const uint8_t* data, size_t length) {
    std::lock_guard g(impl_->enetMutex);
    return impl_->SendDatagram(target, data, length);
}

uint64_t Peer::GetTime() const { return impl_->Now(); }

Peer::Traffic Peer::GetTraffic() const {
    std::lock_guard g(impl_->enetMutex);
    // Adds what ENet has counted since the last pass. After Shutdown the totals collected so far
    // remain until the next Startup.
    if (impl_->host) impl_->CollectTraffic();
    return impl_->traffic;
}

}  // namespace mv2::net
