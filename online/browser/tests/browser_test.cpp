/*
 * Tests the server browser against simulated services: a master list, game servers, a negotiation
 * service and the availability check. A test typically fills the master with records, creates a
 * browser and calls it, while the fixture's callbacks record events and connections for the
 * checks. The simulators are driven by pumps and time is read from a test clock, so a test that
 * does not block alternates pumpAll and BrowserThink. TearDown expects an empty string pool, so
 * each test also checks for lost references.
 */
#include "online/browser/browser.h"

#include "online/browser/string_pool.h"
#include "online/browser/tests/service_fixture.h"
#include "online/natneg/natneg.h"
#include "testing/online/game_server_sim.h"
#include "testing/online/natneg_service.h"
#include "testing/online/udp_port_block.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace mv2::online {
namespace {

using testing::GameServerSim;
using testing::MasterListService;

class BrowserTest : public BrowsingServiceTest {
protected:
    void SetUp() override {
        BrowsingServiceTest::SetUp();
        master.setKeyType("numplayers", MasterListService::Byte);
        master.setKeyType("hostport", MasterListService::Short);
        master.setQueryFlags(0);
    }
    void TearDown() override {
        // Destroying comes before the count: the server records hold pool references until then.
        BrowserDestroy(browser);
        EXPECT_EQ(PoolCount(), 0);
        BrowsingServiceTest::TearDown();
    }
    void create(int lanOnly = 0) {
        browser = BrowserCreate("mv2ktrow", "mv2ktrow", secretKey, 0, 30, 1, lanOnly, &onEvent, this);
        // A failed assertion leaves only this helper, so the test body would go on with a null
        // browser.
        ASSERT_NE(browser, nullptr);
    }
    static void onEvent(BrowserSession*, int event, ServerRec* server, void* user) {
        static_cast<BrowserTest*>(user)->events.push_back({event, server});
    }
    static void onConnect(BrowserSession*, int failed, OnlineSocket socket, const sockaddr_in* remote, void* user) {
        auto* self = static_cast<BrowserTest*>(user);
        self->connects.push_back({failed, socket, remote != nullptr});
    }
    int count(int event) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](auto& e) { return e.first == event; }));
    }
    ServerRec* find(const char* dotted) {
        for (int i = 0; i < BrowserServerCount(browser); ++i) {
            ServerRec* s = BrowserServerAt(browser, i);
            if (s->publicAddress == inet_addr(dotted)) return s;
        }
        return nullptr;
    }
    // A server the master lists, and that answers queries itself.
    GameServerSim& addGameServer(const char* address, const std::string& name, int players,
                                 uint8_t flags = 0x11 | 0x40) {
        // Held by pointer so that the returned reference and the one in the pump stay valid when
        // the vector grows.
        sims.push_back(std::make_unique<GameServerSim>(address));
        GameServerSim& sim = *sims.back();
        sim.setServerKeys({{"hostname", name}, {"numplayers", std::to_string(players)}, {"mapname", "Lake"}});
        MasterListService::Server s;
        // The default 0x51 is direct UDP, an own query port and values for the list's keys.
        s.flags = flags;
        s.ip = sim.address().ip;
        s.port = sim.address().port;
        // The master's values leave out "mapname", so a test that reads "Lake" knows that the game
        // server itself answered.
        s.values = {{"hostname", name}, {"numplayers", std::to_string(players)}};
        master.addServer(s);
        pumps.push_back([&sim] { sim.pump(); });
        return sim;
    }

    BrowserSession* browser = nullptr;
    std::vector<std::pair<int, ServerRec*>> events;
    struct Connect {
        int failed;
        OnlineSocket socket;
        bool hasAddress;
    };
    std::vector<Connect> connects;
    std::vector<std::unique_ptr<GameServerSim>> sims;
};

const uint8_t frontEndKeys[] = {1, 8, 5, 4};  // hostname, numplayers, mapname, hostport

TEST_F(BrowserTest, ListedServersAreQueriedThirtyAtATimeAndSorted) {
    for (int i = 0; i < 100; ++i) addGameServer("127.0.0.1", "Server " + std::to_string(i), i % 7);
    // One that takes no unsolicited UDP: it is pinged, never queried.
    GameServerSim& closed = addGameServer("127.0.0.5", "Closed", 1, 0x10 | 0x40);
    create();

    // The 1 after the browser makes the call return at once; the tests that pass 0 find the
    // results ready after it.
    ASSERT_EQ(BrowserRequestList(browser, 1, 0, frontEndKeys, 4, ""), BrowserNoError);
    int most = 0;
    // At most 2000 frames of 10 ms, 20 seconds of test time, so a query that never ends fails the
    // checks below and does not hang.
    for (int frame = 0; frame < 2000 && count(BrowserUpdateComplete) == 0; ++frame) {
        pumpAll();
        ASSERT_EQ(BrowserThink(browser), BrowserNoError);
        most = std::max(most, browser->engine.inFlight.count);
        clock.advanceMs(10);
    }
    EXPECT_EQ(count(BrowserServerAdded), 101);
    EXPECT_EQ(most, 30);
    EXPECT_EQ(count(BrowserServerUpdated) + count(BrowserUpdateFailed), 101) << "one outcome per server";
    EXPECT_EQ(count(BrowserUpdateComplete), 1);
    EXPECT_EQ(events.back().first, BrowserUpdateComplete);
    EXPECT_EQ(BrowserGetState(browser), BrowserConnected);
    EXPECT_EQ(BrowserPendingQueries(browser), 0);
    EXPECT_TRUE(closed.received().empty()) << "a server without direct UDP gets an echo";

    // The short query asked for the front end's keys; the answers filled them.
    const auto& query = sims[0]->received().at(0).bytes;
    // Seven bytes in come the key count 4, the four ids in order and two zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(query.begin() + 7, query.end()), (std::vector<uint8_t>{4, 1, 8, 5, 4, 0, 0}));
    ServerRec* s7 = BrowserServerAt(browser, 7);
    EXPECT_STREQ(ServerRecString(s7, "mapname", ""), "Lake");
    EXPECT_TRUE(ServerRecHasPing(s7));

    BrowserSortList(browser, 0, "numplayers", SortInteger);
    for (int i = 1; i < BrowserServerCount(browser); ++i) {
        EXPECT_GE(ServerRecInt(BrowserServerAt(browser, i - 1), "numplayers", 0),
                  ServerRecInt(BrowserServerAt(browser, i), "numplayers", 0));
    }
    BrowserSortList(browser, 1, "hostname", SortTextNoCase);
    EXPECT_STREQ(ServerRecString(BrowserServerAt(browser, 0), "hostname", ""), "Closed");
    EXPECT_STREQ(ServerRecString(BrowserServerAt(browser, 1), "hostname", ""), "Server 0");
}

// Forty-one keys are too many; ids 254 and 255 lie past the key table's end.
TEST_F(BrowserTest, TooManyKeysOrKeysWithoutANameAreRefusedAndNothingIsSent) {
    create();
    std::vector<uint8_t> many(41, 1);
    // The bad id stands second in one case and first in the other, so each position has to be
    // looked at.
    const std::vector<uint8_t> cases[] = {many, {1, 254}, {255, 5}};
    for (const std::vector<uint8_t>& keys : cases) {
        SCOPED_TRACE(::testing::PrintToString(keys));
        EXPECT_EQ(BrowserRequestList(browser, 1, 0, keys.data(), static_cast<int>(keys.size()), ""),
                  BrowserArgumentError);
        // With {1, 254} the first id is good; it must not be kept when the second is refused.
        EXPECT_EQ(browser->engine.requestedKeyCount, 0) << "no key is taken";
    }
    // Gives the master the chance to accept a connection, without which a count of 0 would prove
    // nothing.
    pumpAll();
    EXPECT_EQ(master.connectionsAccepted(), 0);
}

TEST_F(BrowserTest, AnInternetBrowserNeedsTheServiceAvailable) {
    availability.setStatus("mv2ktrow", 0x01);
    // BrowserCreate goes by the result of this check, so it has to be finished first.
    AvailabilityCheckStart("mv2ktrow");
    while (AvailabilityCheckPoll() == AvailabilityWaiting) availability.pump();
    EXPECT_EQ(BrowserCreate("mv2ktrow", "mv2ktrow", secretKey, 0, 30, 1, 0, &onEvent, this), nullptr);
    create(1);  // the LAN needs no service
}

TEST_F(BrowserTest, ChallengedServersAreQueriedAgainWithTheirChallenge) {
    master.setQueryFlags(0x80);
    GameServerSim& sim = addGameServer("127.0.0.1", "Guarded", 2);
    sim.setChallenge(0xDEADBEEF);  // above 2^31: its text is negative
    create();
    ASSERT_EQ(BrowserRequestList(browser, 0, 0, frontEndKeys, 4, ""), BrowserNoError);
    EXPECT_EQ(count(BrowserChallengeReceived), 1);
    EXPECT_EQ(count(BrowserServerUpdated), 1);
    // Packet 0 was the request for the challenge and packet 1 is the query that carries it, high
    // byte first, at the offset where an unchallenged query has its key count.
    const auto& query = sim.received().at(1).bytes;
    EXPECT_EQ(std::vector<uint8_t>(query.begin() + 7, query.begin() + 11),
              (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST_F(BrowserTest, ServersAreReachedDirectlyOrThroughNegotiation) {
    testing::NatNegService natneg(clock);
    ASSERT_TRUE(natneg.ok());
    pumps.push_back([&] { natneg.pump(); });
    // Starts from the current endpoints so that only the negotiation port changes and the other
    // simulated services stay reachable.
    OnlineEndpoints e = OnlineCurrentEndpoints();
    e.natNegPort = natneg.port();
    OnlineSetEndpoints(e);
    const auto listed = [&](uint8_t flags, const char* ip, const char* privateIp, const char* hostport) {
        MasterListService::Server s;
        // 0x10 gives the record its own port, and 0x80 says that it carries pairs, so it is set
        // only with a "hostport".
        s.flags = static_cast<uint8_t>(flags | 0x10 | (hostport ? 0x80 : 0));
        s.ip = inet_addr(ip);
        s.port = 7100;
        s.privateIp = privateIp ? inet_addr(privateIp) : 0;
        if (hostport) s.pairs = {{"hostport", hostport}};
        master.addServer(s);
    };
    // Without "hostport" the expected game port is 27520, not the query port 7100.
    listed(0x01, "127.0.0.11", nullptr, nullptr);  // no private address, no "hostport"
    listed(0x01, "127.0.0.12", nullptr, "27600");
    listed(0x03, "127.0.0.1", "192.168.5.5", "27601");    // behind our own router
    listed(0x03, "203.0.113.5", "192.168.7.7", "27602");  // takes direct UDP
    listed(0x02, "203.0.113.6", "192.168.8.8", "27603");  // neither: negotiate
    create();
    ASSERT_EQ(BrowserRequestList(browser, 0, 0, nullptr, 0, ""), BrowserNoError);
    ASSERT_EQ(BrowserServerCount(browser), 5);

    const struct {
        const char* server;
        const char* address;
    } direct[] = {{"127.0.0.11", "127.0.0.11:27520"},
                  {"127.0.0.12", "127.0.0.12:27600"},
                  {"127.0.0.1", "192.168.5.5:27601"},
                  {"203.0.113.5", "203.0.113.5:27602"}};
    for (const auto& c : direct) {
        SCOPED_TRACE(c.server);
        char address[32] = "untouched";
        ASSERT_EQ(BrowserReachServer(browser, find(c.server), &onConnect, address, sizeof address, InvalidOnlineSocket),
                  BrowserNoError);
        EXPECT_STREQ(address, c.address);
        if (c.server == direct[1].server) {
            EXPECT_FALSE(browser->connectCallbackStored) << "not for a server without a private address";
        }
    }

    char address[32] = "untouched";
    ASSERT_EQ(
        BrowserReachServer(browser, find("203.0.113.6"), &onConnect, address, sizeof address, InvalidOnlineSocket),
        BrowserNoError);
    EXPECT_STREQ(address, "untouched") << "the address comes through the callback";
    pumpAll();
    // The cookie went to the server through the master, and the negotiation began.
    ASSERT_FALSE(master.messages().empty());
    // The 19 bytes are a two-byte length, the kind 2, four of address, two of port (0x1BBC is
    // 7100), six fixed bytes and the four of the cookie.
    const auto& forward = master.messages().back().bytes;
    ASSERT_EQ(forward.size(), 19u);
    EXPECT_EQ(std::vector<uint8_t>(forward.begin(), forward.begin() + 9),
              (std::vector<uint8_t>{0, 19, 2, 203, 0, 113, 6, 0x1B, 0xBC}));
    EXPECT_EQ(std::vector<uint8_t>(forward.begin() + 9, forward.begin() + 15),
              (std::vector<uint8_t>{0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2}));
    // The casts come before the shifts because the top byte is at least 0x80 and would not fit a
    // signed int once shifted by 24.
    const uint32_t cookie =
        (uint32_t(forward[15]) << 24) | (uint32_t(forward[16]) << 16) | (uint32_t(forward[17]) << 8) | forward[18];
    EXPECT_GE(cookie, 0x80000001u);
    EXPECT_LE(cookie, 0xFFFFFFFEu);
    const auto& side = natneg.side(cookie, 0);
    EXPECT_TRUE(side.present) << "PREINIT as the joining side";

    // The server never comes: the browser's callback hears of the failure.
    natneg.sendConnect(cookie, 0, 1, {});
    for (int i = 0; i < 20 && connects.empty(); ++i) {
        pumpAll();
        BrowserThink(browser);
    }
    // One call in all also shows that the four direct servers above never used the callback.
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].failed, 1);
    EXPECT_EQ(connects[0].socket, InvalidOnlineSocket);
    EXPECT_FALSE(connects[0].hasAddress);
}

TEST_F(BrowserTest, BlockingRefreshReturnsWithTheAnswerOrItsTimeOut) {
    GameServerSim& answering = addGameServer("127.0.0.1", "Answers", 3);
    GameServerSim& silent = addGameServer("127.0.0.1", "Silent", 1);
    silent.setSilent(true);
    MasterListService::Server viaMaster;
    // Without 0x01 the server takes no direct query, and no simulator stands at its address.
    viaMaster.flags = 0x10 | 0x40;
    viaMaster.ip = inet_addr("203.0.113.20");
    viaMaster.port = 7200;
    viaMaster.values = {{"hostname", "Via master"}};
    master.addServer(viaMaster);
    create();
    ASSERT_EQ(BrowserRequestList(browser, 0, 0, frontEndKeys, 4, ""), BrowserNoError);
    ServerRec* a = BrowserServerAt(browser, 0);
    ServerRec* s = BrowserServerAt(browser, 1);
    ServerRec* m = BrowserServerAt(browser, 2);
    EXPECT_FALSE(ServerRecHasAllKeys(a));

    uint32_t start = clock.milliseconds();
    // The 0 asks for a blocking call and the 1 for the full key set.
    EXPECT_EQ(BrowserRefreshServer(browser, a, 0, 1), BrowserNoError);
    EXPECT_TRUE(ServerRecHasAllKeys(a)) << "a full query answered";
    EXPECT_LT(clock.milliseconds() - start, 100u);
    (void)answering;

    start = clock.milliseconds();
    // The listing has already queried the silent server once, so its failure is dropped before
    // counting.
    events.clear();
    // A time-out is no error of the call: it returns normally and reports the failure as an event.
    EXPECT_EQ(BrowserRefreshServer(browser, s, 0, 1), BrowserNoError);
    EXPECT_GE(clock.milliseconds() - start, QueryTimeoutMs);
    EXPECT_EQ(count(BrowserUpdateFailed), 1);

    // A server that takes no direct UDP is asked of the master, which pushes it.
    events.clear();
    EXPECT_EQ(BrowserRefreshServer(browser, m, 0, 1), BrowserNoError);
    EXPECT_EQ(count(BrowserServerUpdated), 1);
    // Byte 2 is the message kind, after the two-byte length; the cookie message in the test above
    // has 2 there.
    EXPECT_EQ(master.messages().back().bytes[2], 1) << "a record request";

    // One the master does not know: the wait has its limit.
    ServerRec* unknown = ServerRecCreate(inet_addr("203.0.113.21"), htons(7201));
    start = clock.milliseconds();
    EXPECT_EQ(BrowserRefreshServer(browser, unknown, 0, 1), BrowserConnectionError);
    EXPECT_GE(clock.milliseconds() - start, BrowserMasterRefreshLimitMs);
    // The record was never in the browser's list, so the test frees it, before TearDown counts the
    // pool.
    ServerRecFree(unknown);
}

TEST_F(BrowserTest, LanSearchFindsAndQueriesTheServersOnTheLan) {
    create(1);
    // The probed ports are the test's own: no server of another test can answer there.
    testing::UdpPortBlock lan(101);
    ASSERT_TRUE(lan.ok());
    // The block holds all 101 ports; each one is given up just before its simulator binds it, so
    // the rest stay taken.
    lan.release(0);
    GameServerSim first("127.0.0.1", lan.port(0));
    lan.release(37);
    GameServerSim second("127.0.0.1", lan.port(37));
    ASSERT_TRUE(first.ok() && second.ok());
    first.setServerKeys({{"hostname", "LAN one"}});
    second.setServerKeys({{"hostname", "LAN two"}});
    pumps = {[&] { first.pump(); }, [&] { second.pump(); }};
    ASSERT_EQ(BrowserSearchLan(browser, 0, lan.port(0), lan.port(100)), BrowserNoError);
    ASSERT_EQ(BrowserServerCount(browser), 2);
    for (int i = 0; i < 2; ++i) {
        ServerRec* s = BrowserServerAt(browser, i);
        EXPECT_TRUE(ServerRecHasAllKeys(s)) << "LAN servers get full queries";
        // Either server may come first, so only the shared part of the names is checked.
        EXPECT_NE(std::string(ServerRecString(s, "hostname", "")).find("LAN"), std::string::npos);
    }
    EXPECT_EQ(count(BrowserServerAdded), 2);
    // No master is contacted, so the state is still disconnected after a successful search.
    EXPECT_EQ(BrowserGetState(browser), BrowserDisconnected);
}

}  // namespace
}  // namespace mv2::online
