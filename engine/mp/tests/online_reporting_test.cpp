#include "engine/mp/mp_exports.h"
#include "engine/mp/tests/race_fixture.h"
#include "online/core/endpoints.h"
#include "online/core/online_clock.h"
#include "testing/online/qr2_master_service.h"
#include "testing/online/udp_endpoint.h"

#include <string>

namespace mv2::mp::testing {
namespace {

using mv2::testing::Qr2MasterService;
using mv2::testing::UdpEndpoint;
using Bytes = std::vector<uint8_t>;

class ReportingTest : public RaceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(master.ok());
        online::OnlineSetClock(&clock);
        online::OnlineEndpoints e = online::OnlineDefaultEndpoints();
        e.masterHost = kLoopback;
        e.masterPort = master.address().port;
        online::OnlineSetEndpoints(e);
    }
    void TearDown() override {
        stations.clear();
        online::OnlineSetClock(nullptr);
    }
    // The first heartbeat from the host whose "statechanged" is the given one.
    const Qr2MasterService::Heartbeat* HeartbeatWith(const std::string& stateChange) {
        master.pump(clock.milliseconds());
        for (const auto& h : master.heartbeats())
            if (h.value("statechanged") == stateChange) return &h;
        return nullptr;
    }
    bool WaitForHeartbeat(const std::string& stateChange) {
        return PumpUntil([&] { return HeartbeatWith(stateChange) != nullptr; });
    }
    mv2::testing::UdpAddress GamePort(Station& host) {
        return mv2::testing::udpAddress(kLoopback, static_cast<uint16_t>(HostPort(host)));
    }
    // A server browser's query after proving its address, as the reporting asks of
    // every asker. The clock runs meanwhile: the host reads a socket of the
    // reporting's own in its periodic work.
    Bytes Ask(const mv2::testing::UdpAddress& to, const Bytes& lists) {
        browser.sendTo(to, {0xFE, 0xFD, 0x09, 1, 2, 3, 4});
        std::optional<mv2::testing::Datagram> challenge;
        if (!PumpUntil([&] {
                clock.advanceMs(20);
                return (challenge = browser.receive()).has_value();
            }))
            return {};
        if (challenge->bytes.size() < 7 || challenge->bytes[0] != 9) return {};
        const auto value =
            static_cast<uint32_t>(std::stoll(std::string(challenge->bytes.begin() + 5, challenge->bytes.end() - 1)));
        Bytes query = {0xFE, 0xFD, 0x00, 1, 2, 3, 4};
        for (int shift = 24; shift >= 0; shift -= 8) query.push_back(static_cast<uint8_t>(value >> shift));
        query.insert(query.end(), lists.begin(), lists.end());
        browser.sendTo(to, query);
        std::optional<mv2::testing::Datagram> reply;
        if (!PumpUntil([&] {
                clock.advanceMs(20);
                return (reply = browser.receive()).has_value();
            }))
            return {};
        return reply->bytes;
    }

    Qr2MasterService master{"Qx7rT2"};
    UdpEndpoint browser{kLoopback, 0};
};

// An Internet race: a dedicated host and two riders, reported to the master.
TEST_F(ReportingTest, HostedRaceReportsItsKeysAndPlayersAtStartLaunchAndEnd) {
    Station& host = NewStation("host");
    host.engine.global.GSGameSpyLaunched = true;
    host.engine.global.GSHostPort = 0;
    host.engine.global.GSMaxPlayers = 8;
    host.engine.game.sport = 2;
    host.engine.course.displayName = "Lakeside";
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    ASSERT_TRUE(host.manager->OnlineReportingActive());
    clock.advanceMs(150);  // the host's periodic work runs the reporting
    ASSERT_TRUE(WaitForHeartbeat("3"));
    const Qr2MasterService::Heartbeat first = *HeartbeatWith("3");
    const std::vector<std::pair<std::string, std::string>> serverKeys = {
        {"hostname", "Loopback race"}, {"gamever", "2.00"},        {"hostport", std::to_string(HostPort(host))},
        {"mapname", "Lakeside"},       {"gametype", "row"},        {"numplayers", "0"},
        {"maxplayers", "8"},           {"gamemode", "openplaying"}};
    for (const auto& [key, value] : serverKeys) EXPECT_EQ(first.value(key), value) << key;
    EXPECT_EQ(first.value("gamename"), "re2doduz");

    Station& anna = StartClient(host, "Anna");
    ASSERT_TRUE(PumpUntil([&] { return Joined(anna); }));
    Station& ben = StartClient(host, "Ben");
    ASSERT_TRUE(PumpUntil([&] {
        const auto& r = host.manager->Records();
        return Joined(anna) && Joined(ben) && r[0].equipmentId == 7 && r[1].equipmentId == 7;
    }));
    host.manager->HostSendStart();
    clock.advanceMs(125'000);
    host.manager->HostLaunch(0);
    ASSERT_TRUE(WaitForHeartbeat("1"));
    const Qr2MasterService::Heartbeat launch = *HeartbeatWith("1");
    EXPECT_EQ(launch.value("numplayers"), "2");
    EXPECT_EQ(launch.value("gamemode"), "openplaying");
    ASSERT_EQ(launch.players, 2);
    EXPECT_EQ(launch.playerKeys, (std::vector<std::string>{"player_", "score_", "ping_", "time_", "equip_"}));
    ASSERT_EQ(launch.playerValues.size(), 10u);
    // In joining order, each 125 s after the start: score_ in whole minutes.
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(launch.playerValues[p * 5], p == 0 ? "Anna" : "Ben");
        EXPECT_EQ(launch.playerValues[p * 5 + 1], "2");
        EXPECT_EQ(launch.playerValues[p * 5 + 3], "125");
        EXPECT_EQ(launch.playerValues[p * 5 + 4], "7");
    }

    // The end: a last change with game mode "exiting", then the goodbye.
    clock.advanceMs(11'000);
    const size_t before = master.heartbeats().size();
    MV2MPManager::SetInstance(host.manager.release());
    EndMPSession();
    ASSERT_TRUE(WaitForHeartbeat("2"));
    ASSERT_EQ(master.heartbeats().size(), before + 2);
    EXPECT_EQ(master.heartbeats()[before].value("statechanged"), "1");
    EXPECT_EQ(master.heartbeats()[before].value("gamemode"), "exiting");
    EXPECT_EQ(master.malformed(), 0);
}

// A LAN dedicated server reports privately on its game port: no heartbeats, but
// queries that reach the game socket are answered there.
TEST_F(ReportingTest, LanServerAnswersQueriesOnItsGameSocket) {
    Station& host = NewStation("host");
    MPGlobalSettings& g = host.engine.global;
    g.GSHostPort = 0;
    g.GSSpectator = true;
    g.LANServerMode = true;
    g.LANServerCourseID = 7;
    g.LANServerCourseName = "Harbour";
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    ASSERT_TRUE(host.manager->OnlineReportingActive());
    Station& anna = StartClient(host, "Anna");
    Station& watcher = NewStation("watcher");
    watcher.engine.global.GSHostIP = kLoopback;
    watcher.engine.global.GSHostPort = HostPort(host);
    watcher.engine.global.GSSpectator = true;  // a display: a connection, but no slot
    ASSERT_TRUE(watcher.manager->Start(false, true, "", 0, 0, false));
    ASSERT_TRUE(PumpUntil([&] { return Joined(anna) && host.manager->Session().players == 2; }));

    // Server keys hostname and mapname, player keys player_ and time_, no teams.
    Bytes reply = Ask(GamePort(host), {2, 1, 5, 2, 21, 102, 0});
    ASSERT_FALSE(reply.empty());
    Bytes expected = {0x00, 1, 2, 3, 4};
    auto text = [&](const std::string& t) {
        expected.insert(expected.end(), t.begin(), t.end());
        expected.push_back(0);
    };
    text("Loopback race - CourseID:7");
    text("Harbour");
    expected.insert(expected.end(), {0, 2});
    text("Anna");
    text("0");  // no start yet
    // The watcher's connection counts as a player but holds no slot: empty texts.
    text("");
    text("");
    EXPECT_EQ(reply, expected);

    clock.advanceMs(11'000);
    PumpFor(50);
    master.pump(clock.milliseconds());
    EXPECT_TRUE(master.heartbeats().empty()) << "a LAN server is not listed on the master";
}

// The engine library's own Internet race reports on a socket of the reporting's
// own beside the game port; browsers reach it there.
TEST_F(ReportingTest, TheReportingsOwnSocketAnswersAnAskerThatProvedItsAddress) {
    Station& host = NewStation("host");
    host.engine.global.GSGameSpyLaunched = true;
    host.engine.global.GSHostPort = 0;
    host.engine.game.sport = 2;
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    clock.advanceMs(150);
    ASSERT_TRUE(WaitForHeartbeat("3"));
    const mv2::testing::UdpAddress reporting = HeartbeatWith("3")->from;
    ASSERT_NE(reporting.port, HostPort(host)) << "not the game socket";

    // A query without the challenge's proof goes unanswered: the first answer that
    // comes back is the one to the challenge the next asking fetches.
    browser.sendTo(reporting, {0xFE, 0xFD, 0x00, 9, 9, 9, 9, 1, 1, 0, 0});
    const Bytes reply = Ask(reporting, {1, 1, 0, 0});  // the host name; no player or team keys
    const std::string hostname = "Loopback race";
    Bytes expected = {0x00, 1, 2, 3, 4};
    expected.insert(expected.end(), hostname.begin(), hostname.end() + 1);
    ASSERT_GE(reply.size(), expected.size());
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + static_cast<long>(expected.size())), expected);
}

TEST_F(ReportingTest, OnlyQueriesOfARunningReportingAreTakenFromTheTransport) {
    const Bytes query = {0xFE, 0xFD, 0x00, 1, 2, 3, 4};
    const uint32_t sender = 0x0100007F;

    Station& exhibit = NewStation("exhibit");
    exhibit.engine.global.GSHostPort = 0;
    exhibit.engine.global.KardosaMode = true;
    ASSERT_TRUE(exhibit.manager->Start(true, false, nullptr, 0, 0, false));
    EXPECT_FALSE(exhibit.manager->OnlineReportingActive()) << "an exhibit host reports nothing";
    EXPECT_FALSE(exhibit.manager->QueueQueryDatagram(sender, 4000, query.data(), query.size()));

    Station& host = StartHost();
    ASSERT_TRUE(host.manager->OnlineReportingActive());
    const Bytes oneByte = {0xFE}, other = {0xFE, 0xFE, 0x00};
    EXPECT_FALSE(host.manager->QueueQueryDatagram(sender, 4000, oneByte.data(), oneByte.size()));
    EXPECT_FALSE(host.manager->QueueQueryDatagram(sender, 4000, other.data(), other.size()));
    EXPECT_TRUE(host.manager->QueueQueryDatagram(sender, 4000, query.data(), query.size()));

    host.manager->EndOnlineReporting();
    EXPECT_FALSE(host.manager->OnlineReportingActive()) << "a later session must not report on the dead record";
    EXPECT_FALSE(host.manager->QueueQueryDatagram(sender, 4000, query.data(), query.size()));
    PumpFor(20);  // a pass with what was queued before the end
}

}  // namespace
}  // namespace mv2::mp::testing
