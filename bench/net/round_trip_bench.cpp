// A game message's round trip on loopback through our transport (the host's
// program echoes it), against the same round trip through bare ENet with the same
// size and flags, the program waiting in ENet's own service call. Ours is the
// figure the race feels: from the client's send to the client program holding the
// answer, each program taking packets as soon as its peer has them.
#include "platform/net/byte_order.h"
#include "platform/net/peer.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace mv2::net;
using steady = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
constexpr size_t kMessageBytes = 88;  // a rider's live state with its header
constexpr int kRoundTrips = 2000;
// The network passes of the race: the host's peer every 20 ms, a client's every 10 ms.
constexpr int kHostPassMs = 20, kClientPassMs = 10;

std::vector<uint8_t> GameMessage() {
    std::vector<uint8_t> m(kMessageBytes, 0x5A);
    m[0] = ID_TIMESTAMP;
    PutU64(m.data() + 1, 0);
    m[9] = 107;
    return m;
}

// Takes the next packet as soon as the peer has it, within a second.
PacketPtr Next(Peer& peer) {
    const auto end = steady::now() + std::chrono::seconds(1);
    while (steady::now() < end) {
        if (PacketPtr p = peer.Receive()) return p;
        std::this_thread::yield();
    }
    return nullptr;
}

class OurPair {
public:
    bool Open() {
        if (!host_.Startup(4, kHostPassMs, 0, kLoopback)) return false;
        host_.SetMaximumIncomingConnections(4);
        if (!client_.Startup(1, kClientPassMs, 0, kLoopback)) return false;
        if (!client_.Connect(kLoopback, host_.GetBoundPort(), nullptr, 0)) return false;
        PacketPtr accepted = Next(client_);
        if (!accepted || accepted->data[0] != ID_CONNECTION_REQUEST_ACCEPTED) return false;
        echo_ = std::thread([this] {
            while (!stop_) {
                PacketPtr p = host_.Receive();
                if (!p) {
                    std::this_thread::yield();
                    continue;
                }
                if (p->data[0] == ID_TIMESTAMP)
                    host_.Send(p->bytes(), p->length(), HIGH_PRIORITY, RELIABLE, 0, p->systemAddress, false);
            }
        });
        return true;
    }
    ~OurPair() {
        stop_ = true;
        if (echo_.joinable()) echo_.join();
    }
    // Microseconds, or a negative value when the answer did not come.
    double RoundTrip(const std::vector<uint8_t>& m) {
        auto t0 = steady::now();
        client_.Send(m.data(), m.size(), HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true);
        for (PacketPtr p = Next(client_); p; p = Next(client_))
            if (p->data[0] == ID_TIMESTAMP)
                return std::chrono::duration<double, std::micro>(steady::now() - t0).count();
        return -1;
    }

private:
    Peer host_, client_;
    std::atomic<bool> stop_{false};
    std::thread echo_;
};

class BarePair {
public:
    bool Open() {
        if (enet_initialize() != 0) return false;
        ENetAddress a{};
        enet_address_set_host(&a, kLoopback);
        a.port = 0;
        server_ = enet_host_create(&a, 4, 1, 0, 0);
        client_ = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!server_ || !client_) return false;
        ENetAddress bound{};
        enet_socket_get_address(server_->socket, &bound);
        bound.host = a.host;
        peer_ = enet_host_connect(client_, &bound, 1, 0);
        ENetEvent ev;
        bool serverUp = false, clientUp = false;
        const auto end = steady::now() + std::chrono::seconds(2);
        while (!(serverUp && clientUp) && steady::now() < end) {
            if (enet_host_service(server_, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT) serverUp = true;
            if (enet_host_service(client_, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT) clientUp = true;
        }
        if (!serverUp || !clientUp) return false;
        echo_ = std::thread([this] {
            ENetEvent e;
            while (!stop_) {
                if (enet_host_service(server_, &e, 1) <= 0 || e.type != ENET_EVENT_TYPE_RECEIVE) continue;
                ENetPacket* back = enet_packet_create(e.packet->data, e.packet->dataLength, ENET_PACKET_FLAG_RELIABLE);
                enet_peer_send(e.peer, 0, back);
                enet_host_flush(server_);
                enet_packet_destroy(e.packet);
            }
        });
        return true;
    }
    ~BarePair() {
        stop_ = true;
        if (echo_.joinable()) echo_.join();
        if (client_) enet_host_destroy(client_);
        if (server_) enet_host_destroy(server_);
    }
    double RoundTrip(const std::vector<uint8_t>& m) {
        auto t0 = steady::now();
        enet_peer_send(peer_, 0, enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client_);
        ENetEvent ev;
        const auto end = t0 + std::chrono::seconds(1);
        while (steady::now() < end) {
            if (enet_host_service(client_, &ev, 1) <= 0 || ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
            enet_packet_destroy(ev.packet);
            return std::chrono::duration<double, std::micro>(steady::now() - t0).count();
        }
        return -1;
    }

private:
    ENetHost* server_ = nullptr;
    ENetHost* client_ = nullptr;
    ENetPeer* peer_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread echo_;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_GameMessageRoundTrip(benchmark::State& state) {
    OurPair ours;
    BarePair bare;
    if (!ours.Open() || !bare.Open()) {
        state.SkipWithError("the loopback connections did not open");
        return;
    }
    const auto m = GameMessage();
    std::vector<double> ourTimes, bareTimes;
    int lost = 0;
    for (auto _ : state) {
        // Taken in turns, so the machine's load falls on both alike.
        for (int i = 0; i < kRoundTrips; ++i) {
            double a = ours.RoundTrip(m), b = bare.RoundTrip(m);
            if (a < 0 || b < 0) {
                ++lost;
                continue;
            }
            ourTimes.push_back(a);
            bareTimes.push_back(b);
        }
    }
    const double ours50 = Percentile(ourTimes, 0.5), ours99 = Percentile(ourTimes, 0.99);
    const double bare50 = Percentile(bareTimes, 0.5), bare99 = Percentile(bareTimes, 0.99);
    state.counters["ours_p50_us"] = ours50;
    state.counters["ours_p99_us"] = ours99;
    state.counters["enet_p50_us"] = bare50;
    state.counters["enet_p99_us"] = bare99;
    state.counters["p50_ratio"] = bare50 > 0 ? ours50 / bare50 : 0;
    state.counters["p99_gap_us"] = ours99 - bare99;
    state.counters["lost"] = lost;
}
BENCHMARK(BM_GameMessageRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
