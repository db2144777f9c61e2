/*
 * Runs whole negotiations over loopback sockets against an in-process service and checks both what
 * the callbacks report and what the servers received. The fixture starts either side and then
 * steps everything frame by frame on a fake clock, so minutes of time-outs pass without real
 * waiting. Side collects the callbacks of one participant, while the service keeps its own record
 * per cookie and side, and the tests compare the two. The availability check in the fixture has to
 * finish before a negotiation can start.
 */
#include "online/natneg/natneg.h"

#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/online_clock.h"
#include "testing/fake_clock.h"
#include "testing/online/availability_service.h"
#include "testing/online/natneg_service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace mv2::online {
namespace {

using testing::NatNegService;
using testing::UdpAddress;
using testing::UdpEndpoint;

// Four different bytes, so a wrong byte order would show when the packet is compared byte by byte.
constexpr uint32_t cookie = 0x01020304;
constexpr uint8_t typeInit = 0, typeConnectAck = 6, typeConnectPing = 7, typeReport = 13, typePreinit = 15;

// The IP stays in network order and only the port is converted, which is the form the tests
// compare everywhere.
UdpAddress addressOf(const sockaddr_in& a) { return UdpAddress{a.sin_addr.s_addr, ntohs(a.sin_port)}; }

// Asks the system for the port, since a socket that was never bound explicitly gets one only when
// it first sends.
UdpAddress localAddressOf(OnlineSocket s) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    return addressOf(a);
}

// What one side of a negotiation was told through its callbacks.
struct Side {
    std::vector<int> progress;
    int completions = 0;
    int result = -1;
    OnlineSocket socket = InvalidOnlineSocket;
    UdpAddress partner;
    bool freeListOnCompletion = false;

    static void onProgress(int state, void* user) { static_cast<Side*>(user)->progress.push_back(state); }
    // The partner pointer is read for failures as well as successes, so a completion must always
    // come with an address to read.
    static void onComplete(int result, OnlineSocket socket, const sockaddr_in* partner, void* user) {
        Side* s = static_cast<Side*>(user);
        ++s->completions;
        s->result = result;
        s->socket = socket;
        s->partner = addressOf(*partner);
        // Comes last, after the results are stored: it tears down the negotiator list from inside
        // that list's own callback.
        if (s->freeListOnCompletion) NNFreeNegotiateList();
    }
};

class NatNegTest : public ::testing::Test {
protected:
    // Order matters here: the clock, resolver and endpoints are in place before the availability
    // check runs, because the check uses the endpoint set just above it.
    void SetUp() override {
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(availability.ok());
        OnlineSetClock(&clock);
        // The three servers are found by name, as the service's own would be.
        SetHostResolver([](const char* name) -> uint32_t {
            const std::string n(name);
            if (n == "natneg1.test") return inet_addr("127.0.0.2");
            if (n == "natneg2.test") return inet_addr("127.0.0.3");
            if (n == "natneg3.test") return inet_addr("127.0.0.4");
            // Other names fail to resolve; StartNeedsTheBackendAndTheServersNames depends on this.
            return INADDR_NONE;
        });
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.availabilityHost = "127.0.0.1";
        e.availabilityPort = availability.address().port;
        e.natNegHost = "natneg{n}.test";
        e.natNegPort = service.port();
        OnlineSetEndpoints(e);
        AvailabilityCheckStart("mv2ktrow");
        // Bounded to 100 polls, so an answer that never comes fails the assertion below instead of
        // hanging the run.
        for (int i = 0; i < 100 && AvailabilityCheckPoll() == AvailabilityWaiting; ++i) availability.pump();
        ASSERT_EQ(AvailabilityCheckResult(), AvailabilityAvailable);
        ASSERT_TRUE(game.ok());
    }
    void TearDown() override {
        // The negotiators go first, while the sockets and the clock they work with still exist.
        NNFreeNegotiateList();
        // A socket handed over with a success belongs to the caller, so the tests collect such
        // sockets here to be closed.
        for (OnlineSocket s : socketsToClose) close(s);
        OnlineSetClock(nullptr);
        OnlineResetEndpoints();
        SetHostResolver(nullptr);
    }

    // The host program's game socket: negotiation datagrams go to NNProcessData,
    // everything else is game traffic.
    void drainGameSocket() {
        while (auto d = game.receive()) {
            if (NNIsNegotiationPacket(d->bytes.data(), d->bytes.size())) {
                sockaddr_in from{};
                from.sin_family = AF_INET;
                from.sin_addr.s_addr = d->from.ip;
                from.sin_port = htons(d->from.port);
                NNProcessData(d->bytes.data(), d->bytes.size(), &from);
            } else {
                gameTraffic.push_back(*d);
            }
        }
    }

    // One frame of the programs: the negotiators, the servers and the game socket.
    void frame() {
        // In this order a packet sent by NNUpdate can reach the service, be answered and be read
        // from the game socket within the same frame.
        NNUpdate();
        service.pump();
        if (drainGame) drainGameSocket();
        // Time moves only here, so 10 ms is the finest step a test can observe, and the upper
        // limits on durations leave room for it.
        clock.advanceMs(10);
    }
    // The condition is tested before the first frame, so one that already holds costs no time. The
    // limit is in fake milliseconds: 200000 allows about 20000 frames before the run gives up.
    template <typename Done>
    bool runUntil(Done done, uint32_t limitMs = 200000) {
        const uint32_t end = clock.milliseconds() + limitMs;
        while (!done()) {
            if (clock.milliseconds() > end) return false;
            frame();
        }
        return true;
    }
    // With 10 ms frames, runFor(100) makes ten of them.
    void runFor(uint32_t ms) {
        const uint32_t end = clock.milliseconds() + ms;
        while (clock.milliseconds() < end) frame();
    }

    // The client is side 0 and lets the negotiation open a socket of its own.
    int beginClient(Side& side) {
        return NNBeginNegotiationOwnSocket(cookie, 0, &Side::onProgress, &Side::onComplete, &side);
    }
    // The host is side 1 and negotiates on the game socket, so its replies arrive through
    // drainGameSocket.
    int beginHost(Side& side) {
        return NNBeginNegotiationWithSocket(game.fd(), cookie, 1, &Side::onProgress, &Side::onComplete, &side);
    }

    // Declared before the service, which is constructed from it: members are initialised in the
    // order of declaration.
    testing::FakeClock clock{5000};
    NatNegService service{clock};
    testing::AvailabilityService availability;
    UdpEndpoint game{"127.0.0.1", 0};
    // Set to false to imitate a host program that has stopped reading its socket.
    bool drainGame = true;
    std::vector<testing::Datagram> gameTraffic;
    std::vector<OnlineSocket> socketsToClose;
};

TEST_F(NatNegTest, PreinitNamesCookieSideAndClient) {
    Side client;
    ASSERT_EQ(beginClient(client), NNStarted);
    // Pumping without a call to NNUpdate shows that starting a negotiation already sends the first
    // PREINIT.
    service.pump();
    const auto& preinit = service.side(cookie, 0).preinitBytes;
    // Fourteen bytes are fixed and compared below; the other four are left out because the client
    // id differs from run to run.
    ASSERT_EQ(preinit.size(), 18u);
    // The type, 15, sits at offset 7, the cookie follows in network order, and offset 12 holds the
    // side, 0 for the client.
    const std::vector<uint8_t> fixed = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 0x04,
                                        0x0F, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(preinit.begin(), preinit.begin() + 14), fixed);
    const uint32_t id = service.side(cookie, 0).clientId;
    EXPECT_GE(id, 1u);
    EXPECT_LE(id, 0x7FFFFFFFu);

    // The id is drawn once per process.
    NNFreeNegotiateList();
    Side host;
    ASSERT_EQ(beginHost(host), NNStarted);
    service.pump();
    // Freeing the negotiators does not touch the id, so the second negotiation of this process
    // announces the same one.
    EXPECT_EQ(service.side(cookie, 1).clientId, id);
    EXPECT_EQ(service.side(cookie, 1).preinitBytes[12], 1);
}

TEST_F(NatNegTest, TwoSidesBehindTheServersConnect) {
    Side client, host;
    ASSERT_EQ(beginClient(client), NNStarted);
    runFor(3000);
    // Three seconds alone bring only the acknowledgement of the PREINIT; the client stays in that
    // state until a partner appears.
    ASSERT_EQ(client.progress, std::vector<int>{NNProgressPreinitAcknowledged});
    EXPECT_EQ(service.countOfType(typeInit), 0) << "no INIT while the partner is missing";

    // The host arrives 3 s later: the client hears of it and sends INIT at once.
    const uint32_t hostStart = clock.milliseconds();
    ASSERT_EQ(beginHost(host), NNStarted);
    ASSERT_TRUE(runUntil([&] { return client.completions && host.completions; }));

    const NatNegService::Side& c = service.side(cookie, 0);
    const NatNegService::Side& h = service.side(cookie, 1);
    ASSERT_TRUE(c.init[1].has_value());
    // Looks for the first INIT of side 0. An INIT carries its side at offset 13, one byte later
    // than a PREINIT does.
    const auto firstClientInit = std::find_if(service.received().begin(), service.received().end(), [](auto& r) {
        return r.datagram.bytes.size() > 7 && r.datagram.bytes[7] == typeInit && r.datagram.bytes[13] == 0;
    });
    ASSERT_NE(firstClientInit, service.received().end());
    // Two frames: one for the news of the partner to arrive and one for the INIT to go out.
    EXPECT_LE(firstClientInit->atMs - hostStart, 20u);

    for (const auto* s : {&client, &host}) {
        EXPECT_EQ(s->progress,
                  (std::vector<int>{NNProgressPreinitAcknowledged, NNProgressInitAcknowledged, NNProgressPinging}));
        EXPECT_EQ(s->result, NNResultSuccess);
        EXPECT_EQ(s->completions, 1);
    }
    // The host negotiated on its game socket; the client gets its own socket.
    EXPECT_EQ(host.socket, game.fd());
    ASSERT_NE(client.socket, InvalidOnlineSocket);
    // From the success on, the socket is the test's to close.
    socketsToClose.push_back(client.socket);
    // No address translation happens on loopback, so the address the servers saw for NN1 is the
    // very one the host must be given.
    EXPECT_EQ(host.partner, c.init[1]->from);
    EXPECT_EQ(client.partner, game.address());
    EXPECT_EQ(localAddressOf(client.socket).port, c.init[1]->from.port);

    // Four INIT copies on the host (GP through the game socket), three on the client.
    EXPECT_FALSE(c.init[0].has_value());
    ASSERT_TRUE(h.init[0].has_value());
    EXPECT_EQ(h.init[0]->from, game.address());
    EXPECT_TRUE(h.init[1]->usesGameSocket);
    EXPECT_FALSE(c.init[1]->usesGameSocket);
    // The GP and NN1 copies announce port 0; a real local port appears only from NN2 on.
    EXPECT_EQ(h.init[0]->localPort, 0);
    EXPECT_EQ(h.init[1]->localPort, 0);
    EXPECT_EQ(h.init[2]->localPort, game.address().port) << "NN2 and NN3 announce the game port";
    EXPECT_EQ(c.init[3]->localPort, c.init[1]->from.port) << "or the negotiate socket's port";
    EXPECT_EQ(h.init[2]->gameName, "mv2ktrow");
    EXPECT_EQ(c.connectAcks, 1);
    EXPECT_EQ(c.ertEchoes, 1);
    EXPECT_EQ(h.ertEchoes, 1);

    // Both report success to the service, as the unknown NAT type.
    ASSERT_TRUE(runUntil([&] { return !c.reports.empty() && !h.reports.empty(); }));
    EXPECT_TRUE(c.reports[0].success);
    EXPECT_EQ(c.reports[0].natType, 6u);
    EXPECT_EQ(c.reports[0].mappingScheme, 0u);
    EXPECT_EQ(h.reports[0].gameName, "mv2ktrow");

    // A repeated CONNECT is acknowledged and changes nothing more.
    service.sendConnect(cookie, 0, 0, h.init[0]->from);
    runFor(2000);
    // The count rises from 1 to 2 while progress and completions stay as they were: a lost
    // acknowledgement can be made good without telling the caller twice.
    EXPECT_EQ(service.side(cookie, 0).connectAcks, 2);
    EXPECT_EQ(client.progress.size(), 3u);
    EXPECT_EQ(client.completions, 1);
    EXPECT_EQ(service.malformed(), 0);

    // The negotiators are gone, and the sockets they handed over carry the game.
    NNCancel(cookie);  // nothing left to cancel
    // Built from the address the completion callback delivered, so the send below also proves that
    // this address is usable.
    const sockaddr_in toHost = [&] {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = client.partner.ip;
        a.sin_port = htons(client.partner.port);
        return a;
    }();
    // Four plain bytes do not pass for a negotiation packet, so drainGameSocket files them as game
    // traffic.
    ASSERT_EQ(sendto(client.socket, "race", 4, 0, reinterpret_cast<const sockaddr*>(&toHost), sizeof toHost), 4);
    drainGameSocket();
    ASSERT_EQ(gameTraffic.size(), 1u);
    // The datagram comes from exactly the address the host was told, so the socket handed to the
    // client is the one that was negotiated.
    EXPECT_EQ(gameTraffic[0].from, host.partner);
}

TEST_F(NatNegTest, ForgedServerPacketsAndPingsChangeNothing) {
    Side client, host;
    ASSERT_EQ(beginClient(client), NNStarted);
    runFor(100);
    ASSERT_EQ(client.progress.size(), 1u);
    // The forged packets go straight to the port the client really listens on, as the service saw
    // it.
    const UdpAddress clientSocket = service.side(cookie, 0).preinitFrom;

    // Another socket on this machine plays a negotiation server.
    UdpEndpoint forger("127.0.0.1", 0);
    ASSERT_TRUE(forger.ok());
    // Header and cookie are right, so the sender's address is the only thing that can give these
    // packets away.
    auto forged = [&](uint8_t type, std::vector<uint8_t> body) {
        std::vector<uint8_t> packet = NatNegService::header(type, cookie);
        packet.insert(packet.end(), body.begin(), body.end());
        forger.sendTo(clientSocket, packet);
    };
    const UdpAddress forgerAddress = forger.address();
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&forgerAddress.ip);
    // The port is written high byte first by hand: 0x1234 would become 0x12, 0x34. The IP is
    // already in network order in memory.
    const uint8_t port[2] = {uint8_t(forgerAddress.port >> 8), uint8_t(forgerAddress.port)};
    forged(5, {ip[0], ip[1], ip[2], ip[3], port[0], port[1], 0, 0, 0});  // CONNECT: "go, the partner is me"
    forged(5, {0, 0, 0, 0, 0, 0, 0, 1, 0});                              // CONNECT: "the partner never came"
    forged(2, std::vector<uint8_t>(9, 0));                               // ERT
    forged(16, {0, 2, 0, 0, 0, 0});                                      // PREINIT ack: "both present"
    // Fifty frames give the client ample time to act on the packets if it were going to.
    runFor(500);
    EXPECT_FALSE(forger.receive().has_value()) << "no acknowledgement or echo goes to a forger";
    EXPECT_EQ(client.progress.size(), 1u);
    EXPECT_EQ(client.completions, 0);
    EXPECT_EQ(service.countOfType(typeInit), 0);

    // Pair them, but let the host's program stall so that the client keeps pinging.
    drainGame = false;
    ASSERT_EQ(beginHost(host), NNStarted);
    // The third progress entry is the pinging state; with the game socket unread, the host cannot
    // answer and the client stays there.
    ASSERT_TRUE(runUntil([&] { return client.progress.size() == 3; }));
    UdpEndpoint pinger("127.0.0.5", 0);
    ASSERT_TRUE(pinger.ok());
    std::vector<uint8_t> ping = NatNegService::header(typeConnectPing, cookie);
    // Padded to the full length of a ping, so that it is not dropped merely for its size.
    ping.resize(20, 0);
    ping[18] = 1;  // "got your data"
    pinger.sendTo(clientSocket, ping);
    runFor(300);
    EXPECT_EQ(client.completions, 0) << "a ping from another address is not the partner's";

    drainGame = true;
    // Once the host reads its socket again, the same negotiation completes, so the stray ping did
    // no lasting damage.
    ASSERT_TRUE(runUntil([&] { return client.completions && host.completions; }));
    EXPECT_EQ(client.result, NNResultSuccess);
    EXPECT_EQ(client.partner, game.address());
    EXPECT_EQ(host.result, NNResultSuccess);
    socketsToClose.push_back(client.socket);
}

TEST_F(NatNegTest, UnansweredPreinitEndsWithInitTimeout) {
    // The silent service still records what it receives, which is what lets the PREINITs be
    // counted below.
    service.setSilent(true);
    Side client;
    const uint32_t start = clock.milliseconds();
    ASSERT_EQ(beginClient(client), NNStarted);
    ASSERT_TRUE(runUntil([&] { return client.completions > 0; }));
    EXPECT_EQ(client.result, NNResultInitTimeout);
    EXPECT_EQ(client.socket, InvalidOnlineSocket);
    // The last PREINIT also gets its full 500 ms, hence 12 * 500 = 6000 ms as the lower limit.
    EXPECT_EQ(service.countOfType(typePreinit), 12) << "twelve PREINITs 500 ms apart";
    // Each resend waits for the first frame after its deadline (frames are 10 ms here).
    EXPECT_GE(clock.milliseconds() - start, 6000u);
    // Each of the twelve waits may overrun by up to one frame, about 120 ms together, which stays
    // inside the 200 ms allowed.
    EXPECT_LE(clock.milliseconds() - start, 6200u);
    runFor(2000);
    EXPECT_EQ(client.completions, 1);
    EXPECT_EQ(service.countOfType(typeReport), 0) << "an INIT time-out is not reported";
}

TEST_F(NatNegTest, VerdictsOfTheServersEndTheNegotiation) {
    // Each row pairs the finish code in a CONNECT with the result the caller must get and whether
    // a report follows it.
    const struct {
        const char* name;
        uint8_t finishCode;
        int result;
        bool reported;
    } cases[] = {
        {"partner never came", 1, NNResultDeadbeatPartner, false},
        {"INIT timed out", 2, NNResultInitTimeout, false},
        {"unknown verdict", 9, NNResultUnknownError, true},
    };
    // The cases share one fixture and one cookie, so each frees its negotiator at the end and
    // reports are judged by the increase in their count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Side client;
        ASSERT_EQ(beginClient(client), NNStarted);
        runFor(100);
        const UdpAddress to = service.side(cookie, 0).preinitFrom;
        std::vector<uint8_t> connect = NatNegService::header(5, cookie);
        connect.resize(19, 0);
        // Sent from a real server's address, so that only the missing byte can be the reason for
        // dropping it.
        service.sendRaw(1, to, connect);
        runFor(100);
        EXPECT_EQ(client.completions, 0) << "a 19-byte CONNECT is dropped";
        connect.resize(20, 0);
        // Offset 19 is the last byte of the 20 and holds the finish code; a 19-byte packet would
        // end just before it.
        connect[19] = c.finishCode;
        const int reportsBefore = service.countOfType(typeReport);
        service.sendRaw(1, to, connect);
        runFor(3000);
        EXPECT_EQ(client.completions, 1);
        EXPECT_EQ(client.result, c.result);
        EXPECT_EQ(client.socket, InvalidOnlineSocket);
        EXPECT_EQ(service.countOfType(typeReport) > reportsBefore, c.reported);
        EXPECT_EQ(service.countOfType(typeConnectAck), 0) << "only a go is acknowledged";
        if (c.reported) {
            EXPECT_FALSE(service.side(cookie, 0).reports.back().success);
        }
        NNFreeNegotiateList();
    }
}

TEST_F(NatNegTest, PartnerThatNeverSendsInitEndsAsDeadbeat) {
    Side client;
    ASSERT_EQ(beginClient(client), NNStarted);
    // A partner that says hello and then goes quiet.
    UdpEndpoint partner("127.0.0.1", 0);
    std::vector<uint8_t> preinit = NatNegService::header(typePreinit, cookie);
    // Side 1 with an id of its own, enough for the service to count the partner as present.
    preinit.insert(preinit.end(), {1, 0, 7, 0, 0, 0});
    partner.sendTo(service.serverAddress(1), preinit);
    ASSERT_TRUE(runUntil([&] { return client.completions > 0; }));
    // The client got as far as having its INITs acknowledged, but no pinging state follows without
    // a partner's INIT.
    EXPECT_EQ(client.progress, (std::vector<int>{NNProgressPreinitAcknowledged, NNProgressInitAcknowledged}));
    EXPECT_EQ(client.result, NNResultDeadbeatPartner);
    EXPECT_GE(clock.milliseconds() - service.side(cookie, 0).initsCompleteAtMs, NatNegService::partnerWaitMs);
}

TEST_F(NatNegTest, NoConnectWithinAMinuteEndsAsDeadbeat) {
    // INITs are still acknowledged, but the CONNECT that should follow is held back, so both sides
    // depend on their own time-out.
    service.setHoldConnect(true);
    Side client, host;
    ASSERT_EQ(beginClient(client), NNStarted);
    ASSERT_EQ(beginHost(host), NNStarted);
    // Two progress entries on each side mean that both now wait for the CONNECT.
    ASSERT_TRUE(runUntil([&] { return client.progress.size() == 2 && host.progress.size() == 2; }));
    const uint32_t waiting = clock.milliseconds();
    ASSERT_TRUE(runUntil([&] { return client.completions && host.completions; }));
    EXPECT_EQ(client.result, NNResultDeadbeatPartner);
    EXPECT_EQ(host.result, NNResultDeadbeatPartner);
    EXPECT_GE(clock.milliseconds() - waiting, 60000u);
    // The 100 ms above the minute cover ten frames of delay between the two sides and the clock
    // step.
    EXPECT_LE(clock.milliseconds() - waiting, 60100u);
}

TEST_F(NatNegTest, SilentPartnerEndsWithPingTimeoutAfterNinePings) {
    Side client;
    client.freeListOnCompletion = true;  // a caller that ends its session from the callback
    ASSERT_EQ(beginClient(client), NNStarted);
    runFor(100);
    UdpEndpoint silentPartner("127.0.0.1", 0);
    // The CONNECT arrives while the client has only its PREINIT acknowledged, so it is accepted
    // without an INIT exchange before it.
    service.sendConnect(cookie, 0, 0, silentPartner.address());
    ASSERT_TRUE(runUntil([&] { return client.completions > 0; }));
    EXPECT_EQ(client.result, NNResultPingTimeout);
    EXPECT_EQ(client.socket, InvalidOnlineSocket);
    // Counts only datagrams of exactly 20 bytes with the ping type at offset 7.
    int pings = 0;
    while (auto d = silentPartner.receive()) pings += d->bytes.size() == 20 && d->bytes[7] == typeConnectPing;
    EXPECT_EQ(pings, 9) << "the first ping and eight resends";
    runFor(5000);
    EXPECT_EQ(client.completions, 1);
    // One report had already gone out when the callback freed the list; five more seconds must add
    // neither a resend nor a second completion.
    EXPECT_EQ(service.side(cookie, 0).reports.size(), 1u) << "the freed list sends no more reports";
}

TEST_F(NatNegTest, StartNeedsTheBackendAndTheServersNames) {
    Side side;
    OnlineEndpoints e = OnlineCurrentEndpoints();
    e.natNegHost = "natneg{n}.elsewhere";
    OnlineSetEndpoints(e);
    // The backend is available at this point, so the names are the only obstacle.
    EXPECT_EQ(beginClient(side), NNStartDnsFailed);

    availability.setStatus("mv2ktrow", 0x01);
    AvailabilityCheckStart("mv2ktrow");
    while (AvailabilityCheckPoll() == AvailabilityWaiting) availability.pump();
    // The names still do not resolve, yet the answer is now a different one: availability is
    // examined before the servers are looked up.
    EXPECT_EQ(beginClient(side), NNStartNotAvailable);
    service.pump();
    // Neither refused start sent a single packet.
    EXPECT_TRUE(service.received().empty());
}

}  // namespace
}  // namespace mv2::online
