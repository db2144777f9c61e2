/*
 * Drives the query engine against simulated game servers over loopback, with a fake clock so that
 * pings and timeouts depend on ticks alone. Queueing a query sends it at once if there is room;
 * run() then lets the servers answer, the engine read and time move on. Results arrive as events
 * and as values and flags on the server records, which the fixture owns. The engine must be set up
 * before queueing, and for short queries the requested key ids must be set first, because the
 * reply carries values without names.
 */
#include "online/browser/query_engine.h"

#include "online/browser/string_pool.h"
#include "online/core/online_clock.h"
#include "testing/fake_clock.h"
#include "testing/online/game_server_sim.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace mv2::online {
namespace {

using testing::GameServerSim;

// The event code and the record it concerns. The tests here count the codes and look at the
// records through their own pointers.
struct Event {
    int event;
    ServerRec* server;
};

// Holds the engine, the clock and the records a test makes. Tests call init themselves, since the
// protocol version differs between them.
class QueryEngineTest : public ::testing::Test {
protected:
    void SetUp() override { OnlineSetClock(&clock); }
    // The engine's queues refer to the records, so it is closed before they are freed, and the
    // records give back their strings before the pool is dropped. The clock is reset last, because
    // the fake one ends with the fixture.
    void TearDown() override {
        QueryEngineClose(&engine);
        for (ServerRec* s : servers) ServerRecFree(s);
        PoolDropIfEmpty();
        OnlineSetClock(nullptr);
    }
    // Version 1 speaks the binary protocol and version 0 the text protocol. The limit is the
    // number of queries in flight at one time.
    void init(int version, int limit = 30) { ASSERT_TRUE(QueryEngineInit(&engine, limit, version, 1, &onEvent, this)); }
    static void onEvent(ServerQueryEngine*, int event, ServerRec* server, void* user) {
        static_cast<QueryEngineTest*>(user)->events.push_back({event, server});
    }
    // The record is kept in the servers list, so TearDown frees it and tests must not. The port is
    // stored in network byte order.
    ServerRec* serverAt(const testing::UdpAddress& a, uint8_t masterFlags = MasterAcceptsDirect) {
        ServerRec* s = ServerRecCreate(a.ip, htons(a.port));
        s->masterFlags = masterFlags;
        servers.push_back(s);
        return s;
    }
    // The order of the ids is the order in which a short reply's values are matched to keys. Id 1
    // is hostname and 8 is numplayers, as the checks below show.
    void requestKeys(std::vector<uint8_t> keys) {
        engine.requestedKeyCount = static_cast<int>(keys.size());
        std::copy(keys.begin(), keys.end(), engine.requestedKeys);
    }
    // Frames of 10 ms: the servers answer, the engine thinks.
    void run(std::vector<GameServerSim*> sims, int frames) {
        // Servers are pumped before the engine thinks, so a query already sent can be answered and
        // read within one frame. Time moves on after that.
        for (int i = 0; i < frames; ++i) {
            for (GameServerSim* sim : sims) sim->pump();
            QueryEngineThink(&engine);
            clock.advanceMs(10);
        }
    }
    int count(int event) const {
        int n = 0;
        for (const Event& e : events) n += e.event == event;
        return n;
    }
    // Bytes 3 to 6 carry the send time and differ from query to query. They are cut out: the three
    // header bytes are kept and joined to what follows byte 6.
    std::vector<uint8_t> sentAfterTime(const GameServerSim& sim, size_t index) {
        const auto& b = sim.received().at(index).bytes;
        std::vector<uint8_t> out(b.begin(), b.begin() + 3);
        out.insert(out.end(), b.begin() + 7, b.end());
        return out;
    }

    testing::FakeClock clock{100000};
    ServerQueryEngine engine{};
    std::vector<ServerRec*> servers;
    std::vector<Event> events;
};

// Compares the packets byte by byte as the server received them, first with a challenge, then
// without, then in the text protocol.
TEST_F(QueryEngineTest, QueriesGoOutAsTheProtocolLaysThemOut) {
    init(1);
    GameServerSim sim;
    sim.setChallenge(12345);
    sim.setServerKeys({{"hostname", "River"}, {"numplayers", "2"}});
    requestKeys({1, 8});
    ServerRec* s = serverAt(sim.address());
    QueueServerQuery(&engine, s, 0, QueryShort, 1);
    // The first packet asks for the challenge, the second repeats the query with it. Three frames
    // are enough for both exchanges.
    run({&sim}, 3);
    ASSERT_EQ(sim.received().size(), 2u);
    const auto& first = sim.received()[0].bytes;
    // The query left when it was queued, before the three frames of 10 ms. The clock now reads
    // 100030, so t is 100000, or 0x186A0, sent as A0 86 01 00.
    const uint32_t t = clock.milliseconds() - 30;  // the tick of the first send, little-endian
    EXPECT_EQ(first, (std::vector<uint8_t>{0xFE, 0xFD, 0x09, uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16),
                                           uint8_t(t >> 24)}));
    // After the header comes the challenge 12345 as 0x3039, high byte first, then the key count 2,
    // the ids 1 and 8, and two zero bytes.
    EXPECT_EQ(sentAfterTime(sim, 1),
              (std::vector<uint8_t>{0xFE, 0xFD, 0x00, 0x00, 0x00, 0x30, 0x39, 0x02, 0x01, 0x08, 0x00, 0x00}));
    EXPECT_EQ(count(QueryEngineChallengeResent), 1);
    EXPECT_EQ(count(QueryEngineAnswered), 1);
    EXPECT_STREQ(ServerRecString(s, "numplayers", ""), "2");

    // A full query without a challenge, then the text protocol's two queries.
    QueueServerQuery(&engine, s, 0, QueryFull, 0);
    // Only the server is pumped. The packet is there without a think, since queueing sent it.
    sim.pump();
    EXPECT_EQ(sentAfterTime(sim, 2), (std::vector<uint8_t>{0xFE, 0xFD, 0x00, 0xFF, 0xFF, 0xFF, 0x01}));
    // Closing and setting up again is how the test changes the protocol version; the full query
    // still open is given up.
    QueryEngineClose(&engine);
    init(0);
    QueueServerQuery(&engine, s, 0, QueryShort, 0);
    QueueServerQuery(&engine, serverAt(sim.address()), 0, QueryFull, 1);
    // The server still records what it receives but sends no answer, so the two text queries can
    // be read without further traffic.
    sim.setSilent(true);
    sim.pump();
    const auto text = [&](size_t i) {
        const auto& b = sim.received().at(i).bytes;
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text(3), "\\basic\\\\info\\");
    EXPECT_EQ(text(4), "\\status\\") << "the text protocol has no challenge";
}

TEST_F(QueryEngineTest, AtMostTheLimitIsInFlightAndEachEndLetsOneMoreGo) {
    init(1, 30);
    std::vector<std::unique_ptr<GameServerSim>> sims;
    std::vector<GameServerSim*> pumped;
    // A hundred servers against a limit of 30. Those whose number ends in 9 stay silent, which
    // gives 90 answers and 10 timeouts.
    for (int i = 0; i < 100; ++i) {
        sims.push_back(std::make_unique<GameServerSim>());
        ASSERT_TRUE(sims.back()->ok());
        sims.back()->setServerKeys({{"hostname", "Server " + std::to_string(i)}});
        sims.back()->setSilent(i % 10 == 9);  // ten never answer
        pumped.push_back(sims.back().get());
        QueueServerQuery(&engine, serverAt(sims.back()->address()), 0, QueryFull, 0);
    }
    // Nothing has been ticked yet, so this counts what queueing alone sent: 30 packets, with 70
    // queries left waiting.
    int sent = 0;
    for (auto& sim : sims) {
        sim->pump();
        sent += static_cast<int>(sim->received().size());
    }
    EXPECT_EQ(sent, 30);
    EXPECT_EQ(engine.inFlight.count, 30);
    EXPECT_EQ(engine.waiting.count, 70);
    int most = 0;
    // Ends when both queues are empty; the frame limit stops a test whose queries never end. Among
    // the first 30, servers 9, 19 and 29 are silent and keep their slots until the timeout, while
    // the other 27 make room for waiting ones.
    for (int frame = 0; frame < 1000 && engine.inFlight.count + engine.waiting.count > 0; ++frame) {
        run(pumped, 1);
        most = std::max(most, engine.inFlight.count);
    }
    EXPECT_EQ(most, 30);
    EXPECT_EQ(count(QueryEngineAnswered), 90);
    EXPECT_EQ(count(QueryEngineTimedOut), 10);
    // Idle is reported once, when the last query has ended, not each time a slot becomes free.
    EXPECT_EQ(count(QueryEngineIdle), 1);
    for (ServerRec* s : servers) {
        if (s->stateFlags & ServerTimedOut) {
            // A timed-out server gets the timeout itself as its ping, so it ranks behind those
            // that answered.
            EXPECT_EQ(ServerRecPing(s), QueryTimeoutMs);
            EXPECT_FALSE(s->stateFlags & ServerQueryInProgress);
        } else {
            // A full reply leaves all bits of 0x43 set. A short one leaves 0x41, as later tests
            // check.
            EXPECT_EQ(s->stateFlags & 0x43, 0x43);
            EXPECT_LT(ServerRecPing(s), QueryTimeoutMs);
        }
    }
}

TEST_F(QueryEngineTest, SplitRepliesCompleteInAnyOrder) {
    init(1);
    GameServerSim sim;
    sim.setServerKeys({{"hostname", "Split Row"}, {"country", "NZ"}, {"numplayers", "2"}});
    sim.setPlayers({{{"player_", "Ana"}, {"ping_", "40"}}, {{"player_", "Ben"}, {"ping_", "55"}}});
    sim.setSplit({2, 0, 1}, 1);  // and one packet numbered 9 first
    ServerRec* s = serverAt(sim.address());
    QueueServerQuery(&engine, s, 0, QueryFull, 0);
    // All the packets arrive within these frames. The engine has to hold the parts until 0, 1 and
    // 2 are all there, whatever their order.
    run({&sim}, 2);
    ASSERT_EQ(count(QueryEngineAnswered), 1);
    EXPECT_EQ(s->stateFlags & 0x43, 0x43);
    EXPECT_STREQ(ServerRecString(s, "hostname", ""), "Split Row") << "the packet numbered 9 was ignored";
    // Player values are stored under the column name followed by the row number: the second row of
    // "player_" becomes "player_1".
    EXPECT_STREQ(ServerRecString(s, "player_1", ""), "Ben");
    EXPECT_STREQ(ServerRecString(s, "ping_0", ""), "40");
    // The server did send country, but the engine does not store this key, so the lookup falls
    // back to the default.
    EXPECT_STREQ(ServerRecString(s, "country", "none"), "none");

    // Without packet 1 the reply never completes: the query times out.
    sim.setSplit({0, 2});
    QueueServerQuery(&engine, s, 0, QueryFull, 0);
    // 260 frames are 2600 ms, long enough for the query to time out.
    run({&sim}, 260);
    // Still the one answer from the first query: an incomplete reply does not count.
    EXPECT_EQ(count(QueryEngineAnswered), 1);
    EXPECT_EQ(count(QueryEngineTimedOut), 1);
}

TEST_F(QueryEngineTest, WholeAndShortRepliesStoreWhatTheyHold) {
    init(1);
    GameServerSim sim;
    sim.setServerKeys({{"hostname", "Whole Row"}, {"region", "EU"}, {"mapname", "Lake"}});
    // Three rows, so the last player is found under "player_2".
    sim.setPlayers({{{"player_", "Ana"}}, {{"player_", "Ben"}}, {{"player_", "Cy"}}});
    ServerRec* s = serverAt(sim.address());
    QueueServerQuery(&engine, s, 0, QueryFull, 0);
    run({&sim}, 2);
    EXPECT_STREQ(ServerRecString(s, "player_2", ""), "Cy");
    EXPECT_STREQ(ServerRecString(s, "mapname", ""), "Lake");
    EXPECT_STREQ(ServerRecString(s, "region", "none"), "none");

    // A short reply whose second value is missing stores the first and completes.
    GameServerSim cut;
    // A short reply is a row of values. This one holds "Cut" for key 1 and ends before a value for
    // key 8.
    cut.setRawBody({'C', 'u', 't', 0});
    requestKeys({1, 8});
    ServerRec* c = serverAt(cut.address());
    QueueServerQuery(&engine, c, 0, QueryShort, 0);
    run({&cut}, 2);
    EXPECT_EQ(count(QueryEngineAnswered), 2);
    // The answer counts as complete although a value is missing, but the 0x02 bit of a full reply
    // stays clear.
    EXPECT_EQ(c->stateFlags & 0x43, 0x41);
    EXPECT_STREQ(ServerRecString(c, "hostname", ""), "Cut");
    EXPECT_EQ(ServerRecInt(c, "numplayers", -1), -1);
}

// Key ids past the key table's end name nothing: their values are read and dropped.
TEST_F(QueryEngineTest, ShortRepliesStoreNothingUnderKeyIdsPastTheKeyTable) {
    init(1);
    GameServerSim sim;
    // Four values for the ids 1, 254, 255 and 8. "x" and "y" must be skipped yet still consumed,
    // or numplayers would get "x" instead of 4.
    sim.setRawBody({'R', 'o', 'w', 0, 'x', 0, 'y', 0, '4', 0});
    requestKeys({1, 254, 255, 8});
    ServerRec* s = serverAt(sim.address());
    QueueServerQuery(&engine, s, 0, QueryShort, 0);
    run({&sim}, 2);
    ASSERT_EQ(count(QueryEngineAnswered), 1);
    EXPECT_STREQ(ServerRecString(s, "hostname", ""), "Row");
    EXPECT_EQ(ServerRecInt(s, "numplayers", -1), 4);
}

// Each text is followed by its NUL, the tail is added as it is. A tail can therefore hold count
// bytes or a text left without its end.
std::vector<uint8_t> bytesOf(std::initializer_list<std::string> texts, std::vector<uint8_t> tail = {}) {
    std::vector<uint8_t> out;
    for (const std::string& t : texts) out.insert(out.end(), t.begin(), t.end() + 1);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// One well-behaved server is read first and checked again at the end, to show that no bad reply
// wrote into another record.
TEST_F(QueryEngineTest, HostileRepliesStopAtTheirEndAndTouchNoOtherServer) {
    init(1);
    GameServerSim good;
    good.setServerKeys({{"hostname", "Good"}});
    good.setPlayers({{{"player_", "Ana"}}});
    ServerRec* g = serverAt(good.address());
    QueueServerQuery(&engine, g, 0, QueryFull, 0);
    run({&good}, 2);
    ASSERT_STREQ(ServerRecString(g, "player_0", ""), "Ana");

    // The empty text ends the server keys. The row count bytes are both 0xFF, but the column that
    // follows has just two values, "a" and "b".
    std::vector<uint8_t> hugeRows = bytesOf({"hostname", "Rows", ""}, {0xFF, 0xFF});
    for (uint8_t b : bytesOf({"player_", "", "a", "b"})) hugeRows.push_back(b);
    // One row under a column name of 100 characters, to test a name far longer than the usual
    // ones.
    std::vector<uint8_t> longColumn = bytesOf({"hostname", "Long", ""}, {0, 1});
    for (uint8_t b : bytesOf({std::string(100, 'c'), "", "x"})) longColumn.push_back(b);
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        // What the record must hold afterwards. Keys that were complete before the fault are kept,
        // while a value without its NUL is not stored and leaves the default "".
        const char* hostname;
    } cases[] = {
        {"unterminated key", bytesOf({"hostname", "Cut"}, {'m', 'a', 'p'}), "Cut"},
        {"value without its NUL", bytesOf({"hostname"}, {'C', 'u', 't'}), ""},
        {"row count far above the values", hugeRows, "Rows"},
        {"column name of 100 characters", longColumn, "Long"},
        {"split packet that ends at its number", bytesOf({"splitnum"}, {0x80}), ""},
        {"nothing after the header", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameServerSim hostile;
        hostile.setRawBody(c.body);
        ServerRec* h = serverAt(hostile.address());
        // The count is taken per case, so the check below asks for exactly one new answer whatever
        // the earlier cases added.
        const int before = count(QueryEngineAnswered);
        QueueServerQuery(&engine, h, 0, QueryFull, 0);
        run({&hostile}, 2);
        EXPECT_STREQ(ServerRecString(h, "hostname", ""), c.hostname);
        EXPECT_EQ(count(QueryEngineAnswered), before + 1) << "the reply ends with what it held";
    }
    EXPECT_STREQ(ServerRecString(g, "hostname", ""), "Good");
    EXPECT_STREQ(ServerRecString(g, "player_0", ""), "Ana");
    // The reply with too many rows held a second player. Had it gone to the wrong record, it would
    // show here, since this server had one.
    EXPECT_STREQ(ServerRecString(g, "player_1", "none"), "none");
}

TEST_F(QueryEngineTest, TextRepliesCompleteOnlyWithFinal) {
    init(0);
    GameServerSim open, finished;
    open.setText("\\hostname\\Open Row\\numplayers\\3");
    finished.setText("\\hostname\\Done Row\\country\\NZ\\final\\\\queryid\\1.1");
    ServerRec* a = serverAt(open.address());
    ServerRec* b = serverAt(finished.address());
    QueueServerQuery(&engine, a, 0, QueryFull, 0);
    QueueServerQuery(&engine, b, 0, QueryShort, 0);
    run({&open, &finished}, 2);
    EXPECT_EQ(count(QueryEngineAnswered), 1);
    EXPECT_EQ(b->stateFlags & 0x43, 0x41);
    EXPECT_STREQ(ServerRecString(b, "hostname", ""), "Done Row");
    EXPECT_STREQ(ServerRecString(b, "country", "none"), "none");
    // queryid stands after the final marker and is not kept as a value of the server.
    EXPECT_STREQ(ServerRecString(b, "queryid", "none"), "none");
    EXPECT_STREQ(ServerRecString(a, "hostname", ""), "Open Row") << "stored, but not complete";
    // With the two frames before, this makes 2520 ms since the queries were sent, and the open one
    // has timed out.
    run({&open, &finished}, 250);
    EXPECT_EQ(count(QueryEngineTimedOut), 1);
    EXPECT_TRUE(a->stateFlags & ServerTimedOut);
}

TEST_F(QueryEngineTest, ServersBehindOurOwnRouterAreAskedAtTheirPrivateAddress) {
    init(1);
    GameServerSim inside("127.0.0.3");
    inside.setServerKeys({{"hostname", "Inside"}});
    // The public address has no server behind it in this test, so an answer can come only by way
    // of the private one.
    ServerRec* s = serverAt(testing::udpAddress("198.51.100.7", 6500), MasterAcceptsDirect | MasterPrivateAddress);
    ServerRecSetPrivateEndpoint(s, inside.address().ip, htons(inside.address().port));
    // This must be set before the query is queued, because queueing sends at once. The record's
    // address equals our own public one, which together with the private address flag selects the
    // private endpoint.
    QueryEngineSetPublicAddress(&engine, inet_addr("198.51.100.7"));
    QueueServerQuery(&engine, s, 0, QueryFull, 0);
    run({&inside}, 2);
    EXPECT_EQ(count(QueryEngineAnswered), 1);
    EXPECT_STREQ(ServerRecString(s, "hostname", ""), "Inside");
}

TEST_F(QueryEngineTest, EchoesPingServersThatTakeNoQueries) {
    init(1);
    // Raw sockets usually need special rights, so the test is skipped where the engine could not
    // open one.
    if (engine.icmpSocket == InvalidOnlineSocket) GTEST_SKIP() << "no raw socket here: echoes only time out";
    // The system itself answers echoes sent to loopback.
    ServerRec* s = serverAt(testing::udpAddress("127.0.0.1", 6500), 0);
    // A challenge is asked for with the last argument, yet an echo has no place for it, so the
    // flag must stay clear.
    QueueServerQuery(&engine, s, 0, QueryIcmp, 1);
    EXPECT_EQ(s->stateFlags & ServerNeedsChallenge, 0) << "an echo needs no challenge";
    // No simulated server takes part; 20 frames give the system's answer up to 200 ms of test
    // time.
    run({}, 20);
    ASSERT_EQ(count(QueryEngineAnswered), 1);
    EXPECT_TRUE(ServerRecHasPing(s));
    EXPECT_FALSE(s->stateFlags & ServerIcmpQuery);
    // The ping is measured on the fake clock, which moves 10 ms per frame, so 20 means that the
    // answer was read within two frames.
    EXPECT_LE(ServerRecPing(s), 20u);
}

}  // namespace
}  // namespace mv2::online
