/*
 * Exercises the server side of the query and reporting protocol over loopback UDP, against a test
 * master that collects heartbeats, challenges and replies. Time comes from a fake clock that moves
 * only when a test advances it, so heartbeat gaps and challenge lifetimes can be checked exactly.
 * The section texts come from a Report handed to the callbacks as user data, so a test changes an
 * answer by changing its strings. A query is answered only after its sender has quoted a
 * challenge, so server and master have to be polled in turn.
 */
#include "tools/serversetup/gqueryreporting.h"

#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/online_clock.h"
#include "testing/fake_clock.h"
#include "testing/online/qrv1_master_service.h"
#include "testing/online/udp_endpoint.h"
#include "tools/serversetup/gqueryreporting_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace mv2::qrv1 {
namespace {

using testing::Qrv1MasterService;
using testing::UdpAddress;
using testing::UdpEndpoint;

// What the server tells about itself, one text per section.
struct Report {
    std::string basic = "\\gamename\\movantris\\gamever\\1.00\\location\\0";
    std::string info = "\\hostname\\Harbour\\numplayers\\2";
    std::string rules = "\\timelimit\\0";
    std::string players = "\\player_0\\Ana\\player_1\\Ben";
    std::vector<std::string> raw;

    static void fill(char* out, int capacity, const std::string& text) {
        // Cuts a text that is too long to the capacity and still ends it with a zero.
        snprintf(out, static_cast<size_t>(capacity), "%s", text.c_str());
    }
    static void basicCb(char* out, int n, void* u) { fill(out, n, static_cast<Report*>(u)->basic); }
    static void infoCb(char* out, int n, void* u) { fill(out, n, static_cast<Report*>(u)->info); }
    static void rulesCb(char* out, int n, void* u) { fill(out, n, static_cast<Report*>(u)->rules); }
    static void playersCb(char* out, int n, void* u) { fill(out, n, static_cast<Report*>(u)->players); }
    static void rawCb(const char* text, int length, const sockaddr_in*, void* u) {
        // The text comes with a length, so it is copied by that count and not up to a zero.
        static_cast<Report*>(u)->raw.emplace_back(text, static_cast<size_t>(length));
    }
};

sockaddr_in toSockaddr(const UdpAddress& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    // The address is copied as it stands, in network order; only the port is converted.
    s.sin_addr.s_addr = a.ip;
    s.sin_port = htons(a.port);
    return s;
}

class ReportingTest : public ::testing::Test {
protected:
    // Clock and endpoints are global, so they are set before a record starts, and TearDown puts
    // them back for the next test.
    void SetUp() override {
        ASSERT_TRUE(master.ok());
        online::OnlineSetClock(&clock);
        online::OnlineEndpoints e = online::OnlineDefaultEndpoints();
        e.launcherMasterHost = "127.0.0.1";
        e.launcherMasterPort = master.address().port;
        online::OnlineSetEndpoints(e);
    }
    void TearDown() override {
        // Tests that stop the record themselves set it to null, so it is not stopped twice. The
        // fake clock is still in place while it stops.
        if (record) qrv1_stop(record);
        online::OnlineSetClock(nullptr);
        online::OnlineResetEndpoints();
    }
    void start(const char* secretKey = "HA6zkS") {
        // Port 0 lets the system choose a free port; queryPort then holds the real number, which
        // the queries need.
        ASSERT_EQ(qrv1_start(&record, "127.0.0.1", 0, "movantris", secretKey, &Report::basicCb, &Report::infoCb,
                             &Report::rulesCb, &Report::playersCb, &report),
                  Qrv1Started);
        ASSERT_NE(record->queryPort, 0u);
    }
    UdpAddress server() const { return testing::udpAddress("127.0.0.1", static_cast<uint16_t>(record->queryPort)); }
    // A few rounds of the server reading its queries and the master reading what came
    // back; loopback delivers each datagram before its send returns.
    void exchange() {
        // An answer takes two rounds: the server sends a challenge, the master quotes it back in
        // its pump, and the server replies in the next round.
        for (int i = 0; i < 4; ++i) {
            qrv1_poll_queries(record);
            master.pump(clock.milliseconds());
        }
    }
    std::vector<std::string> ask(const std::string& query) {
        // The master keeps its earlier replies, so only those past the old count belong to this
        // query.
        const size_t before = master.replies().size();
        master.query(server(), query);
        exchange();
        return {master.replies().begin() + static_cast<long>(before), master.replies().end()};
    }
    void pollFor(uint32_t ms, uint32_t step = 1000) {
        // The clock moves before each poll, so the first poll comes one step from now and, when ms
        // is a multiple of step, the last one exactly at ms.
        for (uint32_t t = 0; t < ms; t += step) {
            clock.advanceMs(step);
            qrv1_poll(record);
            master.pump(clock.milliseconds());
        }
    }

    testing::FakeClock clock{1000};
    Qrv1MasterService master;
    Report report;
    qrv1_record* record = nullptr;
};

TEST_F(ReportingTest, HeartbeatsComeAtOnceThenTenThirtySecondsApartThenEveryFiveMinutes) {
    start();
    qrv1_poll(record);
    master.pump(clock.milliseconds());
    ASSERT_EQ(master.heartbeats().size(), 1u);
    EXPECT_EQ(master.heartbeats()[0].text,
              "\\heartbeat\\" + std::to_string(record->queryPort) + "\\gamename\\movantris");
    EXPECT_EQ(master.heartbeats()[0].from.port, [&] {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        getsockname(record->heartbeatSocket, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    }());

    // A poll exactly 30 s after a heartbeat sends none, so in one-second steps the gaps measure 31
    // s. Ten gaps put the eleventh heartbeat at 310 s. The stretch ends at 341 s, where a twelfth
    // would be due if the short interval still held.
    pollFor(11 * 31000);
    const auto& beats = master.heartbeats();
    ASSERT_EQ(beats.size(), 11u);
    for (size_t i = 1; i < beats.size(); ++i) EXPECT_EQ(beats[i].atMs - beats[i - 1].atMs, 31000u) << i;

    // The twelfth heartbeat is due 301 s after the eleventh, at 611 s, inside this stretch, which
    // ends at 641 s.
    pollFor(300000);
    ASSERT_EQ(master.heartbeats().size(), 12u);
    EXPECT_EQ(master.heartbeats()[11].atMs - master.heartbeats()[10].atMs, 301000u);

    // Both go out without a poll. The statechanged value tells them apart: 1 for a change, 2 for
    // the exit.
    qrv1_send_state_changed(record);
    qrv1_send_exiting(record);
    master.pump(clock.milliseconds());
    ASSERT_EQ(master.heartbeats().size(), 14u);
    EXPECT_EQ(master.heartbeats()[12].value("statechanged"), "1");
    EXPECT_EQ(master.heartbeats()[13].value("statechanged"), "2");
}

// A tick count that reads 0 at the first heartbeat is a time like any other: the
// next poll does not take it for "none sent yet".
TEST_F(ReportingTest, TheFirstHeartbeatIsSentOnceWhenTheClockStartsAtZero) {
    clock.setMs(0);
    start();
    for (int i = 0; i < 3; ++i) qrv1_poll(record);
    master.pump(clock.milliseconds());
    ASSERT_EQ(master.heartbeats().size(), 1u);
    pollFor(31000);
    ASSERT_EQ(master.heartbeats().size(), 2u) << "the burst goes on from the first";
    EXPECT_EQ(master.heartbeats()[1].atMs, 31000u);
}

TEST_F(ReportingTest, AnAnsweredQueryEndsTheHeartbeatBurst) {
    start();
    qrv1_poll(record);
    pollFor(31000);
    ASSERT_EQ(master.heartbeats().size(), 2u);
    ASSERT_EQ(ask("\\basic\\").size(), 1u);
    // Counted from the second heartbeat, 299 s bring nothing, and the two further polls reach 301
    // s, where the third is due. Without the answered query the burst would have sent another
    // after 31 s.
    pollFor(299000);
    EXPECT_EQ(master.heartbeats().size(), 2u);
    pollFor(2000);
    EXPECT_EQ(master.heartbeats().size(), 3u);
}

TEST_F(ReportingTest, RepliesCarryTheSectionsAskedForInTheirFixedOrder) {
    start();
    // The order is basic, info, rules, players, whatever order the query uses: the second case
    // asks for info first and still gets basic first. An echo follows the sections.
    const std::string all = report.basic + report.info + report.rules + report.players;
    struct Case {
        const char* query;
        std::vector<std::string> packets;  // the query id's number is 2 for the first query
    } cases[] = {
        {"\\status\\", {all + "\\final\\\\queryid\\2.1"}},
        {"\\info\\\\basic\\", {report.basic + report.info + "\\final\\\\queryid\\3.1"}},
        {"\\echo\\abc", {"\\echo\\abc\\final\\\\queryid\\4.1"}},
        {"\\nothing\\known", {"\\final\\\\queryid\\5.1"}},
        {"\\packets\\",
         {report.basic + "\\queryid\\6.1", report.info + "\\queryid\\6.2", report.rules + "\\queryid\\6.3",
          report.players + "\\final\\\\queryid\\6.4"}},
        {"\\players\\\\echo\\x", {report.players + "\\echo\\x\\final\\\\queryid\\7.1"}},
    };
    // The cases share one record and its counter, so their order fixes the query numbers 2 to 7.
    // The number after the dot counts the packets of one answer, and only the last packet carries
    // the final mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ask(c.query), c.packets);
    }
}

TEST_F(ReportingTest, OnlyAnAskerThatProvedItsAddressIsAnswered) {
    start();
    UdpEndpoint forger;
    ASSERT_TRUE(forger.ok());
    // Too short to be sent even the challenge: no datagram back at all.
    master.sendRaw(server(), "\\status\\");
    // The query has 8 bytes, fewer than the 19 of a challenge.
    exchange();
    EXPECT_TRUE(master.challenges().empty());
    EXPECT_TRUE(master.replies().empty());

    // An asker that never quotes its challenge gets that challenge alone, no larger
    // than its query.
    master.query(server(), "\\status\\", false);
    exchange();
    ASSERT_EQ(master.challenges().size(), 1u);
    // The key with its two backslashes takes 11 characters and the value 8.
    EXPECT_EQ(master.challenges()[0].size(), 19u);
    EXPECT_TRUE(master.replies().empty());

    // A challenge quoted from another address, a made-up one, and one used twice.
    const std::string issued = master.challenges()[0];
    const std::string quotedElsewhere = "\\status\\" + issued;
    // The value is right but the sender is not: a challenge counts only from the address it was
    // sent to.
    forger.sendTo(server(), std::vector<uint8_t>(quotedElsewhere.begin(), quotedElsewhere.end()));
    master.sendRaw(server(), "\\status\\\\challenge\\ABCDEFGH");
    exchange();
    EXPECT_TRUE(master.replies().empty());
    EXPECT_EQ(master.challenges().size(), 2u);  // the made-up one drew a new challenge
    EXPECT_EQ(master.challenges()[1].size(), 19u);
    qrv1_poll_queries(record);
    auto toForger = forger.receive();
    ASSERT_TRUE(toForger);  // the forger is sent a challenge, not the status
    EXPECT_EQ(std::string(toForger->bytes.begin(), toForger->bytes.end()).rfind("\\challenge\\", 0), 0u);

    // The same challenge still works from its own address, so the try from elsewhere did not use
    // it up. Query number 2 shows that refused queries are not counted.
    master.sendRaw(server(), "\\status\\" + issued);
    exchange();
    ASSERT_EQ(master.replies().size(), 1u);
    EXPECT_NE(master.replies()[0].find("\\queryid\\2.1"), std::string::npos);
    // The challenge was spent on the reply above, so the number of replies stays at 1.
    master.sendRaw(server(), "\\status\\" + issued);
    exchange();
    EXPECT_EQ(master.replies().size(), 1u);

    // A challenge is good for four seconds.
    master.query(server(), "\\basic\\", false);
    exchange();
    const std::string late = master.challenges().back();
    clock.advanceMs(4001);
    master.sendRaw(server(), "\\basic\\" + late);
    exchange();
    EXPECT_EQ(master.replies().size(), 1u);
}

TEST_F(ReportingTest, SecureChallengeIsAnsweredUnderTheSecretKey) {
    start("HA6zkS");
    const auto packets = ask("\\basic\\\\secure\\IXGCHE");
    ASSERT_EQ(packets.size(), 1u);
    // The validate pair comes after the sections and before the final mark. The expected value is
    // worked out separately from the same challenge and key.
    EXPECT_EQ(packets[0], report.basic + "\\validate\\" + Qrv1MasterService::expectedValidate("IXGCHE", "HA6zkS") +
                              "\\final\\\\queryid\\2.1");
    // A challenge past 128 characters leaves the query unanswered.
    EXPECT_TRUE(ask("\\basic\\\\secure\\" + std::string(129, 'q')).empty());
    // 128 characters is the longest challenge that still gets an answer.
    EXPECT_EQ(ask("\\secure\\" + std::string(128, 'q')).size(), 1u);
}

TEST_F(ReportingTest, LongSectionsAreCutBetweenPairsAndATextWithoutAPairBoundaryIsDropped) {
    start();
    report.players.clear();
    // Ten pairs of 16 characters and 68 pairs of 18 make 160 + 1224 = 1384, just over the 1350
    // that one packet holds, so two packets are needed.
    for (int i = 0; i < 78; ++i) report.players += "\\player_" + std::to_string(i) + "\\Rider" + std::to_string(i);
    ASSERT_GT(report.players.size(), 1350u);
    ASSERT_LT(report.players.size(), 1400u);
    const auto packets = ask("\\players\\");
    ASSERT_EQ(packets.size(), 2u);
    std::string joined;
    for (size_t i = 0; i < packets.size(); ++i) {
        const std::string id = "\\queryid\\2." + std::to_string(i + 1);
        ASSERT_GE(packets[i].size(), id.size());
        EXPECT_EQ(packets[i].substr(packets[i].size() - id.size()), id);
        // The limit covers the text before the query id; the id comes on top of it.
        EXPECT_LE(packets[i].size() - id.size(), 1350u);
        joined += packets[i].substr(0, packets[i].size() - id.size());
    }
    EXPECT_EQ(joined, report.players + "\\final\\");
    // The second packet must open with a whole pair, which shows that the cut fell before a key
    // and not inside a value.
    EXPECT_EQ(Qrv1MasterService::parsePairs(packets[1]).front().first.rfind("player_", 0), 0u);

    // One pair of 6 + 1390 = 1396 characters offers no place to cut, so the section is left out
    // and the answer holds only its end mark.
    report.players = "\\name\\" + std::string(1390, 'x');
    EXPECT_EQ(ask("\\players\\"), std::vector<std::string>{"\\final\\\\queryid\\3.1"});
}

TEST_F(ReportingTest, RawQueriesGoToTheirCallbackAndCountNoQuery) {
    start();
    // At 28 characters the text is long enough to draw a challenge, so the silence is due to its
    // leading semicolon and not to its length.
    master.sendRaw(server(), ";getplayers padded to length");
    exchange();
    EXPECT_TRUE(master.replies().empty());
    EXPECT_TRUE(master.challenges().empty());
    // The counter starts at 1 and a raw query leaves it there, so the first answered query below
    // is number 2.
    EXPECT_EQ(record->queryId, 1);
    qrv1_set_raw_query_callback(record, &Report::rawCb);
    master.sendRaw(server(), ";getplayers");
    exchange();
    EXPECT_EQ(report.raw, std::vector<std::string>{";getplayers"});
    EXPECT_EQ(ask("\\basic\\").back(), report.basic + "\\final\\\\queryid\\2.1");
}

TEST_F(ReportingTest, StartFailsOnATakenPortAndStopReleasesIt) {
    start();
    const int port = static_cast<int>(record->queryPort);
    qrv1_record* second = nullptr;
    EXPECT_EQ(qrv1_start(&second, "127.0.0.1", port, "movantris", "", &Report::basicCb, &Report::infoCb,
                         &Report::rulesCb, &Report::playersCb, &report),
              Qrv1NoBind);
    // A failed start leaves the caller's pointer null, so there is nothing to stop.
    EXPECT_EQ(second, nullptr);
    online::SetHostResolver([](const char*) -> uint32_t { return INADDR_NONE; });
    // A host that cannot be resolved gives the same result as a port that cannot be bound.
    EXPECT_EQ(qrv1_start(nullptr, "no-such-host.invalid", 0, "movantris", "", &Report::basicCb, &Report::infoCb,
                         &Report::rulesCb, &Report::playersCb, &report),
              Qrv1NoBind);
    online::SetHostResolver(nullptr);
    qrv1_stop(record);
    record = nullptr;
    // The static record, on the port just given back.
    ASSERT_EQ(qrv1_start(nullptr, "127.0.0.1", port, "movantris", "", &Report::basicCb, &Report::infoCb,
                         &Report::rulesCb, &Report::playersCb, &report),
              Qrv1Started);
    // Called without a record, the functions act on the static record, which a null first argument
    // to the start selects.
    qrv1_send_exiting();
    master.pump(clock.milliseconds());
    // The first record was never polled and so sent no heartbeat; the one counted here is the exit
    // notice.
    ASSERT_EQ(master.heartbeats().size(), 1u);
    EXPECT_EQ(master.heartbeats()[0].text,
              "\\heartbeat\\" + std::to_string(port) + "\\gamename\\movantris\\statechanged\\2");
    qrv1_stop();
}

TEST_F(ReportingTest, OnTheCallersSocketQueriesComeThroughTheCallerAndTheSocketStaysOpen) {
    UdpEndpoint own;
    ASSERT_TRUE(own.ok());
    ASSERT_EQ(qrv1_start_on_socket(&record, own.fd(), "movantris", "", &Report::basicCb, &Report::infoCb,
                                   &Report::rulesCb, &Report::playersCb, &report),
              Qrv1Started);
    // The record did not bind this socket itself, so it gives 0 as its query port, in the
    // heartbeat text too.
    EXPECT_EQ(record->queryPort, 0u);
    qrv1_poll(record);
    master.pump(clock.milliseconds());
    ASSERT_EQ(master.heartbeats().size(), 1u);
    EXPECT_EQ(master.heartbeats()[0].text, "\\heartbeat\\0\\gamename\\movantris");
    EXPECT_EQ(master.heartbeats()[0].from, own.address());

    // The caller reads its socket and hands the queries on.
    master.query(own.address(), "\\basic\\");
    for (int i = 0; i < 4; ++i) {
        while (auto d = own.receive()) {
            const sockaddr_in from = toSockaddr(d->from);
            // The sender's address goes along with the text, because the challenge and the reply
            // are sent back to it.
            qrv1_dispatch_query(record, reinterpret_cast<const char*>(d->bytes.data()),
                                static_cast<int>(d->bytes.size()), &from);
        }
        master.pump(clock.milliseconds());
    }
    ASSERT_EQ(master.replies().size(), 1u);
    qrv1_stop(record);
    record = nullptr;
    // F_GETFD fails on a closed descriptor, so a result of 0 or more shows that stopping the
    // record left the caller's socket open.
    EXPECT_GE(fcntl(own.fd(), F_GETFD), 0);
}

TEST(ReportingAddressTest, HostTextsResolveToAddresses) {
    // Replaces the name lookup, so the test needs no network; INADDR_NONE stands for a name that
    // was not found.
    online::SetHostResolver([](const char* name) -> uint32_t {
        return std::string(name) == "master.example" ? inet_addr("10.1.2.3") : INADDR_NONE;
    });
    struct Case {
        const char* host;
        bool ok;
        const char* address;
    } cases[] = {
        {nullptr, true, "0.0.0.0"},           {"", true, "0.0.0.0"},
        {"127.0.0.1", true, "127.0.0.1"},     {"255.255.255.255", true, "255.255.255.255"},
        {"master.example", true, "10.1.2.3"}, {"unknown.example", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(none)");
        sockaddr_in a{};
        ASSERT_EQ(qrv1_resolve_address(c.host, 27900, &a), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(a.sin_addr.s_addr, inet_addr(c.address));
        EXPECT_EQ(ntohs(a.sin_port), 27900);
    }
    online::SetHostResolver(nullptr);
}

}  // namespace
}  // namespace mv2::qrv1
