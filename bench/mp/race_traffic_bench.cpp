// What a rider's machine sends and receives in a steady race on loopback, with a
// host that rides and with a dedicated host (the reference: the riding host should
// cost its clients no more), and the longest host pass while the host answers a
// request for 31 avatars, against the longest pass of the same race without one.
#include "bench/mp/race_clock.h"
#include "engine/mp/mp_manager.h"
#include "engine/mp/tests/fake_mp_engine.h"
#include "online/core/endpoints.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mv2::mp;
using steady = std::chrono::steady_clock;

constexpr uint64_t kFrameUs = 16'667;  // 60 frames a second
constexpr const char* kLoopback = "127.0.0.1";

struct Station {
    testing::FakeMPEngine engine;
    std::unique_ptr<MV2MPManager> manager;
    bool rides = false;
};

class Race {
public:
    Race() {
        // The host's online reporting goes to a loopback port where nothing listens.
        mv2::online::OnlineEndpoints endpoints = mv2::online::OnlineDefaultEndpoints();
        endpoints.masterHost = kLoopback;
        endpoints.masterPort = 9;
        mv2::online::OnlineSetEndpoints(endpoints);
        Station& host = NewStation("host");
        host.engine.global.GSHostPort = 0;
    }

    Station& Host() { return *stations_[0]; }
    Station& NewStation(const std::string& name) {
        stations_.push_back(std::make_unique<Station>());
        Station& s = *stations_.back();
        s.engine.global.GSPlayerName = name;
        s.engine.global.GSGameName = "Bench race";
        s.engine.characters[0] = {name, 1, 2};
        MPEndpoints e;
        e.bindAddress = kLoopback;
        e.anyClientPort = true;
        e.broadcastAddress = kLoopback;
        s.manager = std::make_unique<MV2MPManager>(s.engine, clock_, e);
        return s;
    }
    bool StartHost(bool rides) {
        Host().rides = rides;
        return Host().manager->Start(true, rides, nullptr, 0, 0, false);
    }
    Station& AddRider(const std::string& name) {
        Station& s = NewStation(name);
        s.engine.global.GSHostIP = kLoopback;
        s.engine.global.GSHostPort = Host().engine.global.GSHostPort;
        s.manager->Start(false, true, "", 0, 0, false);
        s.rides = true;
        return s;
    }
    bool AllJoined() const {
        return std::all_of(stations_.begin(), stations_.end(),
                           [](const auto& s) { return !s->rides || s->manager->MySlot() >= 0; });
    }
    // Every rider on the course, ready, riding.
    void Ride() {
        for (auto& s : stations_) {
            if (!s->rides) continue;
            int slot = s->manager->MySlot();
            s->engine.game.bikeCount = 32;
            s->engine.PutOwnRider(slot);
            s->engine.bikes[slot].speed = 20.0f;
            s->manager->SendReady(0);
        }
    }
    // One frame: the clock moves on, every rider sends its state (the manager keeps
    // the rate) and every station runs its pass. Returns the real time the host's
    // pass took.
    steady::duration Frame() {
        clock_.advanceUs(kFrameUs);
        steady::duration hostPass{};
        for (auto& s : stations_) {
            if (s->rides) s->manager->SendOwnLiveState();
            auto t0 = steady::now();
            s->manager->ProcessPackets();
            if (s.get() == stations_[0].get()) hostPass = steady::now() - t0;
        }
        return hostPass;
    }
    // Frames at 60 a second of real time, so the transport's own timers and the
    // race's clock move together.
    void PacedFrames(int count) {
        auto next = steady::now();
        for (int i = 0; i < count; ++i) {
            Frame();
            next += std::chrono::microseconds(kFrameUs);
            std::this_thread::sleep_until(next);
        }
    }
    bool PacedUntil(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            PacedFrames(1);
        }
        return done();
    }

private:
    mv2::bench::FrameClock clock_{1'000'000};
    std::vector<std::unique_ptr<Station>> stations_;
};

struct Rates {
    double inBps = 0, outBps = 0;
};

// Bytes a second that one remote rider receives and sends over 3 s of steady race.
Rates ClientTraffic(bool ridingHost, int riders, benchmark::State& state) {
    Race race;
    if (!race.StartHost(ridingHost)) {
        state.SkipWithError("the host cannot listen");
        return {};
    }
    Station* measured = nullptr;
    for (int i = ridingHost ? 1 : 0; i < riders; ++i) {
        Station& s = race.AddRider("Rider" + std::to_string(i));
        if (!measured) measured = &s;
    }
    if (!race.PacedUntil([&] { return race.AllJoined(); })) {
        state.SkipWithError("the riders did not join");
        return {};
    }
    race.Ride();
    race.PacedFrames(60);  // every rider appears on every course
    constexpr int kFrames = 180;
    auto before = measured->manager->ClientPeer(0)->GetTraffic();
    race.PacedFrames(kFrames);
    auto after = measured->manager->ClientPeer(0)->GetTraffic();
    const double seconds = kFrames * kFrameUs / 1e6;
    return {(after.bytesReceived - before.bytesReceived) / seconds, (after.bytesSent - before.bytesSent) / seconds};
}

void BM_ClientTraffic(benchmark::State& state) {
    const int riders = static_cast<int>(state.range(0));
    Rates riding, dedicated;
    for (auto _ : state) {
        riding = ClientTraffic(true, riders, state);
        dedicated = ClientTraffic(false, riders, state);
    }
    state.counters["riding_in_Bps"] = riding.inBps;
    state.counters["dedicated_in_Bps"] = dedicated.inBps;
    state.counters["in_ratio"] = dedicated.inBps > 0 ? riding.inBps / dedicated.inBps : 0;
    state.counters["riding_out_Bps"] = riding.outBps;
    state.counters["dedicated_out_Bps"] = dedicated.outBps;
    state.counters["out_ratio"] = dedicated.outBps > 0 ? riding.outBps / dedicated.outBps : 0;
}
BENCHMARK(BM_ClientTraffic)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The longest host pass over 9 s of race with one rider, with or without that
// rider's request for the avatars of 31 others.
double LongestHostPassMs(bool askForAvatars, benchmark::State& state) {
    Race race;
    if (!race.StartHost(false)) {
        state.SkipWithError("the host cannot listen");
        return 0;
    }
    char rider[] = "riders\\blue", bike[] = "bikes\\red";
    for (int slot = 1; slot < kMaxSlots; ++slot)
        race.Host().manager->HostSendAddNewPlayer(slot, 1, 2, "Ghost", rider, bike);
    for (int frame = 0; frame < 8 * 60; ++frame) race.Frame();  // the announcements go out
    Station& asker = race.AddRider("Asker");
    if (!race.PacedUntil([&] { return race.AllJoined(); })) {
        state.SkipWithError("the rider did not join");
        return 0;
    }
    if (askForAvatars) asker.manager->RequestAvatarData(0);
    steady::duration longest{};
    auto next = steady::now();
    for (int frame = 0; frame < 9 * 60; ++frame) {
        longest = std::max(longest, race.Frame());
        next += std::chrono::microseconds(kFrameUs);
        std::this_thread::sleep_until(next);
    }
    return std::chrono::duration<double, std::milli>(longest).count();
}

void BM_LongestHostPassAnswering31Avatars(benchmark::State& state) {
    double answering = 0, plain = 0;
    for (auto _ : state) {
        answering = LongestHostPassMs(true, state);
        plain = LongestHostPassMs(false, state);
    }
    state.counters["answering_ms"] = answering;
    state.counters["plain_ms"] = plain;
    state.counters["ratio"] = plain > 0 ? answering / plain : 0;
}
BENCHMARK(BM_LongestHostPassAnswering31Avatars)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
