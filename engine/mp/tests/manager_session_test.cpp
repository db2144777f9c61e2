#include "engine/mp/mp_exports.h"
#include "engine/mp/tests/race_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace mv2::mp::testing {
namespace {

// A peer that speaks the race protocol by hand, to play an old or a rogue client.
struct HandClient {
    HandClient(mv2::Clock& clock, int hostPort) : peer(clock, "127.0.0.1") {
        peer.SetPassword("pedal");
        EXPECT_TRUE(peer.Connect("127.0.0.1", hostPort, 0, 5));
    }
    void Send(const Message& m) { peer.Send(m.data(), m.size(), net::HIGH_PRIORITY, net::RELIABLE, 0); }
    void Join(const char* name) {
        MV2PlayerRecord r{};
        CopyText(r.name, name);
        r.slot = -1;
        Send(BuildStaticData(peer.GetTime(), MV2CLIENT_SEND_STATIC_DATA, r));
    }
    // Keeps what arrives; true once a packet passes the test.
    bool Saw(const std::function<bool(const net::Packet&)>& test) {
        while (auto p = peer.Receive()) received.push_back(std::move(p));
        for (const auto& p : received)
            if (test(*p)) return true;
        return false;
    }
    bool SawGame(uint8_t id) {
        return Saw([id](const net::Packet& p) {
            return p.length() >= 10 && p.data[0] == net::ID_TIMESTAMP && p.data[9] == id;
        });
    }
    bool SawTransport(uint8_t id) {
        return Saw([id](const net::Packet& p) { return p.data[0] == id; });
    }
    MV2ClientPeer peer;
    std::vector<net::PacketPtr> received;
};

TEST_F(RaceTest, OldVersionIsRefusedAndDroppedAfter30Seconds) {
    Station& host = StartHost();
    Station& current = StartClient(host, "Current");
    HandClient old(clock, HostPort(host));
    ASSERT_TRUE(PumpUntil([&] { return old.SawTransport(net::ID_CONNECTION_REQUEST_ACCEPTED) && Joined(current); }));
    old.Join("Oldie");
    int oldSlot = -1;
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = 0; i < kMaxSlots; ++i)
            if (std::strcmp(host.manager->Records()[i].name, "Oldie") == 0) oldSlot = i;
        return oldSlot >= 0;
    }));
    old.Send(BuildVersionAndEquipId(old.peer.GetTime(), oldSlot, MV2_PROTOCOL_VERSION - 1, 3));
    ASSERT_TRUE(PumpUntil([&] { return old.SawGame(MV2SERVER_SEND_REFUSED); }));
    EXPECT_TRUE(host.engine.Logged("!!!! Got *OLD* VERSION_AND_EQUIPID from:"));

    clock.advanceMs(29000);
    PumpFor(30);
    EXPECT_NE(+host.manager->Records()[oldSlot].address, 0u);
    clock.advanceMs(1500);
    ASSERT_TRUE(PumpUntil([&] { return host.manager->Records()[oldSlot].address == 0; }));
    EXPECT_EQ(clock.sleptMs(), 0u) << "no pass waits";
    EXPECT_TRUE(host.engine.Logged("didn't send version within 30 seconds"));
    EXPECT_TRUE(PumpUntil([&] { return old.SawTransport(net::ID_DISCONNECTION_NOTIFICATION); }));
    // The player who sent the right version stays, and hears of the departure half
    // a second after the connection was closed.
    int currentSlot = current.manager->MySlot();
    EXPECT_NE(+host.manager->Records()[currentSlot].address, 0u);
    EXPECT_EQ(+host.manager->Session().players, 1);
    PumpFor(100);
    EXPECT_NE(+current.manager->Records()[oldSlot].address, 0u);
    clock.advanceMs(500);
    EXPECT_TRUE(PumpUntil([&] { return current.manager->Records()[oldSlot].address == 0; }));
}

TEST_F(RaceTest, DedicatedServerStillDropsAPlayerWithoutVersionWhenOthersJoin) {
    Station& host = NewStation("Server");
    host.engine.global.GSHostPort = 0;
    host.engine.global.GSSpectator = true;  // announces players to newcomers as riders of its own
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    HandClient mute(clock, HostPort(host));
    ASSERT_TRUE(PumpUntil([&] { return mute.SawTransport(net::ID_CONNECTION_REQUEST_ACCEPTED); }));
    mute.Join("Mute");  // and never a version
    ASSERT_TRUE(PumpUntil([&] { return host.manager->Records()[0].address != 0; }));
    Station& rider = StartClient(host, "Anna");
    ASSERT_TRUE(PumpUntil([&] { return Joined(rider) && rider.manager->Records()[0].address != 0; }));
    ASSERT_TRUE(PumpUntil([&] { return host.engine.Logged("Got VERSION_AND_EQUIPID from: 1 (Anna)"); }));
    clock.advanceMs(30500);
    ASSERT_TRUE(PumpUntil([&] { return host.manager->Records()[0].address == 0; }));
    EXPECT_STREQ(host.manager->Records()[1].name, "Anna");
}

TEST_F(RaceTest, CountdownFrom300SecondsStepsBy10Above120) {
    Station& host = StartHost();
    Station& rider = StartClient(host, "Anna");
    ASSERT_TRUE(PumpUntil([&] { return Joined(rider); }));
    host.engine.timeOfDay = 10 * 3600 - 300;
    host.manager->HostLaunch(600);  // 10:00
    EXPECT_EQ(+host.manager->Session().launchState, 2);
    EXPECT_EQ(+host.manager->Session().countdown, 300);
    ASSERT_TRUE(PumpUntil([&] { return rider.manager->TakeStateChanges().launched; }));

    std::vector<int> sent;
    while (host.manager->Session().launchState == 2 && host.engine.timeOfDay < 10 * 3600 + 10) {
        ++host.engine.timeOfDay;
        int before = host.manager->Session().countdown;
        host.manager->ProcessPackets();
        if (host.manager->Session().countdown != before) sent.push_back(+host.manager->Session().countdown);
    }
    std::vector<int> expected;
    for (int c = 290; c >= 120; c -= 10) expected.push_back(c);
    for (int c = 119; c >= 4; --c) expected.push_back(c);
    expected.push_back(0);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(host.engine.timeOfDay, 10 * 3600 - 3);  // started with fewer than 4 s left
    EXPECT_EQ(+host.manager->Session().launchState, 1);
    ASSERT_TRUE(PumpUntil([&] { return rider.manager->TakeStart(); }));
    EXPECT_TRUE(PumpUntil([&] { return rider.manager->Session().launchState == 1; }));
    EXPECT_NE(+host.manager->Records()[rider.manager->MySlot()].startStamp, 0u);
}

TEST_F(RaceTest, HostThatRidesKeepsSlot0AndAppliesStatesItself) {
    Station& host = NewStation("Host rider");
    host.engine.global.GSHostPort = 0;
    ASSERT_TRUE(host.manager->Start(true, true, nullptr, 0, 0, false));
    Station& guest = StartClient(host, "Guest");
    ASSERT_TRUE(PumpUntil([&] { return Joined(host) && Joined(guest); }));
    EXPECT_EQ(host.manager->MySlot(), 0);
    EXPECT_EQ(guest.manager->MySlot(), 1);
    EXPECT_FALSE(host.manager->IsSpectator());

    host.engine.game.bikeCount = 32;
    host.engine.PutOwnRider(0);
    guest.engine.game.bikeCount = 32;
    guest.engine.PutOwnRider(1);
    guest.manager->SendReady(0);
    ASSERT_TRUE(PumpUntil([&] { return host.manager->Records()[1].ready == 1; }));
    guest.manager->SendOwnLiveState();
    host.manager->SendOwnLiveState();  // stored and relayed at once, not sent over its own client
    ASSERT_TRUE(PumpUntil([&] { return host.manager->Records()[1].liveDataSeen == 1; }));
    clock.advanceMs(150);
    ASSERT_TRUE(PumpUntil([&] { return !host.engine.AppliedTo(1).empty(); }));
    ASSERT_TRUE(PumpUntil([&] {
        clock.advanceMs(20);
        host.manager->SendOwnLiveState();
        return !guest.engine.AppliedTo(0).empty();
    }));
    EXPECT_TRUE(host.engine.AppliedTo(0).empty());  // never its own
    // The host's own client is left out of relays: it gets no 113 at all.
    EXPECT_TRUE(host.engine.applied.size() == host.engine.AppliedTo(1).size());

    // The host's rider goes out at the rate of every other, not at the frame rate.
    size_t before = guest.engine.AppliedTo(0).size();
    for (int frame = 0; frame < 60; ++frame) {
        clock.advanceUs(16'667);
        host.manager->SendOwnLiveState();
        PumpAll();
    }
    // A last state, well after the others, marks the end: the relays keep their
    // order, so once the guest has it, every one before it has come.
    host.engine.game.heartRate = 199;
    clock.advanceMs(200);
    host.manager->SendOwnLiveState();
    ASSERT_TRUE(PumpUntil([&] {
        const auto states = guest.engine.AppliedTo(0);
        return states.size() > before && states.back().state.heartRate == 199;
    }));
    size_t sent = guest.engine.AppliedTo(0).size() - before - 1;
    EXPECT_GE(sent, 9u);
    EXPECT_LE(sent, 11u) << "a second at 60 frames a second";
}

TEST_F(RaceTest, WrongPasswordIsReportedAsRefusal) {
    Station& host = StartHost();
    Station& intruder = StartClient(host, "Intruder", "guess");
    ASSERT_TRUE(PumpUntil([&] { return intruder.manager->TakeStateChanges().refused; }));
    EXPECT_FALSE(intruder.manager->IsConnected());
    EXPECT_TRUE(intruder.engine.Logged("wrong password"));
    EXPECT_EQ(+host.manager->Session().players, 0);
}

TEST_F(RaceTest, AClientWithoutAStoredHostPortTakesAnyFreePort) {
    // A fresh installation stores host port 0 (any port): its client's port is any
    // free one too, not port 1, which only a privileged user may open.
    Station& fresh = NewStation("Fresh");
    MPEndpoints fixedPorts = Endpoints();
    fixedPorts.anyClientPort = false;
    fresh.manager = std::make_unique<MV2MPManager>(fresh.engine, clock, fixedPorts);
    fresh.engine.global.GSHostPort = 0;
    ASSERT_TRUE(fresh.manager->Start(false, true, kLoopback, 27520, 0, false));
    EXPECT_GE(fresh.manager->ClientPeer(0)->GetBoundPort(), 1024);
}

TEST_F(RaceTest, LanSearchFindsTheHostAtADirectedLoopbackAddress) {
    Station& host = StartHost();
    int port = HostPort(host);
    Station& searcher = NewStation("Searcher");
    searcher.engine.global.GSPassword = "";  // given only once the host is chosen
    ASSERT_TRUE(searcher.manager->Start(false, true, "127.0.0.1", port, 0, false));
    ASSERT_TRUE(PumpUntil([&] { return searcher.manager->HostList()[0].address[0] != '\0'; }));
    EXPECT_TRUE(searcher.manager->TakeHostListChanged());
    const MV2HostListEntry& entry = searcher.manager->HostList()[0];
    EXPECT_STREQ(entry.address, "127.0.0.1");
    EXPECT_STREQ(entry.name, "Loopback race");
    EXPECT_EQ(+entry.maxPlayers, 32);
    EXPECT_EQ(searcher.manager->HostList()[1].address[0], '\0');  // the same host once

    // Joining the host found, with the password the user gave for it.
    searcher.engine.global.GSPassword = "pedal";
    ASSERT_TRUE(searcher.manager->ConnectToHost(entry.address, port, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return Joined(searcher); }));
    EXPECT_STREQ(host.manager->Records()[searcher.manager->MySlot()].name, "Searcher");

    // A host that stops answering leaves the list 5 s after its last answer.
    Station& lonely = NewStation("Lonely");
    ASSERT_TRUE(lonely.manager->Start(false, true, "127.0.0.1", port, 0, false));
    ASSERT_TRUE(PumpUntil([&] { return lonely.manager->HostList()[0].address[0] != '\0'; }));
    lonely.manager->TakeHostListChanged();
    host.manager.reset();
    // Answers the host sent before it went may still wait in the searcher's socket.
    // A ping of our own to that socket is answered after them: once its answer is
    // back, one pass takes all of them in, and none can come later.
    net::Peer probe(clock);
    ASSERT_TRUE(probe.Startup(1, 5, 0, kLoopback));
    ASSERT_TRUE(probe.Ping(kLoopback, lonely.manager->ClientPeer(0)->GetBoundPort(), false));
    ASSERT_TRUE(PumpUntil([&] {
        auto p = probe.Receive();
        return p && p->data[0] == net::ID_PONG;
    }));
    PumpAll();
    clock.advanceMs(5001);
    ASSERT_TRUE(PumpUntil([&] { return lonely.manager->HostList()[0].address[0] == '\0'; }));
    EXPECT_TRUE(lonely.manager->TakeHostListChanged());
}

TEST_F(RaceTest, LanSearchPingsOnlyWhereItIsTold) {
    Station& host = StartHost();
    // The broadcast of an empty search text goes to the discovery port, here the host's.
    auto searcher = [&](const std::string& name, const char* searchText, bool internetList) -> Station& {
        Station& s = NewStation(name);
        MPEndpoints e = Endpoints();
        e.discoveryPort = HostPort(host);
        s.manager = std::make_unique<MV2MPManager>(s.engine, clock, e);
        s.engine.global.ListInternetServers = internetList;
        EXPECT_TRUE(s.manager->Start(false, true, searchText, 0, 0, false));
        return s;
    };
    Station& broadcaster = searcher("Broadcaster", "", false);
    Station& noText = searcher("No text", nullptr, false);
    Station& internet = searcher("Internet list", "", true);
    ASSERT_TRUE(PumpUntil([&] { return broadcaster.manager->HostList()[0].address[0] != '\0'; }));
    PumpFor(50);
    EXPECT_EQ(noText.manager->HostList()[0].address[0], '\0');
    EXPECT_EQ(internet.manager->HostList()[0].address[0], '\0');
}

TEST_F(RaceTest, SpectatorJoinGetsTheSessionButStartsNothing) {
    Station& host = StartHost();
    Station& rider = StartClient(host, "Anna");
    HandClient watcher(clock, HostPort(host));
    ASSERT_TRUE(PumpUntil([&] { return Joined(rider) && watcher.SawTransport(net::ID_CONNECTION_REQUEST_ACCEPTED); }));
    watcher.Join("Spectator");
    ASSERT_TRUE(PumpUntil([&] { return watcher.SawGame(MV2SERVER_SEND_SERVER_DATA); }));
    PumpFor(50);
    EXPECT_FALSE(watcher.SawGame(MV2SERVER_SEND_START));
    EXPECT_FALSE(rider.manager->TakeStart());
    EXPECT_TRUE(host.engine.Logged("does not start the race"));
    // Once the race runs, a spectator display gets the start, and only it.
    host.manager->HostLaunch(0);
    watcher.Join("Spectator");
    ASSERT_TRUE(PumpUntil([&] { return watcher.SawGame(MV2SERVER_SEND_START); }));
    PumpFor(50);
    EXPECT_FALSE(rider.manager->TakeStart());
}

TEST_F(RaceTest, AvatarAnswerKeepsItsOrderAndSpacingWithoutStallingThePass) {
    Station& host = StartHost();
    char riderTexture[] = "Riders\\Blue";
    char bikeTexture[] = "Bikes\\Red";
    for (int slot = 1; slot < kMaxSlots; ++slot)
        host.manager->HostSendAddNewPlayer(slot, 1, 2, "Ghost", riderTexture, bikeTexture);
    EXPECT_STREQ(riderTexture, "riders\\blue");  // a new avatar is kept lower-cased
    for (int i = 0; i < 40; ++i) {               // the announcements go out as their time comes
        clock.advanceMs(250);
        host.manager->ProcessPackets();
    }
    HandClient asker(clock, HostPort(host));
    ASSERT_TRUE(PumpUntil([&] { return asker.SawTransport(net::ID_CONNECTION_REQUEST_ACCEPTED); }));
    asker.Join("Asker");
    ASSERT_TRUE(PumpUntil([&] { return host.manager->Records()[0].address != 0; }));
    ASSERT_TRUE(PumpUntil([&] { return asker.SawGame(MV2SERVER_SEND_CLIENT_STATIC_DATA); }));
    asker.received.clear();  // what follows is the answer
    for (int i = 0; i < 3; ++i) asker.Send(BuildEmpty(asker.peer.GetTime(), MV2CLIENT_REQUEST_AVATARS));
    ASSERT_TRUE(PumpUntil([&] { return host.engine.Logged("Refused repeated avatar request"); }));

    // 31 avatars, each record 250 ms before its avatar: almost 8 s of answer, which
    // the passes send as their time comes.
    auto avatars = [&] {
        int n = 0;
        asker.Saw([&](const net::Packet& p) {
            n += p.length() >= 10 && p.data[0] == net::ID_TIMESTAMP && p.data[9] == MV2SERVER_SEND_ADD_NEW_PLAYER;
            return false;
        });
        return n;
    };
    for (int step = 0; step < 80; ++step) {
        clock.advanceMs(125);
        host.manager->ProcessPackets();
    }
    ASSERT_TRUE(PumpUntil([&] { return avatars() == kMaxSlots - 1; }));
    PumpFor(50);
    EXPECT_EQ(avatars(), kMaxSlots - 1) << "one answer, however often asked";
    EXPECT_EQ(clock.sleptMs(), 0u) << "no pass waits";

    // In slot order, each avatar after its record, 250 ms or more after it.
    std::vector<std::pair<int, uint64_t>> answer;  // (message, send time)
    for (const auto& p : asker.received) {
        if (p->length() < 14 || p->data[0] != net::ID_TIMESTAMP) continue;
        uint8_t id = p->data[9];
        if (id == MV2SERVER_SEND_ADD_NEW_PLAYER || id == MV2SERVER_SEND_CLIENT_STATIC_DATA)
            answer.push_back({id, net::GetU64(p->bytes() + 1)});
    }
    ASSERT_EQ(answer.size(), 2u * (kMaxSlots - 1));
    for (size_t i = 0; i < answer.size(); i += 2) {
        SCOPED_TRACE(i / 2 + 1);
        EXPECT_EQ(answer[i].first, MV2SERVER_SEND_CLIENT_STATIC_DATA);
        EXPECT_EQ(answer[i + 1].first, MV2SERVER_SEND_ADD_NEW_PLAYER);
        EXPECT_GE(answer[i + 1].second - answer[i].second, 250u);
        if (i > 0) {
            EXPECT_GE(answer[i].second, answer[i - 1].second);
        }
    }
}

TEST_F(RaceTest, HostSettingsAreKeptWithinTheirRecords) {
    Station& host = NewStation("Server");
    MPGlobalSettings& g = host.engine.global;
    g.GSHostPort = 0;
    g.GSMaxPlayers = 40;
    g.GSSpectator = true;
    g.LANServerMode = true;
    g.LANServerCourseID = 7;
    g.GSGameName = std::string(60, 'n');
    ASSERT_TRUE(host.manager->Start(true, false, nullptr, 0, 0, false));
    EXPECT_EQ(g.GSMaxPlayers, 32);
    EXPECT_EQ(g.GSGameName, std::string(60, 'n') + " - CourseID:7");
    EXPECT_EQ(+host.manager->Session().maxPlayers, 32);
    EXPECT_EQ(+host.manager->Session().lapCount, -1);
    EXPECT_EQ(std::string(host.manager->Session().name), g.GSGameName);
    EXPECT_EQ(std::string(host.manager->HostInfo().name), std::string(50, 'n'));
    EXPECT_STREQ(host.manager->HostInfo().address, "127.0.0.1");
    EXPECT_TRUE(host.manager->IsSpectator());
    EXPECT_EQ(host.engine.game.ownMultiplayerSlot, -1);
    EXPECT_EQ(host.manager->ClientPeer(0), nullptr);
}

// A helper that runs a whole pass of the exported functions on one engine.
class ExportsTest : public RaceTest {
protected:
    void TearDown() override {
        EndMPSession();
        SetMultiplayerContext(nullptr, nullptr);
    }
};

TEST_F(ExportsTest, WithoutASessionEverythingIsZero) {
    bool flags[6] = {true, true, true, true, true, true};
    int ms = 5;
    MV2EngineMPGetStateChanges(&flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &flags[5], &ms);
    for (bool f : flags) EXPECT_FALSE(f);
    EXPECT_EQ(ms, 0);
    EXPECT_FALSE(MV2EngineMPConnected());
    EXPECT_FALSE(MV2EngineMPEnd());
    EXPECT_EQ(MV2EngineMPGetMyIndex(), 0);
    EXPECT_EQ(MV2ClientGetMySocket(0), 0);
    MV2KT_HostSendRestart(0);                                        // nothing to do, and no crash
    EXPECT_FALSE(MV2EngineMPStartHost(true, false, nullptr, 0, 0));  // no engine to start with
}

TEST_F(ExportsTest, AHostThatCannotListenIsNoSuccess) {
    Station& s = NewStation("Server");
    SetMultiplayerContext(&s.engine, &clock, Endpoints());
    int taken = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
    s.engine.global.GSHostPort = ntohs(a.sin_port);
    EXPECT_FALSE(MV2EngineMPStartHost(true, false, nullptr, 0, 0));
    EXPECT_EQ(MV2MPManager::Instance()->HostPeer(), nullptr);
    EXPECT_TRUE(MV2EngineMPEnd());
    EXPECT_EQ(MV2MPManager::Instance(), nullptr);
    close(taken);

    s.engine.global.GSHostPort = 0;
    s.engine.game.laps = 3;
    EXPECT_TRUE(MV2EngineMPStartHost(true, false, nullptr, 0, 0));
    EXPECT_FALSE(s.engine.game.autoStartStop);  // a race with laps does not stop by itself
    EXPECT_TRUE(MV2MPManager::Instance()->IsSpectator());
    MV2SessionData session{};
    CopyText(session.name, "Course 17");
    session.courseIndex = 17;
    MV2EngineMPSetNewCourseData(&session);
    EXPECT_TRUE(s.engine.global.KardosaMode);
    MV2SessionData back{};
    MV2EngineMPGetNewCourseData(&back);
    EXPECT_EQ(+back.courseIndex, 17);
}

TEST_F(RaceTest, HubBikeSendsItsLiveDataOnlyOnceAccepted) {
    Station& host = StartHost();
    Station& hub = NewStation("Hub");
    hub.engine.global.GSHostIP = kLoopback;
    hub.engine.global.GSHostPort = HostPort(host);
    hub.engine.characters[0].name = "Hub bike";
    ASSERT_TRUE(hub.manager->Start(false, true, "", 0, 0, true));
    // Not accepted yet: nothing goes out.
    hub.manager->SendClientData(0, 12.0f, 1, 2, 3, nullptr, 120, 80);
    ASSERT_TRUE(PumpUntil([&] { return hub.manager->TakeStateChanges().ownSlotAccepted; }));
    int slot = hub.manager->MySlot();
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(PumpUntil([&] { return host.manager->Records()[slot].ready == 1; }));
    EXPECT_EQ(host.manager->Records()[slot].liveDataSeen, 0);
    int ping = -5;
    clock.advanceMs(100);
    hub.manager->SendClientData(0, 15.0f, 10, 20, 30, &ping, 120, 80);
    clock.advanceMs(50);
    hub.manager->SendClientData(0, 16.0f, 11, 21, 31, &ping, 120, 80);  // too soon: not sent
    ASSERT_TRUE(PumpUntil([&] { return host.manager->Records()[slot].liveDataSeen == 1; }));
    PumpFor(50);
    EXPECT_EQ(+host.manager->Records()[slot].speed, 15.0f);
    EXPECT_GE(ping, 0);
}

}  // namespace
}  // namespace mv2::mp::testing
