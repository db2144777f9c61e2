#pragma once

#include "online/peer/tests/peer_endpoint.h"
#include "testing/online/datagram_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <iomanip>
#include <sstream>

namespace mv2::online::test {

using Relay = mv2::testing::DatagramRelay;
using Direction = Relay::Direction;

// An initiator ("front") connected through a relay to an acceptor ("back"), so a test
// sees, damages and adds datagrams on the way.
struct RelayedConnection {
    explicit RelayedConnection(int backIncomingBufferSize = 0, int frontOutgoingBufferSize = 0)
        : back(true, 0, backIncomingBufferSize), relay(back.port()), front(false, frontOutgoingBufferSize) {}

    void turn() {
        front.think();
        back.think();
        relay.pump();
    }
    // What the relay saw since the last call, passed on unchanged.
    std::vector<Relay::Datagram> passOn() {
        auto got = relay.receive();
        for (const auto& d : got) relay.forward(d);
        return got;
    }
    bool settled() const {
        return DynArrayCount(front.connection->outgoingMessages) == 0 &&
               DynArrayCount(back.connection->outgoingMessages) == 0 && !front.connection->ackPending &&
               !back.connection->ackPending;
    }

    PeerEndpoint back;
    Relay relay;
    PeerEndpoint front;
};

class RelayedPair : public PeerTest {
protected:
    bool run(RelayedConnection& p, const std::function<bool()>& done, int turns = 2000, uint32_t stepMs = 10) {
        return runUntil(
            done, [&] { p.turn(); }, turns, stepMs);
    }
    bool run(const std::function<bool()>& done, int turns = 2000) { return run(pair, done, turns); }

    // Connects the pair and lets the last acknowledgements cross, so both sides are idle.
    void connect(RelayedConnection& p) {
        ASSERT_EQ(p.front.connect("127.0.0.1:" + std::to_string(p.relay.frontPort())), PeerSuccess);
        ASSERT_TRUE(run(p, [&] { return !p.front.connectedResults.empty() && p.back.connection; }));
        ASSERT_EQ(p.front.connectedResults, std::vector<int>{PeerSuccess});
        ASSERT_TRUE(run(p, [&] { return p.settled(); }));
        p.relay.flush();
        p.relay.receive();
        p.relay.clearSeen();
    }
    void connect() { connect(pair); }
    std::vector<Relay::Datagram> passOn() { return pair.passOn(); }
    // The address the back side sees its peer at (with relay.backSidePort()).
    static uint32_t relayAddress() { return htonl(INADDR_LOOPBACK); }

    RelayedConnection pair;
    PeerEndpoint& front = pair.front;
    PeerEndpoint& back = pair.back;
    Relay& relay = pair.relay;
};

inline std::string hex(const std::vector<uint8_t>& bytes) {
    std::ostringstream out;
    for (uint8_t b : bytes) out << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << int(b) << ' ';
    return out.str();
}

// Datagrams as "F: FE FE ..." (from the front) and "B: ..." lines, for comparisons
// that print what went wrong.
inline std::vector<std::string> wire(const std::vector<Relay::Datagram>& datagrams) {
    std::vector<std::string> lines;
    for (const auto& d : datagrams)
        lines.push_back((d.direction == Direction::FromFront ? "F: " : "B: ") + hex(d.bytes));
    return lines;
}

}  // namespace mv2::online::test
