#pragma once

#include "engine/mp/mp_manager.h"
#include "engine/mp/tests/fake_mp_engine.h"
#include "online/core/endpoints.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace mv2::mp::testing {

// One engine of a race: its own settings, services and manager, all on the
// test's shared fake clock, all on 127.0.0.1.
struct Station {
    FakeMPEngine engine;
    std::unique_ptr<MV2MPManager> manager;
};

class RaceTest : public ::testing::Test {
protected:
    static constexpr const char* kLoopback = "127.0.0.1";
    // Hosts report to the online service: here to a loopback port where nothing
    // listens, never to the service's own name.
    static constexpr uint16_t kNoMasterPort = 9;
    RaceTest() {
        online::OnlineEndpoints e = online::OnlineDefaultEndpoints();
        e.masterHost = kLoopback;
        e.masterPort = kNoMasterPort;
        online::OnlineSetEndpoints(e);
    }
    ~RaceTest() override { online::OnlineResetEndpoints(); }
    mv2::testing::FakeClock clock{1'000'000};
    std::vector<std::unique_ptr<Station>> stations;

    MPEndpoints Endpoints() const {
        MPEndpoints e;
        e.bindAddress = kLoopback;
        e.anyClientPort = true;
        e.broadcastAddress = kLoopback;
        return e;
    }

    Station& NewStation(const std::string& name) {
        stations.push_back(std::make_unique<Station>());
        Station& s = *stations.back();
        s.engine.global.GSPlayerName = name;
        s.engine.global.GSGameName = "Loopback race";
        s.engine.global.GSPassword = "pedal";
        s.engine.global.GSEquipID = 7;
        s.engine.characters[0] = {name, 1, 2};
        s.manager = std::make_unique<MV2MPManager>(s.engine, clock, Endpoints());
        return s;
    }

    // A host without a rider of its own (a dedicated server), on any free port.
    Station& StartHost() {
        Station& h = NewStation("host");
        h.engine.global.GSHostPort = 0;
        EXPECT_TRUE(h.manager->Start(true, false, nullptr, 0, 0, false));
        return h;
    }
    int HostPort(Station& host) { return host.engine.global.GSHostPort; }

    // A client that connects straight to the host.
    Station& StartClient(Station& host, const std::string& name, const char* password = "pedal") {
        Station& c = NewStation(name);
        c.engine.global.GSHostIP = kLoopback;
        c.engine.global.GSHostPort = HostPort(host);
        c.engine.global.GSPassword = password;
        EXPECT_TRUE(c.manager->Start(false, true, "", 0, 0, false));
        return c;
    }

    void PumpAll() {
        for (auto& s : stations)
            if (s->manager) s->manager->ProcessPackets();
    }
    // Runs every manager's pass until the condition holds (bounded in real time).
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            PumpAll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void PumpFor(int realMs) {
        PumpUntil([] { return false; }, realMs);
    }
    bool Joined(Station& c) { return c.manager->MySlot() >= 0; }
    // Feeds states from riders a and b for a second of race time and returns the
    // host times of the relays of a's states that b applied.
    std::vector<uint64_t> RelayTimesOf(Station& a, Station& b, int slotA, Station& host) {
        for (int step = 1; step <= 100; ++step) {
            clock.advanceMs(10);
            a.engine.bikes[slotA].speed = static_cast<float>(step);
            a.manager->SendOwnLiveState();
            b.manager->SendOwnLiveState();
            if (step % 10 == 1) {
                // a sends at most every 100 ms: wait until the host has this one.
                PumpUntil([&] { return host.manager->Records()[slotA].speed == static_cast<float>(step); }, 1000);
            } else {
                PumpAll();
            }
        }
        PumpFor(100);
        std::vector<uint64_t> times;
        for (const auto& s : b.engine.AppliedTo(slotA)) times.push_back(s.headerTime);
        return times;
    }
};

}  // namespace mv2::mp::testing
