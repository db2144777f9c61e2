/*
 * Checks rules of the hosting side with managers that talk over loopback: the slot order when a
 * rider joins beside ghost riders, launching before a rider is ready or after the start time, the
 * choice of a port, and when a searcher's host list counts as changed. The network tests start
 * their stations and then pump them until a condition holds. Intervals kept by the manager, such
 * as the gap between announcements, are passed by moving the fixture's clock.
 */
#include "engine/mp/tests/race_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace mv2::mp::testing {
namespace {

TEST_F(RaceTest, JoiningPlayerComesBeforeTheGhostRidersOfADedicatedServer) {
    Station& host = NewStation("Server");
    host.engine.global.GSHostPort = 0;
    host.engine.global.GSSpectator = true;
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    // The ghosts are added at slots 0 and 1; Anna's join has to move them to 1 and 2 and give her
    // slot 0.
    host.manager->HostSendAddNewPlayer(0, 1, 1, "Ghost A", nullptr, nullptr);
    host.manager->HostSendAddNewPlayer(1, 0, 1, "Ghost B", nullptr, nullptr);
    net::SystemAddress own = host.manager->HostPeer()->GetOwnAddress();
    // The unary plus turns the field into a plain value, so that the check, which takes its
    // arguments by reference, does not bind to the field itself.
    ASSERT_EQ(+host.manager->Records()[1].port, own.port);  // a ghost: the host's own address

    Station& rider = StartClient(host, "Anna");
    // The join's messages wait behind the announcements, 250 ms apart.
    ASSERT_TRUE(PumpUntil([&] {
        // At 20 ms a turn, one 250 ms gap takes 13 turns.
        clock.advanceMs(20);
        return Joined(rider);
    }));
    EXPECT_EQ(rider.manager->MySlot(), 0);
    const auto& r = host.manager->Records();
    EXPECT_STREQ(r[0].name, "Anna");
    EXPECT_STREQ(r[1].name, "Ghost A");
    EXPECT_STREQ(r[2].name, "Ghost B");
    EXPECT_EQ(+r[2].slot, 2);
    // The announcements to the newcomer leave its own record bound to its connection.
    PumpFor(100);
    EXPECT_NE(+r[0].port, own.port);
    EXPECT_EQ(+r[0].port, rider.manager->ClientPeer(0)->GetBoundPort());
    // They come 250 ms apart.
    EXPECT_TRUE(PumpUntil([&] {
        clock.advanceMs(50);
        return std::strcmp(rider.manager->Records()[2].name, "Ghost B") == 0;
    }));
}

TEST_F(RaceTest, ReadyWhileLaunchedStartsAgainAndLateStartTimeStartsAtOnce) {
    Station& host = StartHost();
    Station& rider = StartClient(host, "Anna");
    ASSERT_TRUE(PumpUntil([&] { return Joined(rider); }));
    // With 0 the race is launched at once, before Anna is ready, so her later ready message has to
    // bring the start.
    host.manager->HostLaunch(0);
    EXPECT_EQ(+host.manager->Session().launchState, 1);
    rider.engine.game.bikeCount = 8;
    rider.engine.PutOwnRider(rider.manager->MySlot());
    rider.manager->SendReady(0);
    EXPECT_TRUE(PumpUntil([&] { return rider.manager->TakeStart(); }));

    Station& other = StartHost();
    other.engine.timeOfDay = 11 * 3600;
    // 600 minutes are 36000 s and the engine's clock stands at 39600 s. The countdown holds the
    // difference of 3600 s as a positive number, and a single pass is then enough to launch.
    other.manager->HostLaunch(600);  // 10:00 has passed
    EXPECT_EQ(+other.manager->Session().countdown, 3600);
    other.manager->ProcessPackets();
    EXPECT_EQ(+other.manager->Session().launchState, 1);
    EXPECT_EQ(+other.manager->HostInfo().launchState, 1);
}

// A UDP port of 127.0.0.1 in the LAN server range that is free now, with the one
// 20 above it free too.
int FreeLanPortPair() {
    auto canBind = [](int port) {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // Gives the port back, so that the caller can bind it.
        close(s);
        return ok;
    };
    // The process id spreads parallel runs over 13 starting ports, 27520 to 27760. The search only
    // goes up: a remainder of 12 starts at 27760 and leaves 27760, 27780 and 27800 to try, as
    // 27800 + 20 is the highest upper port allowed.
    for (int port = 27520 + (getpid() % 13) * 20; port + 20 <= 27820; port += 20)
        if (canBind(port) && canBind(port + 20)) return port;
    return -1;
}

TEST_F(RaceTest, LanServerTriesThePortsAboveATakenOne) {
    int base = FreeLanPortPair();
    if (base < 0) GTEST_SKIP() << "no free port pair in the LAN server range";
    int taken = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(base));
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    Station& server = NewStation("Server");
    server.engine.global.GSHostPort = base;
    server.engine.global.LANServerMode = true;
    EXPECT_TRUE(server.manager->Start(true, false, nullptr, 0, 0, false));
    // The port that was found is written back to the settings, so they agree with the bound one.
    EXPECT_EQ(server.engine.global.GSHostPort, base + 20);
    EXPECT_EQ(server.manager->HostPeer()->GetBoundPort(), base + 20);

    // Without the LAN server mode the taken port is the end of it.
    Station& plain = NewStation("Plain");
    plain.engine.global.GSHostPort = base;
    EXPECT_FALSE(plain.manager->Start(true, false, nullptr, 0, 0, false));
    EXPECT_EQ(plain.manager->HostPeer(), nullptr);
    close(taken);
}

TEST_F(RaceTest, HostListChangesWithThePlayerCountOnly) {
    Station& host = StartHost();
    Station& searcher = NewStation("Searcher");
    ASSERT_TRUE(searcher.manager->Start(false, true, "127.0.0.1", HostPort(host), 0, false));
    // Taking the flag also clears it, which the check after the launch relies on.
    ASSERT_TRUE(PumpUntil([&] { return searcher.manager->TakeHostListChanged(); }));
    host.manager->HostLaunch(0);  // a new launch state, the same count
    PumpFor(100);
    EXPECT_FALSE(searcher.manager->TakeHostListChanged());
    EXPECT_EQ(+searcher.manager->HostList()[0].launchState, 0);  // not refreshed
    Station& rider = StartClient(host, "Anna");
    ASSERT_TRUE(PumpUntil([&] { return Joined(rider); }));
    EXPECT_TRUE(PumpUntil([&] { return searcher.manager->TakeHostListChanged(); }));
    EXPECT_EQ(+searcher.manager->HostList()[0].players, 1);
}

}  // namespace
}  // namespace mv2::mp::testing
