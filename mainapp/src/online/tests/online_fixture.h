/*
 * Provides the shared set-up for tests of the online session manager. RecordingMenus and
 * FakeEngineLink take the place of the menus and the engine and keep what the manager passes to
 * them, while the fixture points the online library at simulated services and a controlled clock.
 * SetUp installs these as global hooks and then gives the manager its context; TearDown destroys
 * the manager first and then removes the hooks. Tests mostly drive it through updateUntil(), which
 * alternates server pumping, manager updates and clock steps.
 */
#pragma once

#include "engine/core/global_data_struct.h"
#include "mainapp/src/online/online_game_fields.h"
#include "mainapp/src/online/online_menus.h"
#include "mainapp/src/online/online_session_manager.h"
#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/online_clock.h"
#include "online/presence/presence.h"
#include "platform/registry/registry.h"
#include "testing/hooked_clock.h"
#include "testing/online/availability_service.h"
#include "testing/online/master_list_service.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <functional>
#include <string>
#include <vector>

namespace mv2::mainapp::test {

// The menus as the manager sees them: everything it shows and sends, in order.
class RecordingMenus : public OnlineMenus {
public:
    struct Box {
        std::string text, title;
        int icon;
    };
    struct Array {
        std::string id;
        std::vector<MenuItem> items;
    };
    void ShowMessageBox(const std::string& text, const std::string& title, int icon) override {
        boxes.push_back({text, title, icon});
    }
    // Fixed to true, so the manager is always told that the menus are running.
    bool MenusStarted() const override { return true; }
    void SendArray(std::string_view id, const std::vector<MenuItem>& items) override {
        // The id is copied, because a string_view need not outlive the call.
        arrays.push_back({std::string(id), items});
    }
    void SendString(std::string_view id, std::string_view value) override {
        strings.emplace_back(std::string(id), std::string(value));
    }
    void SendInt(std::string_view id, int value) override { ints.emplace_back(std::string(id), value); }
    void DispatchRequest(const std::string& xml) override { requests.push_back(xml); }

    // The last array sent with that id (null when none was).
    const Array* lastArray(const std::string& id) const {
        // Searches from the newest backwards. The pointer returned points into arrays, so a later
        // SendArray may invalidate it.
        for (auto it = arrays.rbegin(); it != arrays.rend(); ++it) {
            if (it->id == id) return &*it;
        }
        return nullptr;
    }
    int count(const std::string& id) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Array& a : arrays) n += a.id == id;
        return n;
    }
    std::string lastString(const std::string& id) const {
        for (auto it = strings.rbegin(); it != strings.rend(); ++it) {
            if (it->first == id) return it->second;
        }
        // A marker instead of an empty string, so a test can tell a value never sent from one sent
        // empty.
        return "(none)";
    }

    std::vector<Box> boxes;
    std::vector<Array> arrays;
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, int>> ints;
    std::vector<std::string> requests;
};

// Getters answer from public fields that a test can set beforehand, and calls leave counts or
// copies that it can inspect afterwards.
class FakeEngineLink final : public OnlineEngineLink {
public:
    online::GTI2Connection* GameSpyVOIPConnection() const override { return voipConnection; }
    void SetIsConnectionFromNatNeg(bool fromNatNeg) override { connectionFromNatNeg = fromNatNeg; }
    online::OnlineSocket StartClientGameSocket() override {
        ++clientStarts;
        return gameSocket;
    }
    void ClearVoiceCallbacks() override {
        ++voiceCallbacksCleared;
        callbacks = {};
    }
    bool GetIsConnectionFromNatNeg() const override { return connectionFromNatNeg; }
    void RegisterVoiceCallbacks(const EngineVoiceCallbacks& c) override {
        // Registration merges: a null member leaves the earlier callback in place, so callbacks
        // can be registered in separate calls. Only ClearVoiceCallbacks() removes them.
        if (c.voicePacket) callbacks.voicePacket = c.voicePacket;
        if (c.playerAdded) callbacks.playerAdded = c.playerAdded;
        if (c.playerDeleted) callbacks.playerDeleted = c.playerDeleted;
        if (c.playerListText) callbacks.playerListText = c.playerListText;
    }
    void PublishVoice(online::GTI2Socket* socket, online::GTI2Connection* connection, online::GVIDevice* capture,
                      online::GVIDevice* playback) override {
        published = {socket, connection, capture, playback};
        // The published connection is also what GameSpyVOIPConnection() answers from then on;
        // publishing null takes it away again.
        voipConnection = connection;
    }
    void SendVoice(int slot, bool relay, const uint8_t* message, size_t length) override {
        // The bytes are copied, so the record stays valid after the sender reuses its buffer.
        sentVoice.push_back({slot, relay, std::vector<uint8_t>(message, message + length)});
    }
    void SendPlayerList(const uint8_t* message, size_t length) override {
        sentPlayerLists.emplace_back(message, message + length);
    }
    bool OwnTalking() const override { return ownTalking; }
    void SetOwnTalking(bool talking) override {
        ownTalking = talking;
        // Every call is logged, including one that repeats the current value, so tests can check
        // the exact sequence.
        talkingChanges.push_back(talking);
    }

    struct Published {
        online::GTI2Socket* socket = nullptr;
        online::GTI2Connection* connection = nullptr;
        online::GVIDevice* capture = nullptr;
        online::GVIDevice* playback = nullptr;
    } published;
    struct SentVoice {
        int slot;
        bool relay;
        std::vector<uint8_t> message;
    };
    EngineVoiceCallbacks callbacks;
    std::vector<SentVoice> sentVoice;
    std::vector<std::vector<uint8_t>> sentPlayerLists;
    bool ownTalking = false;
    std::vector<bool> talkingChanges;
    online::GTI2Connection* voipConnection = nullptr;
    bool connectionFromNatNeg = false;
    // Invalid until a test supplies a socket, so by default StartClientGameSocket() returns no
    // usable one.
    online::OnlineSocket gameSocket = online::InvalidOnlineSocket;
    int clientStarts = 0;
    int voiceCallbacksCleared = 0;
};

// A manager on the simulated service: availability on loopback, masters found by
// name ("<game>.ms<n>.test"), LAN searches on loopback, and a clock whose sleeps
// pump every simulated server.
class OnlineManagerTest : public ::testing::Test {
public:
    static constexpr const char* secretKey = "k3y9ab";
    // The LAN of these tests: a loopback address of its own, so that the hosts of
    // other tests running meanwhile are not found.
    static constexpr const char* lanAddress = "127.0.0.77";

protected:
    void SetUp() override {
        // Without these services no test can work, so a failure ends the set-up here.
        ASSERT_TRUE(availability.ok());
        ASSERT_TRUE(master.ok());
        {
            // The inner scope destroys the key object as soon as the value is written.
            registry::Key key;
            ASSERT_EQ(registry::Key::create(registry::Hive::LocalMachine, online::OnlineEndpointsKey, key),
                      registry::Success);
            key.setString("SecretKey_re2doduz", secretKey);
        }
        online::OnlineSetClock(&clock);
        clock.hooks.push_back([this] { pumpAll(); });
        online::SetHostResolver([](const char* name) -> uint32_t {
            const std::string n(name);
            if (n.find(".ms") != std::string::npos) return inet_addr("127.0.0.1");
            if (n.size() == 12 && n.rfind("natneg", 0) == 0 && n[6] >= '1' && n[6] <= '3') {
                return inet_addr(("127.0.0." + std::to_string(n[6] - '0' + 1)).c_str());
            }
            // Any other name fails to resolve, so a test does not reach out to a real host by
            // name.
            return INADDR_NONE;
        });
        endpoints = online::OnlineDefaultEndpoints();
        endpoints.availabilityHost = "127.0.0.1";
        endpoints.availabilityPort = availability.address().port;
        endpoints.masterListHost = "{game}.ms{n}.test";
        endpoints.masterListPort = master.port();
        endpoints.lanBroadcastAddress = lanAddress;
        endpoints.natNegHost = "natneg{n}.test";
        online::OnlineSetEndpoints(endpoints);
        // Placed in the temporary data root, so that tests do not share a cache file.
        online::PresenceSetCacheFile((dataRoot.path() / "gp.info").c_str());
        // The context points at members of this fixture, which is why TearDown has to destroy the
        // manager while they still exist.
        OnlineSessionManager::SetContext({&menus, &engine, &settings, &game, nullptr, 2});
    }
    void TearDown() override {
        // Goes first, so the manager is destroyed while the clock, endpoints and resolver it ran
        // with are still installed.
        OnlineSessionManager::Destroy();
        OnlineSessionManager::SetContext({});
        online::OnlineSetClock(nullptr);
        online::OnlineResetEndpoints();
        online::SetHostResolver(nullptr);
        online::PresenceSetCacheFile(nullptr);
    }

    // The availability check as the service answers it (0 up, else a status byte).
    void checkAvailability(uint8_t status = 0) {
        availability.setStatus(OnlineSessionManager::GameName, status);
        online::AvailabilityCheckStart(OnlineSessionManager::GameName);
        // Bounded, so a service that never answers cannot hang the test: 1000 rounds of 5 ms give
        // up after 5 seconds of simulated time.
        for (int i = 0; i < 1000 && online::AvailabilityCheckPoll() == online::AvailabilityWaiting; ++i) {
            availability.pump();
            clock.advanceMs(5);
        }
    }
    void pumpAll() {
        availability.pump();
        master.pump();
        // Tests add their own servers to pumps, and these then run wherever the built-in ones do.
        for (auto& pump : pumps) pump();
    }
    // Updates every 20 ms of the clock, with the servers pumped between them, until
    // the condition holds or the time is up.
    bool updateUntil(const std::function<bool()>& done, uint64_t limitMs = 30000) {
        // The limit is counted in simulated time and includes both ends: 30000 ms allows 1501
        // updates, and a limit of 0 still makes one. The condition is tested after each update,
        // before the clock moves on.
        for (uint64_t t = 0; t <= limitMs; t += 20) {
            pumpAll();
            manager().Update();
            if (done()) return true;
            clock.advanceMs(20);
        }
        return false;
    }
    OnlineSessionManager& manager() {
        OnlineSessionManager* m = OnlineSessionManager::Instance();
        EXPECT_NE(m, nullptr);
        return *m;
    }

    // Declared first, so it is made before the members below and destroyed after them.
    testing::TempDataRoot dataRoot;
    testing::HookedClock clock{50000};
    testing::AvailabilityService availability;
    // Uses the same key that SetUp writes to the registry, so both sides agree on it.
    testing::MasterListService master{secretKey};
    online::OnlineEndpoints endpoints;
    std::vector<std::function<void()>> pumps;
    RecordingMenus menus;
    FakeEngineLink engine;
    _GlobalDataStruct settings;
    OnlineGameFields game;
};

}  // namespace mv2::mainapp::test
