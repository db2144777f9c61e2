/*
 * Drives the online session manager against simulated game servers and a simulated master list,
 * and checks what reaches the recording menus: server rows, sorting, player rows, joins and error
 * boxes. Tests set up hosts through the fixture's helpers, start a refresh and then repeat updates
 * until the awaited list or box appears. LAN tests are found by probing ports, while Internet
 * tests first run the availability check, because without the service an Internet refresh falls
 * back to the LAN. Server ids link the steps: they come from the list or the manager's entries and
 * are passed on to the player and join calls.
 */
#include "mainapp/src/online/tests/online_fixture.h"
#include "online/browser/browser.h"
#include "testing/online/game_server_sim.h"

#include <gtest/gtest.h>

#include <memory>

namespace mv2::mainapp::test {
namespace {

using testing::GameServerSim;
using testing::MasterListService;

class ServerListTest : public OnlineManagerTest {
protected:
    void SetUp() override {
        OnlineManagerTest::SetUp();
        // Both counts are declared as byte keys here, before a test adds a server to the master.
        master.setKeyType("numplayers", MasterListService::Byte);
        master.setKeyType("maxplayers", MasterListService::Byte);
    }
    // Takes ownership of the simulator and returns a reference that stays good while sims holds
    // it. The object lives on the heap, so neither this reference nor the one captured by the pump
    // moves when the vector grows.
    GameServerSim& addSim(std::unique_ptr<GameServerSim> sim, GameServerSim::Pairs keys) {
        EXPECT_TRUE(sim->ok());
        sim->setServerKeys(std::move(keys));
        GameServerSim& s = *sim;
        sims.push_back(std::move(sim));
        pumps.push_back([&s] { s.pump(); });
        return s;
    }
    // A host on the LAN: a free port in the range the LAN search probes.
    GameServerSim& lanHost(GameServerSim::Pairs keys) {
        // Tries 27620 first and walks down to 27520. A port in use leaves ok() false and the next
        // one is tried, so a second host in the same test lands on another port, such as 27619
        // after 27620.
        for (int port = 27620; port >= 27520; --port) {
            auto sim = std::make_unique<GameServerSim>(lanAddress, static_cast<uint16_t>(port));
            if (sim->ok()) return addSim(std::move(sim), std::move(keys));
        }
        ADD_FAILURE() << "no free port for a LAN host";
        return *sims.back();
    }
    // A host the master lists on its own address.
    GameServerSim& internetHost(const char* address, GameServerSim::Pairs keys) {
        // The keys are copied and not moved, because the loop below still reads them.
        GameServerSim& sim = addSim(std::make_unique<GameServerSim>(address), keys);
        MasterListService::Server s;
        s.flags = 0x11 | 0x40;
        s.ip = sim.address().ip;
        s.port = sim.address().port;
        for (auto& [k, v] : keys) {
            // These four are the keys the browser asks the master for. Any other key, such as a
            // game version, is known to the host alone.
            if (k == "hostname" || k == "numplayers" || k == "maxplayers" || k == "mapname") s.values[k] = v;
        }
        master.addServer(s);
        return sim;
    }
    // Waits until three things hold at once: a list was sent, it has exactly n rows, and the
    // manager calls the listing finished. The last one keeps a test from going on with a list that
    // is still growing. Before the first list lastArray gives null, hence the check.
    bool listed(size_t n) {
        return updateUntil([&] {
            const auto* list = menus.lastArray("serverList");
            return list && list->items.size() == n && manager().listFinished() == 1;
        });
    }
    // A missing attribute yields a visible marker, so a comparison fails with readable text and
    // not with a crash. The first match wins.
    static std::string attribute(const MenuItem& item, const std::string& name) {
        for (auto& [k, v] : item.attributes) {
            if (k == name) return v;
        }
        return "(none)";
    }
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        // Needs a list to have been sent already, which a true result of listed() ensures; the
        // pointer is not checked here.
        for (auto& item : menus.lastArray("serverList")->items) names.push_back(attribute(item, "name"));
        return names;
    }

    // Destroyed before the members of the base class, so the pump functions there outlive the
    // hosts they refer to and must not be run after that point.
    std::vector<std::unique_ptr<GameServerSim>> sims;
};

TEST_F(ServerListTest, LanHostsAreListedWithTheirColumns) {
    lanHost({{"hostname", "Lake <Rowing> & Co"}, {"numplayers", "3"}, {"maxplayers", "8"}, {"mapname", "Lake"}});
    // This host reports neither name, map nor counts, which brings out the placeholders checked at
    // the end: "(NO NAME)", "(NO MAP)" and "0/0".
    lanHost({{"gamever", "2"}});
    manager().RefreshServerList(true);
    ASSERT_TRUE(listed(2));
    const auto& items = menus.lastArray("serverList")->items;
    // Looking rows up by name keeps the checks independent of the order in which the two hosts
    // were listed. The pointers refer into the recorded list, so no update may run while they are
    // in use.
    std::map<std::string, const MenuItem*> byName;
    for (auto& item : items) {
        EXPECT_EQ(item.element, "server");
        ASSERT_EQ(item.attributes.size(), 5u);
        EXPECT_EQ(item.attributes[0].first, "gameSpyID");
        byName[attribute(item, "name")] = &item;
    }
    ASSERT_TRUE(byName.count("Lake <Rowing> & Co"));
    EXPECT_EQ(attribute(*byName["Lake <Rowing> & Co"], "players"), "3/8");
    EXPECT_EQ(attribute(*byName["Lake <Rowing> & Co"], "course"), "Lake");
    // The measured time varies from run to run, so the test asks only that some value is there.
    EXPECT_NE(attribute(*byName["Lake <Rowing> & Co"], "ping"), "Unknown");
    ASSERT_TRUE(byName.count("(NO NAME)"));
    EXPECT_EQ(attribute(*byName["(NO NAME)"], "course"), "(NO MAP)");
    EXPECT_EQ(attribute(*byName["(NO NAME)"], "players"), "0/0");
}

TEST_F(ServerListTest, WithoutTheServiceAnInternetRefreshBrowsesTheLan) {
    // This status makes the check end in something other than available; the assertion confirms
    // that before the refresh relies on it.
    checkAvailability(0x01);
    ASSERT_NE(online::AvailabilityCheckResult(), online::AvailabilityAvailable);
    lanHost({{"hostname", "Local"}});
    manager().RefreshServerList(false);
    ASSERT_TRUE(listed(1));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Local"});
    // Shows that the refresh went straight to the LAN and did not try the master first.
    EXPECT_EQ(master.connectionsAccepted(), 0);
}

TEST_F(ServerListTest, InternetListIsSortedByHeaderClicksAndJoinedDirectly) {
    checkAvailability();
    internetHost("127.0.0.1", {{"hostname", "beta"}, {"numplayers", "1"}, {"maxplayers", "4"}, {"mapname", "Lake"}});
    GameServerSim& alpha = internetHost(
        "127.0.0.2", {{"hostname", "Alpha"}, {"numplayers", "2"}, {"maxplayers", "4"}, {"mapname", "River"}});
    // Bo has no ping_ key on purpose; his row has to show 0 for it.
    alpha.setPlayers({{{"player_", "Ann"}, {"ping_", "40"}, {"score_", "75"}}, {{"player_", "Bo"}, {"score_", "3"}}});
    manager().RefreshServerList(false);
    ASSERT_TRUE(listed(2));
    ASSERT_EQ(master.requests().size(), 1u);
    // The comparison covers the order of the keys as well as their names.
    EXPECT_EQ(master.requests()[0].keys, (std::vector<std::string>{"hostname", "numplayers", "maxplayers", "mapname"}));
    EXPECT_EQ(master.requests()[0].firstGameName, "re2doduz");

    // Two clicks on the name column: ascending, then descending, each resent.
    const int sent = menus.count("serverList");
    for (const auto& expected :
         {std::vector<std::string>{"Alpha", "beta"}, std::vector<std::string>{"beta", "Alpha"}}) {
        // Plays a header click: sort with the current direction, then flip it for the next click.
        // The first pass gives Alpha, beta and the second beta, Alpha; after two flips the
        // direction is back where it began.
        manager().SortServers(0, manager().SortAscending());
        manager().SetSortAscending(!manager().SortAscending());
        manager().Update();
        EXPECT_EQ(listedNames(), expected);
    }
    EXPECT_EQ(menus.count("serverList"), sent + 2);
    // A column past the last sorts nothing and sends nothing.
    manager().SortServers(4, true);
    manager().Update();
    EXPECT_EQ(menus.count("serverList"), sent + 2);

    // The players of Alpha (id 1 after the descending sort), once it answered in full.
    const auto& items = menus.lastArray("serverList")->items;
    const int alphaId = std::stoi(attribute(items[1], "gameSpyID"));
    manager().SendPlayerList(alphaId);
    ASSERT_TRUE(updateUntil([&] {
        const auto* players = menus.lastArray("playerList");
        // A player list that was sent may still be empty, as a refresh empties it, so its mere
        // presence is not enough to go on.
        return players && !players->items.empty();
    }));
    const auto& players = menus.lastArray("playerList")->items;
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(attribute(players[0], "name"), "Ann");
    EXPECT_EQ(attribute(players[0], "ping"), "40");
    // The score is shown as minutes and seconds: 75 is one minute and 15 seconds, so "01:15", and
    // 3 becomes "00:03".
    EXPECT_EQ(attribute(players[0], "timeInSession"), "01:15");
    EXPECT_EQ(attribute(players[1], "ping"), "0");
    EXPECT_EQ(attribute(players[1], "timeInSession"), "00:03");

    // A direct join: the address at once, the game port, and browsing ends.
    std::string address;
    ASSERT_EQ(manager().ConnectToServer(alphaId, address), 0);
    EXPECT_EQ(address, "127.0.0.2:27520");
    EXPECT_EQ(settings.GSClientPort, 27520);
    EXPECT_EQ(manager().browser(), nullptr);
    EXPECT_EQ(menus.count("lobbyList"), 1);
    // A direct join hands back the address without starting the client. The negotiated join in the
    // last test is the one that starts it.
    EXPECT_EQ(engine.clientStarts, 0);
    // The entries stay listed but name no record of the stopped browser.
    EXPECT_EQ(manager().servers().size(), 2u);
    for (auto& [id, entry] : manager().servers()) EXPECT_EQ(entry.server, nullptr);
    const size_t playerLists = menus.count("playerList");
    manager().SendPlayerList(alphaId);
    EXPECT_EQ(menus.count("playerList"), static_cast<int>(playerLists));
    // The id is still listed, but with no server record behind it the join is refused with a
    // non-zero result, and the box is there after one more update.
    EXPECT_NE(manager().ConnectToServer(alphaId, address), 0);
    manager().Update();
    ASSERT_FALSE(menus.boxes.empty());
    EXPECT_EQ(menus.boxes.back().text,
              "Unable to the selected server.  Please click the Refresh button for an updated server list.");
}

TEST_F(ServerListTest, ARefreshDuringAnUpdateOnlyStopsIt) {
    checkAvailability();
    GameServerSim& slow = internetHost("127.0.0.1", {{"hostname", "Slow"}});
    // A host that does not answer holds the browser in its querying state, so the next refresh is
    // sure to fall into a running update.
    slow.setSilent(true);
    manager().RefreshServerList(false);
    ASSERT_TRUE(updateUntil([&] { return online::BrowserGetState(manager().browser()) == online::BrowserQuerying; }));
    // This call acts as a stop: the browser disconnects and the master still counts one request.
    // The third call finds nothing running and sends the second request.
    manager().RefreshServerList(false);
    EXPECT_EQ(online::BrowserGetState(manager().browser()), online::BrowserDisconnected);
    EXPECT_EQ(master.requests().size(), 1u);
    manager().RefreshServerList(false);
    pumpAll();
    ASSERT_TRUE(updateUntil([&] { return master.requests().size() == 2; }));
}

TEST_F(ServerListTest, AMasterErrorShowsAnErrorBox) {
    checkAvailability();
    master.setErrorText("down for maintenance");
    manager().RefreshServerList(false);
    ASSERT_TRUE(updateUntil([&] { return !menus.boxes.empty(); }));
    EXPECT_EQ(menus.boxes[0].text,
              "Unable to retrieve a list of online session servers.  Please click the Refresh button.");
    EXPECT_EQ(menus.boxes[0].icon, OnlineMenus::IconError);
    // A failed listing counts as finished too, so waiting for the end of a refresh does not hang
    // on an error.
    EXPECT_EQ(manager().listFinished(), 1);
}

TEST_F(ServerListTest, WithoutTheGamesKeyTheInternetListEndsInTheErrorBox) {
    {
        // Removed before the availability check and the refresh, so both run without it. The inner
        // block ends the life of the key object first.
        registry::Key key;
        ASSERT_EQ(registry::Key::open(registry::Hive::LocalMachine, online::OnlineEndpointsKey, key),
                  registry::Success);
        key.deleteValue("SecretKey_re2doduz");
    }
    checkAvailability();
    // A host is listed on purpose, so the error box cannot be put down to an empty master list.
    internetHost("127.0.0.2", {{"hostname", "Unreadable"}});
    manager().RefreshServerList(false);
    // The failure is known as soon as the call returns and without contacting the master; the box
    // itself is expected after the next update.
    EXPECT_EQ(manager().listFinished(), 1);
    EXPECT_EQ(master.connectionsAccepted(), 0);
    manager().Update();
    ASSERT_EQ(menus.boxes.size(), 1u);
    EXPECT_EQ(menus.boxes[0].text,
              "Unable to retrieve a list of online session servers.  Please click the Refresh button.");
}

// Three servers use up the ids 0 to 2. With one of them removed, two entries are left, and an id
// taken from that count would be 2 again and could overwrite a listed server. The newcomer
// therefore has to get 3.
TEST_F(ServerListTest, AnIdFreedByARemovalIsNotGivenToTheNextServer) {
    checkAvailability();
    internetHost("127.0.0.1", {{"hostname", "A"}});
    GameServerSim& b = internetHost("127.0.0.2", {{"hostname", "B"}});
    internetHost("127.0.0.3", {{"hostname", "C"}});
    manager().RefreshServerList(false);
    ASSERT_TRUE(listed(3));
    master.removeServer(b.address().ip, b.address().port);
    ASSERT_TRUE(updateUntil([&] { return manager().servers().size() == 2; }));
    // Started without an entry in the master's list, because D must reach the browser through the
    // push below.
    GameServerSim& d = addSim(std::make_unique<GameServerSim>("127.0.0.4"), {{"hostname", "D"}});
    MasterListService::Server pushed;
    pushed.flags = 0x11 | 0x40;
    pushed.ip = d.address().ip;
    pushed.port = d.address().port;
    pushed.values = {{"hostname", "D"}};
    master.pushServer(pushed);
    ASSERT_TRUE(updateUntil([&] { return manager().servers().size() == 3; }));
    std::map<std::string, int> ids;
    // Keyed by name, so two entries with the same name would shrink the map and fail the count.
    for (auto& [id, entry] : manager().servers()) ids[entry.name] = id;
    EXPECT_EQ(ids.size(), 3u) << "every server keeps an entry of its own";
    EXPECT_TRUE(ids.count("A") && ids.count("C") && ids.count("D"));
    EXPECT_EQ(ids["D"], 3);
}

TEST_F(ServerListTest, UnattendedStationsJoinTheRaceTheyFind) {
    // A spectator joins when exactly one server is listed, and a rider is left to choose. For
    // course 12 the cycling host is passed over and "Rowing CourseID:7:12" is joined, its name
    // ending in the wanted number. Course 3 matches neither the rowing host for 12 nor "Rowing 3",
    // which carries no CourseID.
    const struct {
        const char* what;
        bool spectator, pelotonLan, pelotonMode;
        int courseId;
        std::vector<const char*> names;
        const char* joined;  // name of the server joined, or null
    } cases[] = {
        {"spectator, one server", true, false, false, -1, {"Any"}, "Any"},
        {"spectator, two servers", true, false, false, -1, {"Any", "Other"}, nullptr},
        {"rider, one server", false, false, false, -1, {"Any"}, nullptr},
        {"peloton course 12",
         false,
         true,
         false,
         12,
         {"Cycling CourseID:12", "Rowing CourseID:7:12", "Rowing CourseID:12"},
         "Rowing CourseID:7:12"},
        {"peloton course 3", false, true, false, 3, {"Rowing CourseID:12", "Rowing 3"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the manager of the previous case, so the new settings meet a fresh one with no
        // servers in it.
        OnlineSessionManager::Destroy();
        menus.requests.clear();
        settings.GSSpectator = c.spectator;
        settings.PelotonLAN = c.pelotonLan;
        settings.PelotonMode = c.pelotonMode;
        settings.PelotonCourseID = c.courseId;
        // The pumps refer to these hosts, so both lists are cleared together with no update in
        // between. Hosts left over from the last case would also be found by the LAN search and
        // spoil the exact count.
        sims.clear();
        pumps.clear();
        for (const char* name : c.names) lanHost({{"hostname", name}});
        manager().RefreshServerList(true);
        ASSERT_TRUE(listed(c.names.size()));
        if (!c.joined) {
            EXPECT_TRUE(menus.requests.empty());
            continue;
        }
        ASSERT_EQ(menus.requests.size(), 1u);
        // Stays -1 when the expected server is not among the entries, which makes the comparison
        // below fail.
        int id = -1;
        for (auto& [key, entry] : manager().servers()) {
            if (entry.name == c.joined) id = key;
        }
        // The whole text is compared, so the order of the parameters and their default values are
        // part of what is checked; the id alone varies.
        EXPECT_EQ(menus.requests[0], "<requestAction id=\"joinServer\"><param name=\"currentGameSpyID\" value=\"" +
                                         std::to_string(id) +
                                         "\"/><param name=\"currentMicDeviceIndex\" value=\"0\"/>"
                                         "<param name=\"useVoiceChat\" value=\"false\"/>"
                                         "<param name=\"currentPlaybackDeviceIndex\" value=\"0\"/>"
                                         "<param name=\"spectatorHost\" value=\"false\"/>"
                                         "<param name=\"micSensitivity\" value=\"0\"/>"
                                         "<param name=\"hostUseStaticCams\" value=\"false\"/></requestAction>");
    }
}

TEST_F(ServerListTest, AFailedNegotiationShowsTheConnectError) {
    checkAvailability();
    // Behind a router elsewhere and closed to unsolicited datagrams: only a
    // negotiation reaches it, and no negotiation server answers.
    MasterListService::Server s;
    s.flags = 0x02 | 0x10 | 0x40;
    s.ip = inet_addr("203.0.113.6");
    s.port = 7100;
    s.privateIp = inet_addr("192.168.8.8");
    s.values = {{"hostname", "Far"}};
    master.addServer(s);
    manager().RefreshServerList(false);
    ASSERT_TRUE(updateUntil([&] { return manager().servers().size() == 1; }));
    const int id = manager().servers().begin()->first;
    // The marker text shows that the call really clears the address and does not just leave it
    // alone. A result of 0 with an empty address means the join has begun and its outcome comes
    // later through connectState.
    std::string address = "untouched";
    ASSERT_EQ(manager().ConnectToServer(id, address), 0);
    EXPECT_TRUE(address.empty());
    EXPECT_EQ(engine.clientStarts, 1);
    EXPECT_NE(game.serverBeingJoined, nullptr);
    // A negotiation fails only after it has given up waiting, so this wait gets a much longer
    // limit of its own.
    ASSERT_TRUE(updateUntil([&] { return manager().connectState() == -1; }, 60000));
    EXPECT_EQ(game.serverBeingJoined, nullptr);
    ASSERT_TRUE(updateUntil([&] { return !menus.boxes.empty(); }));
    EXPECT_EQ(menus.boxes.back().text,
              "Unable to connect to the selected server.  Please click the Refresh button for an updated server list.");
}

}  // namespace
}  // namespace mv2::mainapp::test
