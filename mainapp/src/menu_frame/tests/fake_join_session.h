#pragma once

#include "mainapp/src/menu_frame/live_racing_join.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace mv2::mainapp::testing {

// The engine's race session as its functions behave: a host list that reports only
// a change, connection attempts that start or not as the test says, state changes
// reported once and then cleared, the player table and session block as the host
// sent them.
class FakeJoinSession final : public JoinSession {
public:
    bool GetHostList(std::array<mp::MV2HostListEntry, mp::kHostListSize>& list) override {
        calls.push_back("host list");
        if (!hostListChanged) return false;
        hostListChanged = false;
        list = hosts;
        return true;
    }
    bool ConnectToHost(const std::string& host, int port, int clientPort, int sport) override {
        calls.push_back("connect " + host + ":" + std::to_string(port) + " from " + std::to_string(clientPort) +
                        " sport " + std::to_string(sport));
        bool starts = connectResults.empty() || connectResults.front();
        if (!connectResults.empty()) connectResults.pop_front();
        return starts;
    }
    JoinStateChanges GetStateChanges() override {
        JoinStateChanges reported = changes;
        changes = {};
        return reported;
    }
    void GetNewPlayerList(std::array<mp::MV2PlayerRecord, mp::kMaxSlots>& out) override {
        calls.push_back("player list");
        out = players;
    }
    void GetNewCourseData(mp::MV2SessionData& out) override {
        calls.push_back("course data");
        out = session;
    }
    int GetMySlot() override { return mySlot; }
    void EndSession() override { calls.push_back("end session"); }

    // A used slot of the table.
    void seat(int index, const char* name, int slot, int equipment, float rideFeet = 0, bool talking = false) {
        mp::MV2PlayerRecord& p = players[index];
        std::memset(&p, 0, sizeof p);
        std::strncpy(p.name, name, sizeof p.name);
        p.address = 0x0100007F;
        p.port = 27521;
        p.slot = slot;
        p.equipmentId = equipment;
        p.rideDistance = rideFeet;
        p.talking = talking;
    }

    bool hostListChanged = false;
    std::array<mp::MV2HostListEntry, mp::kHostListSize> hosts{};
    std::deque<bool> connectResults;
    JoinStateChanges changes;
    std::array<mp::MV2PlayerRecord, mp::kMaxSlots> players{};
    mp::MV2SessionData session{};
    int mySlot = 0;
    std::vector<std::string> calls;
};

}  // namespace mv2::mainapp::testing
