/*
 * Takes one rider through the online menus in a single test, with the session manager talking to
 * simulated services. Sign-in goes to a presence service, Internet races come from a list master
 * plus simulated game servers, and the LAN race comes from a station that runs the online
 * library's own reporting code. Requests are started on the manager, and updateUntil then waits
 * until the result shows in the manager or in what the recorded menus were sent. The steps build
 * on each other, so their order matters: the LAN refresh needs a finished LAN list, and the join
 * uses an item from the refreshed one.
 */
#include "mainapp/src/online/tests/online_fixture.h"
#include "online/browser/browser.h"
#include "online/http/http_client.h"
#include "online/qr2/qr2.h"
#include "testing/online/game_server_sim.h"
#include "testing/online/presence_service.h"
#include "testing/online/udp_endpoint.h"

#include <gtest/gtest.h>

#include <memory>

namespace mv2::mainapp::test {
namespace {

using testing::GameServerSim;
using testing::MasterListService;
using testing::UdpEndpoint;

// Another station on the LAN hosting a race: the online client's own reporting,
// not public, answering the LAN search and the queries on its game port.
class LanStation {
public:
    // Keeps the first port from 27520 to 27620 that can be bound: if 27520 is taken, it tries
    // 27521, and so on. If none is free, socket_ stays null and start returns false.
    LanStation() {
        for (int port = 27520; port <= 27620 && !socket_; ++port) {
            auto s = std::make_unique<UdpEndpoint>(OnlineManagerTest::lanAddress, static_cast<uint16_t>(port));
            if (s->ok()) socket_ = std::move(s);
        }
    }
    // The record works on the descriptor that socket_ owns, so the socket must outlive it. The
    // reporting code returns 0 for success.
    bool start(const char* gameName, const char* secretKey) {
        return socket_ &&
               online::qr2_init_socket(&record_, socket_->fd(), socket_->address().port, gameName, secretKey, 0, 0,
                                       &serverKey, &playerKey, nullptr, &keyList, &count, nullptr, this) == 0;
    }
    // The destructor body runs before the members are destroyed, so the record is shut down while
    // its socket is still open.
    ~LanStation() {
        if (record_) online::qr2_shutdown(record_);
    }
    void pump() {
        // Without a started record there is nothing to answer, so the fixture can register this
        // pump before the test calls start.
        if (!record_) return;
        // Empties the socket before polling, so queries are not left waiting for a later pass. The
        // address is copied as it is, already in network order, while the port is held in host
        // order and needs htons.
        while (auto d = socket_->receive()) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = d->from.ip;
            from.sin_port = htons(d->from.port);
            online::qr2_parse_queryA(record_, d->bytes.data(), static_cast<int>(d->bytes.size()), &from);
        }
        online::qr2_poll(record_);
    }

private:
    static void serverKey(int key, online::QR2ReplyBuffer* b, void*) {
        // The values the test later finds in the menus: key 1 is the race's name, key 5 its
        // "Harbour", and keys 8 and 10 together make "1/6". Any other key gets an empty string, so
        // a requested key still has a value in the reply.
        switch (key) {
            case 1: online::qr2_reply_add_string(b, "Clubhouse Rowing"); break;
            case 5: online::qr2_reply_add_string(b, "Harbour"); break;
            case 8: online::qr2_reply_add_int(b, 1); break;
            case 10: online::qr2_reply_add_int(b, 6); break;
            default: online::qr2_reply_add_string(b, ""); break;
        }
    }
    static void playerKey(int key, int, online::QR2ReplyBuffer* b, void*) {
        if (key == 1) online::qr2_reply_add_string(b, "Cox");
        if (key == 4) online::qr2_reply_add_int(b, 75);
    }
    // Must name the same keys that serverKey answers with real values. Sections other than 0 list
    // no keys.
    static void keyList(int section, online::QR2KeyList* list, void*) {
        const std::vector<int> keys = section == 0 ? std::vector<int>{1, 5, 8, 10} : std::vector<int>{};
        for (int k : keys) online::qr2_keylist_append(list, k);
    }
    // One entry for section 1, in agreement with the player count of 1 given under key 8.
    static int count(int section, void*) { return section == 1 ? 1 : 0; }

    std::unique_ptr<UdpEndpoint> socket_;
    online::qr2_record* record_ = nullptr;
};

// The menus' part scripted: sign in, list the Internet races, switch to the LAN,
// sort, refresh, join, and meet an online error.
class OnlineSessionFlowTest : public OnlineManagerTest {
protected:
    void SetUp() override {
        OnlineManagerTest::SetUp();
        ASSERT_TRUE(presence.ok());
        endpoints.presenceHost = endpoints.searchHost = "127.0.0.1";
        endpoints.presencePort = presence.managerPort();
        endpoints.searchPort = presence.searchPort();
        online::OnlineSetEndpoints(endpoints);
        presence.addAccount({"Stroke", "rider@example.com", "row", 102, 902, "", {}});
        // Walks hosts afresh on every call, so servers the test adds after SetUp are served too.
        pumps.push_back([this] {
            presence.pump();
            for (auto& host : hosts) host->pump();
            station.pump();
        });
    }
    void TearDown() override {
        online::HttpShutdown();
        OnlineManagerTest::TearDown();
    }
    // Must return void, as gtest's ASSERT macros require. The master is given only the name; the
    // player counts are held by the simulated server itself.
    void internetHost(const char* address, const std::string& name, int players) {
        hosts.push_back(std::make_unique<GameServerSim>(address));
        GameServerSim& sim = *hosts.back();
        ASSERT_TRUE(sim.ok());
        sim.setServerKeys({{"hostname", name}, {"numplayers", std::to_string(players)}, {"maxplayers", "8"}});
        MasterListService::Server s;
        s.flags = 0x11 | 0x40;
        s.ip = sim.address().ip;
        s.port = sim.address().port;
        s.values = {{"hostname", name}};
        master.addServer(s);
    }
    // Reads the latest list sent to the menus, not the manager's own data. Attribute 1 of an item
    // is the race's name. Empty when no list has been sent yet.
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        if (const auto* list = menus.lastArray("serverList")) {
            for (auto& item : list->items) names.push_back(item.attributes.at(1).second);
        }
        return names;
    }
    // Needs both conditions at once: the manager may be finished before the menus hold the
    // expected number of races.
    bool listFinishedWith(size_t n) {
        return updateUntil([&] { return manager().listFinished() == 1 && listedNames().size() == n; });
    }

    testing::PresenceService presence{0, 0};
    std::vector<std::unique_ptr<GameServerSim>> hosts;
    LanStation station;
};

TEST_F(OnlineSessionFlowTest, SignInListSortRefreshJoinAndAnError) {
    ASSERT_TRUE(station.start(OnlineSessionManager::GameName, secretKey));
    internetHost("127.0.0.2", "Bay Sprint", 3);
    internetHost("127.0.0.3", "Aare Marathon", 5);

    // The settings page: the profiles of the stored address, then a refused and an
    // accepted sign-in.
    settings.OnlineEmailAddress = "rider@example.com";
    manager().RefreshProfiles(settings.OnlineEmailAddress);
    ASSERT_TRUE(updateUntil([&] { return menus.count("gameSpyProfileList") == 1; }));
    ASSERT_EQ(menus.lastArray("gameSpyProfileList")->items.size(), 1u);
    // The refusal stays set on the service until it is reset, so it has to be cleared before the
    // second attempt. SignIn returning 0 only means the attempt began; the outcome is known once
    // SignInPending turns false.
    presence.refusal = testing::PresenceService::Refusal{260, "The password provided is incorrect.", true};
    ASSERT_EQ(manager().SignIn("Stroke", "rwo"), 0);
    ASSERT_TRUE(updateUntil([&] { return !manager().SignInPending(); }));
    EXPECT_EQ(menus.lastString("signInStatus"), "notSignedIn");
    EXPECT_TRUE(settings.GSPlayerPassword.empty());
    presence.refusal.reset();
    ASSERT_EQ(manager().SignIn("Stroke", "row"), 0);
    ASSERT_TRUE(updateUntil([&] { return !manager().SignInPending(); }));
    ASSERT_TRUE(OnlineSessionManager::SignedIn());

    // Live racing on the Internet.
    manager().RefreshServerList(false);
    ASSERT_TRUE(listFinishedWith(2));
    // The expected order is alphabetical, the reverse of the order in which the hosts were added.
    // Update runs before the menus' list is read again.
    manager().SortServers(0, true);
    manager().Update();
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Aare Marathon", "Bay Sprint"}));

    // The LAN: browsing stops and starts again of the other kind; a refresh finds
    // the station again.
    manager().StopServerBrowsing();
    manager().RefreshServerList(true);
    ASSERT_TRUE(listFinishedWith(1));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Clubhouse Rowing"});
    // The list from before the refresh also has one race, so its length cannot show that the
    // refresh worked. The count of lists sent so far can: it has to rise above this number.
    const int sent = menus.count("serverList");
    // Waits until the browser is neither listing nor querying, so that the refresh starts from a
    // browser at rest.
    ASSERT_TRUE(updateUntil([&] {
        const int state = online::BrowserGetState(manager().browser());
        return state != online::BrowserListing && state != online::BrowserQuerying;
    }));
    manager().RefreshServerList(true);
    EXPECT_EQ(manager().listFinished(), 0);
    ASSERT_TRUE(updateUntil([&] { return menus.count("serverList") > sent; }));
    ASSERT_TRUE(listFinishedWith(1));
    const auto& item = menus.lastArray("serverList")->items.at(0);
    EXPECT_EQ(item.attributes.at(3).second, "1/6");
    EXPECT_EQ(item.attributes.at(4).second, "Harbour");

    std::string address;
    // Attribute 0 holds the server's id as text. Unlike a join through NAT negotiation, the
    // address is filled in by the call itself. Only its start is compared, because the station's
    // port depends on which one was free.
    ASSERT_EQ(manager().ConnectToServer(std::stoi(item.attributes.at(0).second), address), 0);
    EXPECT_EQ(address.rfind(std::string(lanAddress) + ":", 0), 0u) << address;
    EXPECT_EQ(manager().browser(), nullptr);

    // An error of the online service reaches the rider as a menu box.
    master.setErrorText("service closed");
    manager().RefreshServerList(false);
    ASSERT_TRUE(updateUntil([&] { return !menus.boxes.empty(); }));
    EXPECT_EQ(menus.boxes.back().text,
              "Unable to retrieve a list of online session servers.  Please click the Refresh button.");
    EXPECT_EQ(menus.boxes.back().icon, OnlineMenus::IconError);
}

}  // namespace
}  // namespace mv2::mainapp::test
