/*
 * Runs MV2ServerPeer and MV2ClientPeer against each other over real loopback sockets, checking
 * passwords, addresses, LAN pings and port conflicts. A test starts a server, mostly through
 * Hosted, which binds port 0 and then reads back the port it got, so tests don't collide on a
 * fixed number. The client is pointed at that port and its queue is polled with NextTransportEvent
 * until the transport's answer arrives. Time here is real time, so waits are bounded by a deadline
 * or a number of turns.
 */
#include "engine/mp/client_peer.h"
#include "engine/mp/records.h"
#include "engine/mp/server_peer.h"
#include "platform/net/byte_order.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace mv2::mp {
namespace {

using namespace std::chrono_literals;
constexpr const char* kLoopback = "127.0.0.1";

// The first packet whose first byte is one of the transport's own identifiers
// below the time stamp, waited for within a bound.
net::PacketPtr NextTransportEvent(net::Peer& peer, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // Empties the queue before sleeping. Packets that don't match are dropped for good, so a
        // test that also wants the client's game messages can't fetch them after this.
        while (auto p = peer.Receive())
            if (p->data[0] < net::ID_TIMESTAMP || p->data[0] == net::ID_PONG) return p;
        std::this_thread::sleep_for(2ms);
    }
    // On a timeout the result is null, so callers assert on the pointer before they read its first
    // byte.
    return nullptr;
}

struct Hosted {
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and can't be
    // used in a constructor. The password is set after the start and still applies to later
    // connections.
    explicit Hosted(const char* password) : server(SystemClock::Instance(), kLoopback) {
        EXPECT_TRUE(server.Start(8, 5, 0));
        server.SetPassword(password);
    }
    int port() const { return server.GetBoundPort(); }
    MV2ServerPeer server;
};

// A null host password and an empty one both mean that no password is needed. "rid" against "ride"
// shows that a matching beginning is not enough.
TEST(PeersTest, PasswordsOnBothSidesUseTheSameBytes) {
    struct Case {
        const char* host;
        const char* client;
        uint8_t answer;
    } cases[] = {
        {"ride", "ride", net::ID_CONNECTION_REQUEST_ACCEPTED},
        {"", "", net::ID_CONNECTION_REQUEST_ACCEPTED},
        {nullptr, "", net::ID_CONNECTION_REQUEST_ACCEPTED},
        {"ride", "rid", net::ID_INVALID_PASSWORD},
        {"ride", "", net::ID_INVALID_PASSWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host ? c.host : "null") + "/" + c.client);
        // A new server and client per case, so no password or open connection carries over to the
        // next.
        Hosted h(c.host);
        MV2ClientPeer client(SystemClock::Instance(), kLoopback);
        client.SetPassword(c.client);
        ASSERT_TRUE(client.Connect(kLoopback, h.port(), 0, 10));
        auto answer = NextTransportEvent(client);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->data[0], c.answer);
        EXPECT_EQ(client.IsConnected(), c.answer == net::ID_CONNECTION_REQUEST_ACCEPTED);
    }
}

TEST(PeersTest, ClientKnowsTheHostAndHowTheHostSeesIt) {
    Hosted h("pw");
    MV2ClientPeer client(SystemClock::Instance(), kLoopback);
    EXPECT_EQ(client.GetLastPingToHost(), -1);
    EXPECT_TRUE(client.GetHostAddress().IsUnassigned());
    // No host: the peer is only started.
    ASSERT_TRUE(client.Connect(nullptr, h.port(), 0, 10));
    EXPECT_TRUE(client.IsActive());
    EXPECT_EQ(client.NumberOfConnections(), 0);
    // Without a connection no host has told the client how it is seen, so its own address falls
    // back to the internal one.
    EXPECT_EQ(client.GetMyAddress(), client.GetInternalID());
    client.SetPassword("pw");
    client.SetTimeoutTime(30000);
    // A host name is looked up first.
    ASSERT_TRUE(client.Connect("localhost", h.port(), 0, 10));
    auto accepted = NextTransportEvent(client);
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->data[0], net::ID_CONNECTION_REQUEST_ACCEPTED);
    EXPECT_EQ(client.GetHostAddress().port, h.port());
    // This client is the server's sole connection, so index 0 is the address under which the host
    // sees it.
    EXPECT_EQ(client.GetMyAddress(), h.server.GetSystemAddressFromIndex(0));
    EXPECT_EQ(h.server.GetOwnAddress().ToString(), std::string(kLoopback) + ":" + std::to_string(h.port()));
    EXPECT_GE(client.GetLastPingToHost(), 0);

    // Messages reach the host with the client's address.
    const uint8_t hello[] = {200, 1};
    ASSERT_TRUE(client.Send(hello, 2, net::HIGH_PRIORITY, net::RELIABLE, 0));
    net::PacketPtr got;
    // At most 1000 turns of 2 ms, about two seconds. Packets queued ahead of the message, which
    // starts with 200, are read and passed over.
    for (int i = 0; i < 1000 && !(got && got->data[0] == 200); ++i) {
        got = h.server.Receive();
        if (!got) std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->systemAddress, client.GetMyAddress());

    // Connecting again first leaves the old connection.
    ASSERT_TRUE(client.Connect(kLoopback, h.port(), 0, 10));
    auto again = NextTransportEvent(client);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data[0], net::ID_CONNECTION_REQUEST_ACCEPTED);
    // The ending .invalid is reserved and doesn't resolve, so the lookup fails and Connect reports
    // it at once, without an event to wait for.
    EXPECT_FALSE(client.Connect("no.such.host.invalid", h.port(), 0, 10));
}

TEST(PeersTest, LanPingReturnsTheHostInfoBlock) {
    Hosted h(nullptr);
    MV2HostInfo info{};
    info.maxPlayers = 8;
    CopyText(info.address, kLoopback);
    CopyText(info.name, "Evening race");
    // The block travels as raw bytes, so host and searcher must agree on the layout of
    // MV2HostInfo.
    h.server.SetOfflinePingResponse(reinterpret_cast<const uint8_t*>(&info), sizeof info);

    MV2ClientPeer searcher(SystemClock::Instance(), kLoopback);
    ASSERT_TRUE(searcher.PingHost(kLoopback, h.port(), true));
    auto pong = NextTransportEvent(searcher);
    ASSERT_TRUE(pong);
    ASSERT_EQ(pong->data[0], net::ID_PONG);
    ASSERT_EQ(pong->length(), 9u + sizeof(MV2HostInfo));
    MV2HostInfo back;
    // Nine bytes of the pong precede the block. Copying it out avoids reading a struct at an
    // unaligned offset.
    std::memcpy(&back, pong->bytes() + 9, sizeof back);
    EXPECT_STREQ(back.name, "Evening race");
    EXPECT_EQ(+back.maxPlayers, 8);
    // 70000 is above 65535, the highest port number, so the ping is refused.
    EXPECT_FALSE(searcher.PingHost(kLoopback, 70000, true));
}

TEST(PeersTest, ServerStartRefusesATakenPort) {
    Hosted h(nullptr);
    MV2ServerPeer second(SystemClock::Instance(), kLoopback);
    // The same object is started three times: a refusal for the taken port or for zero connections
    // must leave it able to start properly afterwards.
    EXPECT_FALSE(second.Start(4, 5, h.port()));
    EXPECT_FALSE(second.Start(0, 5, 0));
    EXPECT_TRUE(second.Start(4, 5, 0));
    EXPECT_EQ(second.GetMaximumIncomingConnections(), 4);
}

}  // namespace
}  // namespace mv2::mp
