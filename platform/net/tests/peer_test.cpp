#include "platform/net/peer.h"
#include "platform/net/byte_order.h"
#include "platform/net/tests/lagging_relay.h"
#include "platform/net/tests/reorder_relay.h"
#include "platform/net/tests/replay_relay.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace mv2::net {
namespace {

using namespace std::chrono_literals;
constexpr const char* kLoopback = "127.0.0.1";

// Waits (bounded) for the first packet that satisfies the test; others are dropped.
PacketPtr WaitFor(Peer& peer, const std::function<bool(const Packet&)>& wanted, int timeoutMs = 4000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        while (PacketPtr p = peer.Receive())
            if (wanted(*p)) return p;
        std::this_thread::sleep_for(2ms);
    }
    return nullptr;
}
PacketPtr WaitForId(Peer& peer, uint8_t id, int timeoutMs = 4000) {
    return WaitFor(
        peer, [id](const Packet& p) { return p.data[0] == id; }, timeoutMs);
}

// A host on 127.0.0.1 at a free port.
struct Host {
    explicit Host(unsigned short maxConnections = 4, const char* password = nullptr,
                  Clock& clock = SystemClock::Instance())
        : peer(clock) {
        EXPECT_TRUE(peer.Startup(maxConnections, 5, 0, kLoopback));
        peer.SetMaximumIncomingConnections(maxConnections);
        if (password) peer.SetIncomingPassword(password, static_cast<int>(strlen(password) + 1));
    }
    uint16_t port() const { return peer.GetBoundPort(); }
    Peer peer;
};

struct Client {
    explicit Client(Clock& clock = SystemClock::Instance()) : peer(clock) {
        EXPECT_TRUE(peer.Startup(1, 5, 0, kLoopback));
    }
    // Connects and returns the first answer of the transport.
    uint8_t connect(uint16_t port, const char* password = nullptr, unsigned attempts = 7, unsigned interval = 500) {
        int len = password ? static_cast<int>(strlen(password) + 1) : 0;
        EXPECT_TRUE(peer.Connect(kLoopback, port, password, len, attempts, interval));
        PacketPtr p = WaitFor(
            peer, [](const Packet& answer) { return answer.data[0] < ID_TIMESTAMP; }, 6000);
        return p ? p->data[0] : 0;
    }
    Peer peer;
};

TEST(PeerTest, PasswordDecidesTheConnection) {
    struct Case {
        const char* hostPassword;
        const char* clientPassword;
        uint8_t answer;
    } cases[] = {
        {"secret", "secret", ID_CONNECTION_REQUEST_ACCEPTED},
        {nullptr, nullptr, ID_CONNECTION_REQUEST_ACCEPTED},
        {"secret", "Secret", ID_INVALID_PASSWORD},
        {"secret", nullptr, ID_INVALID_PASSWORD},
        {nullptr, "secret", ID_INVALID_PASSWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hostPassword ? c.hostPassword : "-") + "/" +
                     (c.clientPassword ? c.clientPassword : "-"));
        Host host(4, c.hostPassword);
        Client client;
        EXPECT_EQ(client.connect(host.port(), c.clientPassword), c.answer);
        if (c.answer == ID_CONNECTION_REQUEST_ACCEPTED) {
            EXPECT_TRUE(WaitForId(host.peer, ID_NEW_INCOMING_CONNECTION));
            EXPECT_EQ(host.peer.NumberOfConnections(), 1);
            EXPECT_EQ(client.peer.NumberOfConnections(), 1);
            // Each side knows where the other stands and how it is seen.
            SystemAddress clientAddr = host.peer.GetSystemAddressFromIndex(0);
            EXPECT_EQ(clientAddr.port, client.peer.GetBoundPort());
            EXPECT_EQ(host.peer.GetIndexFromSystemAddress(clientAddr), 0);
            EXPECT_EQ(client.peer.GetExternalID(UNASSIGNED_SYSTEM_ADDRESS), clientAddr);
            EXPECT_EQ(client.peer.GetSystemAddressFromIndex(0).port, host.port());
            EXPECT_GE(client.peer.GetAveragePing(client.peer.GetSystemAddressFromIndex(0)), 0);
        } else {
            EXPECT_EQ(host.peer.NumberOfConnections(), 0);
            EXPECT_EQ(client.peer.NumberOfConnections(), 0);
        }
    }
}

TEST(PeerTest, FullHostAndSilentPortAreRefused) {
    Host host(1);
    Client first, second;
    EXPECT_EQ(first.connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    EXPECT_EQ(second.connect(host.port()), ID_NO_FREE_INCOMING_CONNECTIONS);
    EXPECT_EQ(host.peer.NumberOfConnections(), 1);

    // Nobody listens on a port we just closed: the attempts run out.
    uint16_t deadPort;
    {
        Peer gone;
        ASSERT_TRUE(gone.Startup(1, 5, 0, kLoopback));
        deadPort = gone.GetBoundPort();
    }
    Client lonely;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lonely.connect(deadPort, nullptr, 3, 100), ID_CONNECTION_ATTEMPT_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(lonely.peer.Connect("no.such.host.invalid", 1, nullptr, 0));
    Peer inactive;
    EXPECT_FALSE(inactive.Connect(kLoopback, host.port(), nullptr, 0));
    const uint8_t byte = 1;
    EXPECT_FALSE(inactive.Send(&byte, 1, HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
}

TEST(PeerTest, BroadcastLeavesOutTheExceptedConnection) {
    Host host;
    Client a, b;
    ASSERT_EQ(a.connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_EQ(b.connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_TRUE(WaitForId(host.peer, ID_NEW_INCOMING_CONNECTION));
    ASSERT_TRUE(WaitForId(host.peer, ID_NEW_INCOMING_CONNECTION));
    SystemAddress aAddr = a.peer.GetExternalID(UNASSIGNED_SYSTEM_ADDRESS);
    const uint8_t toAll[] = {200, 1};
    const uint8_t allButA[] = {200, 2};
    const uint8_t onlyA[] = {200, 3};
    Peer::Traffic hostBefore = host.peer.GetTraffic();
    ASSERT_TRUE(host.peer.Send(toAll, 2, HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
    ASSERT_TRUE(host.peer.Send(allButA, 2, HIGH_PRIORITY, RELIABLE, 0, aAddr, true));
    ASSERT_TRUE(host.peer.Send(onlyA, 2, HIGH_PRIORITY, RELIABLE, 0, aAddr, false));
    auto collect = [](Peer& p) {
        std::vector<uint8_t> seen;
        WaitFor(
            p,
            [&](const Packet& pk) {
                if (pk.data[0] == 200) seen.push_back(pk.data[1]);
                return seen.size() == 2;
            },
            1000);
        return seen;
    };
    EXPECT_EQ(collect(a.peer), (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(collect(b.peer), (std::vector<uint8_t>{1, 2}));
    // Four datagrams at least left the host, each with its headers around 2 bytes.
    Peer::Traffic hostAfter = host.peer.GetTraffic();
    EXPECT_GE(hostAfter.datagramsSent - hostBefore.datagramsSent, 4u);
    EXPECT_GT(hostAfter.bytesSent - hostBefore.bytesSent, 4 * 2u);
    EXPECT_GT(a.peer.GetTraffic().bytesReceived, 0u);
    EXPECT_FALSE(host.peer.Send(toAll, 2, HIGH_PRIORITY, RELIABLE, 33, UNASSIGNED_SYSTEM_ADDRESS, true));
}

TEST(PeerTest, CloseShutdownAndSilenceAreReported) {
    Host host;
    Client leaver, dropped, silent;
    ASSERT_EQ(leaver.connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_EQ(dropped.connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_EQ(silent.connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitForId(host.peer, ID_NEW_INCOMING_CONNECTION));

    // The host closes one with notification: that client hears it, the count drops at once.
    host.peer.CloseConnection(dropped.peer.GetExternalID(UNASSIGNED_SYSTEM_ADDRESS), true);
    EXPECT_EQ(host.peer.NumberOfConnections(), 2);
    EXPECT_TRUE(WaitForId(dropped.peer, ID_DISCONNECTION_NOTIFICATION));

    // A client that shuts down tells the host.
    SystemAddress leaverAddr = leaver.peer.GetExternalID(UNASSIGNED_SYSTEM_ADDRESS);
    leaver.peer.Shutdown(500);
    auto notice = WaitForId(host.peer, ID_DISCONNECTION_NOTIFICATION);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->systemAddress, leaverAddr);

    // A client that vanishes without a word is lost after the time-out.
    host.peer.SetTimeoutTime(400, UNASSIGNED_SYSTEM_ADDRESS);
    silent.peer.CloseConnection(silent.peer.GetSystemAddressFromIndex(0), false);
    EXPECT_TRUE(WaitForId(host.peer, ID_CONNECTION_LOST, 5000));
    EXPECT_EQ(host.peer.NumberOfConnections(), 0);
}

TEST(PeerTest, AClientThatRestartsIsTakenAtOnceAndNeverGetsItsOldConnectionsData) {
    // Clocks that stand still: nothing of the transport's own times out while the
    // test runs, whatever the load of the machine.
    mv2::testing::FakeClock hostClock(50'000), clientClock(7'000);
    // With visitors before it, the restarted client's new connection takes the
    // host's connection place that they used, whose session count has come round to
    // the one of the old connection.
    for (int visitors : {0, 4}) {
        SCOPED_TRACE(std::to_string(visitors) + " visitors before");
        Host host(4, nullptr, hostClock);
        // The host sees every client at the relay's one address, as it sees a client
        // that restarts at its fixed port.
        testing::ReplayRelay relay(host.port());
        auto visitor = std::make_unique<Client>(clientClock);
        if (visitors > 0) {
            ASSERT_EQ(visitor->connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
        }
        Client first(clientClock);
        ASSERT_EQ(first.connect(relay.port()), ID_CONNECTION_REQUEST_ACCEPTED);
        for (int v = 0; v < visitors; ++v) {
            if (v > 0) {
                visitor = std::make_unique<Client>(clientClock);
                ASSERT_EQ(visitor->connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
            }
            visitor->peer.Shutdown(500);
            ASSERT_TRUE(WaitForId(host.peer, ID_DISCONNECTION_NOTIFICATION));
        }
        SystemAddress relayAddress = first.peer.GetExternalID(UNASSIGNED_SYSTEM_ADDRESS);
        // It dies without a word: its end of the connection is gone, the host's is not.
        first.peer.CloseConnection(first.peer.GetSystemAddressFromIndex(0), false);
        while (host.peer.Receive()) {}

        // The host still holds reliable data for it, which nobody acknowledges.
        std::vector<uint8_t> old(48, 'o');
        old[0] = 200;
        relay.keepFromHost(old.size());
        ASSERT_TRUE(host.peer.Send(old.data(), old.size(), HIGH_PRIORITY, RELIABLE, 0, relayAddress, false));
        auto end = std::chrono::steady_clock::now() + 2s;
        while (relay.kept() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        ASSERT_GT(relay.kept(), 0u);

        Client again(clientClock);
        ASSERT_EQ(again.connect(relay.port()), ID_CONNECTION_REQUEST_ACCEPTED) << "the first attempt is taken";
        std::vector<uint8_t> events;
        WaitFor(host.peer, [&](const Packet& p) {
            events.push_back(p.data[0]);
            return p.data[0] == ID_NEW_INCOMING_CONNECTION;
        });
        EXPECT_EQ(events, (std::vector<uint8_t>{ID_CONNECTION_LOST, ID_NEW_INCOMING_CONNECTION}));
        EXPECT_EQ(host.peer.NumberOfConnections(), 1);

        // The old connection's data arrives late, then the host speaks to the new one.
        relay.replayToClient();
        std::vector<uint8_t> fresh(48, 'n');
        fresh[0] = 201;
        ASSERT_TRUE(host.peer.Send(fresh.data(), fresh.size(), HIGH_PRIORITY, RELIABLE, 0, relayAddress, false));
        PacketPtr heard = WaitFor(again.peer, [](const Packet& p) { return p.data[0] >= 200; });
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->data[0], 201) << "the new connection got what was meant for the old one";
        EXPECT_FALSE(WaitForId(again.peer, 200, 100));
    }
}

TEST(PeerTest, TimeStampsArriveInTheReceiversClock) {
    // Clocks that stand still: every exchange of clock readings is exact whatever the
    // load of the machine, so a stamp must arrive as exactly the receiver's time.
    mv2::testing::FakeClock hostClock(1'000'005'000);  // the host's clock is eleven days ahead
    mv2::testing::FakeClock clientClock(5'000);
    Host host(2, nullptr, hostClock);
    Client client(clientClock);
    ASSERT_EQ(client.connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_TRUE(WaitForId(host.peer, ID_NEW_INCOMING_CONNECTION));

    auto stamped = [](uint64_t time) {
        std::vector<uint8_t> m(10);
        m[0] = ID_TIMESTAMP;
        PutU64(m.data() + 1, time);
        m[9] = 107;
        return m;
    };
    auto up = stamped(client.peer.GetTime());
    ASSERT_TRUE(client.peer.Send(up.data(), up.size(), HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
    auto atHost = WaitForId(host.peer, ID_TIMESTAMP);
    ASSERT_TRUE(atHost);
    EXPECT_EQ(GetU64(atHost->bytes() + 1), host.peer.GetTime());
    EXPECT_EQ(atHost->data[9], 107);

    auto down = stamped(host.peer.GetTime() - 250);  // sent a quarter second ago
    ASSERT_TRUE(host.peer.Send(down.data(), down.size(), HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
    auto atClient = WaitForId(client.peer, ID_TIMESTAMP);
    ASSERT_TRUE(atClient);
    EXPECT_EQ(GetU64(atClient->bytes() + 1), client.peer.GetTime() - 250);
}

TEST(PeerTest, SequencedStatesNeverGoBackwards) {
    Host host;
    testing::ReorderRelay relay(host.port());
    Client client;
    ASSERT_EQ(client.connect(relay.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_TRUE(WaitForId(host.peer, ID_NEW_INCOMING_CONNECTION));

    constexpr uint32_t kStates = 60;
    std::vector<uint8_t> state(88, 0);
    state[0] = 200;
    for (uint32_t i = 1; i <= kStates; ++i) {
        PutU32(state.data() + 1, i);
        ASSERT_TRUE(client.peer.Send(state.data(), state.size(), HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 1,
                                     UNASSIGNED_SYSTEM_ADDRESS, true));
        std::this_thread::sleep_for(3ms);
    }
    std::vector<uint32_t> got;
    WaitFor(
        host.peer,
        [&](const Packet& p) {
            if (p.data[0] == 200) got.push_back(GetU32(p.bytes() + 1));
            return !got.empty() && got.back() == kStates;
        },
        2000);
    ASSERT_FALSE(got.empty());
    EXPECT_GT(relay.swapped(), 0);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1], got[i]) << "at " << i;
    EXPECT_LT(got.size(), kStates);  // the overtaken ones were dropped

    // Reliable messages on the same path all arrive, in order.
    std::vector<uint32_t> reliable;
    for (uint32_t i = 1; i <= 20; ++i) {
        PutU32(state.data() + 1, i);
        state[0] = 201;
        client.peer.Send(state.data(), state.size(), HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true);
    }
    WaitFor(
        host.peer,
        [&](const Packet& p) {
            if (p.data[0] == 201) reliable.push_back(GetU32(p.bytes() + 1));
            return reliable.size() == 20;
        },
        4000);
    ASSERT_EQ(reliable.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(reliable[i], i + 1);
}

// A round trip that grows is no reason to drop unreliable messages before they
// leave: the program paces its own, and only the wire may lose them.
TEST(PeerTest, UnreliableMessagesAllLeaveWhileTheRoundTripGrows) {
    Host host;
    testing::LaggingRelay relay(host.port(), 20ms);
    Client client;
    ASSERT_EQ(client.connect(relay.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_TRUE(WaitForId(host.peer, ID_NEW_INCOMING_CONNECTION));

    // Reliable messages whose acknowledgements take 200 ms instead of 20; the host's
    // answer comes back behind them.
    relay.setLag(200ms);
    std::vector<uint8_t> m(40, 0);
    m[0] = 201;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(client.peer.Send(m.data(), m.size(), HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
        std::this_thread::sleep_for(5ms);
    }
    int reliable = 0;
    WaitFor(host.peer, [&](const Packet& p) { return p.data[0] == 201 && ++reliable == 10; });
    ASSERT_EQ(reliable, 10);
    const uint8_t answer[] = {202};
    ASSERT_TRUE(host.peer.Send(answer, 1, HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
    ASSERT_TRUE(WaitForId(client.peer, 202));

    constexpr uint32_t kStates = 32;
    m[0] = 200;
    for (uint32_t i = 1; i <= kStates; ++i) {
        PutU32(m.data() + 1, i);
        ASSERT_TRUE(client.peer.Send(m.data(), m.size(), HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 1,
                                     UNASSIGNED_SYSTEM_ADDRESS, true));
        std::this_thread::sleep_for(3ms);
    }
    std::vector<uint32_t> got;
    WaitFor(host.peer, [&](const Packet& p) {
        if (p.data[0] == 200) got.push_back(GetU32(p.bytes() + 1));
        return got.size() == kStates;
    });
    EXPECT_EQ(got.size(), kStates);
}

TEST(PeerTest, UnconnectedPingGetsTheResponseBlock) {
    Host host(1);
    std::vector<uint8_t> block(103);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    host.peer.SetOfflinePingResponse(block.data(), block.size());
    EXPECT_EQ(host.peer.GetOfflinePingResponse(), block);

    // The pinger's clock stands still, so the time in its ping is known exactly.
    const uint64_t sentAt = (1ull << 32) + 7;
    mv2::testing::FakeClock pingerClock(sentAt);
    Peer pinger(pingerClock);
    ASSERT_TRUE(pinger.Startup(1, 0, 0, kLoopback));
    ASSERT_TRUE(pinger.Ping(kLoopback, host.port(), true));
    auto pong = WaitForId(pinger, ID_PONG);
    ASSERT_TRUE(pong);
    ASSERT_EQ(pong->length(), 1u + 8 + 103);
    EXPECT_EQ(GetU64(pong->bytes() + 1), sentAt);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), pong->bytes() + 9));
    EXPECT_EQ(pong->systemAddress.port, host.port());

    // A full host does not answer pings that ask only for open hosts.
    Client filler;
    ASSERT_EQ(filler.connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_TRUE(pinger.Ping(kLoopback, host.port(), true));
    EXPECT_FALSE(WaitForId(pinger, ID_PONG, 300));
    ASSERT_TRUE(pinger.Ping(kLoopback, host.port(), false));
    EXPECT_TRUE(WaitForId(pinger, ID_PONG));
}

// Collects the datagrams of another protocol that reach a peer's socket.
struct QueryCatcher {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> taken;
    uint16_t fromPort = 0;
    static bool Hook(uint32_t, uint16_t port, const uint8_t* data, size_t length, void* user) {
        auto* self = static_cast<QueryCatcher*>(user);
        if (length < 2 || data[0] != 0xFE || data[1] != 0xFD) return false;
        std::lock_guard g(self->mutex);
        self->taken.emplace_back(data, data + length);
        self->fromPort = port;
        return true;
    }
    size_t count() {
        std::lock_guard g(mutex);
        return taken.size();
    }
};

TEST(PeerTest, RawHookTakesForeignDatagramsOnBothKindsOfPeer) {
    Host host;
    Client client;
    ASSERT_EQ(client.connect(host.port()), ID_CONNECTION_REQUEST_ACCEPTED);
    QueryCatcher hostCatcher, clientCatcher;
    host.peer.SetRawDatagramHook(&QueryCatcher::Hook, &hostCatcher);
    client.peer.SetRawDatagramHook(&QueryCatcher::Hook, &clientCatcher);

    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&me), sizeof me), 0);
    socklen_t ml = sizeof me;
    getsockname(s, reinterpret_cast<sockaddr*>(&me), &ml);
    auto sendTo = [&](uint16_t port, std::vector<uint8_t> d) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    };
    sendTo(host.port(), {0xFE, 0xFD, 0x00, 'q'});
    sendTo(host.port(), {0xFE});           // one byte: not a query, goes on to the transport
    sendTo(host.port(), {0x12, 0x34, 5});  // garbage: the transport ignores it
    sendTo(client.peer.GetBoundPort(), {0xFE, 0xFD, 0x09});
    auto end = std::chrono::steady_clock::now() + 2s;
    while ((hostCatcher.count() < 1 || clientCatcher.count() < 1) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(hostCatcher.count(), 1u);
    ASSERT_EQ(clientCatcher.count(), 1u);
    EXPECT_EQ(hostCatcher.taken[0], (std::vector<uint8_t>{0xFE, 0xFD, 0x00, 'q'}));
    EXPECT_EQ(hostCatcher.fromPort, ntohs(me.sin_port));

    // The answer leaves from the game socket.
    const uint8_t reply[] = {'o', 'k'};
    ASSERT_TRUE(host.peer.SendRawDatagram(SystemAddress{htonl(INADDR_LOOPBACK), ntohs(me.sin_port)}, reply, 2));
    pollfd pfd{s, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 2000), 1);
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    uint8_t buf[8];
    EXPECT_EQ(recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl), 2);
    EXPECT_EQ(ntohs(from.sin_port), host.port());
    close(s);

    // The connection survived the foreign traffic.
    const uint8_t msg[] = {202};
    ASSERT_TRUE(client.peer.Send(msg, 1, HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
    EXPECT_TRUE(WaitForId(host.peer, 202));
    EXPECT_GE(host.peer.GetSocket(), 0);
}

TEST(PeerTest, InternalAddressAndStartupRules) {
    Peer p;
    EXPECT_TRUE(p.GetInternalID().IsUnassigned());
    EXPECT_FALSE(p.Startup(0, 5, 0, kLoopback));
    EXPECT_FALSE(p.Startup(1, 5, 0, "not-an-address"));
    ASSERT_TRUE(p.Startup(2, 5, 0, kLoopback));
    EXPECT_EQ(p.GetLocalIP(0), kLoopback);
    EXPECT_EQ(p.GetLocalIP(1), "");
    EXPECT_EQ(p.GetInternalID().ToString(), std::string(kLoopback) + ":" + std::to_string(p.GetBoundPort()));
    // A taken port cannot be opened twice.
    Peer q;
    EXPECT_FALSE(q.Startup(2, 5, p.GetBoundPort(), kLoopback));
    p.Shutdown(0);
    EXPECT_FALSE(p.IsActive());
    EXPECT_EQ(p.GetSocket(), -1);
}

}  // namespace
}  // namespace mv2::net
