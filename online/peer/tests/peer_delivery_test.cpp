/*
 * Sends messages between two connected transport endpoints through a datagram relay and checks the
 * exact bytes that cross, what is delivered and how a connection ends. A test takes sent datagrams
 * out of the relay, hands them on in an order of its choosing or not at all, and then ticks the
 * receiving side, since arriving data is read in a tick. Time is a fake clock, so acknowledgements
 * and keep-alives come when a test moves it. Serials run on from the handshake, which leaves both
 * sides at 2.
 */
#include "online/peer/peer_wire.h"
#include "online/peer/tests/relayed_pair.h"

#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online::test {
namespace {

std::string F(std::initializer_list<int> b) { return "F: " + hex(bytes(b)); }
std::string B(std::initializer_list<int> b) { return "B: " + hex(bytes(b)); }

class Delivery : public RelayedPair {};

// After FE FE and the type byte come the sender's serial and the serial it expects next, high byte
// first. The challenge has 0 and 0, its answer 0 and 1 because serial 0 has now arrived, the third
// step 1 and 1, the accept 1 and 2.
TEST_F(Delivery, TheHandshakeOnTheWire) {
    ASSERT_EQ(front.connect("127.0.0.1:" + std::to_string(relay.frontPort()), "hey"), PeerSuccess);
    ASSERT_TRUE(run([&] { return !front.connectedResults.empty(); }));
    const auto& seen = relay.seen();
    ASSERT_GE(seen.size(), 4u);
    const struct {
        Direction direction;
        std::vector<uint8_t> header;
        size_t length;
    } steps[] = {
        {Direction::FromFront, bytes({0xFE, 0xFE, 1, 0, 0, 0, 0}), 7 + 32},      // challenge
        {Direction::FromBack, bytes({0xFE, 0xFE, 2, 0, 0, 0, 1}), 7 + 64},       // response and challenge
        {Direction::FromFront, bytes({0xFE, 0xFE, 3, 0, 1, 0, 1}), 7 + 32 + 3},  // response and "hey"
        {Direction::FromBack, bytes({0xFE, 0xFE, 4, 0, 1, 0, 2}), 7},            // accept
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].direction, steps[i].direction);
        EXPECT_EQ(seen[i].bytes.size(), steps[i].length);
        EXPECT_EQ(std::vector<uint8_t>(seen[i].bytes.begin(), seen[i].bytes.begin() + 7), steps[i].header);
    }
    EXPECT_EQ(std::string(seen[2].bytes.end() - 3, seen[2].bytes.end()), "hey");
}

// The steps share one connection and run in table order, so each expected serial depends on the
// steps before it: "hi" takes 2, "a" and "b" take 3 and 4, "c" to "f" take 5 to 8, the keep-alive
// takes 9. A reliable message added in between shifts the later ones; unreliable messages use up
// no serial.
TEST_F(Delivery, MessagesOnTheWire) {
    connect();
    auto sendPair = [&](const std::string& a, const std::string& b) {
        front.send(a);
        front.send(b);
        return relay.receive();
    };
    std::vector<Relay::Datagram> held;
    const struct {
        const char* name;
        std::function<std::vector<Relay::Datagram>()> act;
        std::vector<std::string> wire;
    } steps[] = {
        {"reliable message",
         [&] {
             front.send("hi");
             return passOn();
         },
         {F({0xFE, 0xFE, 0x00, 0x00, 0x02, 0x00, 0x02, 0x68, 0x69})}},
        {"delayed acknowledgement of the next expected serial",
         [&] {
             // The first tick reads "hi" and starts the wait of 100 ms; the second, 150 ms later,
             // sends the acknowledgement. It names 3, the serial wanted next, not the 2 that
             // arrived.
             back.think();
             clock.advanceMs(150);
             back.think();
             return passOn();
         },
         {B({0xFE, 0xFE, 0x64, 0x00, 0x03})}},
        {"unreliable message that begins FE FE gets two more",
         [&] {
             // A payload that starts with the marker bytes would be taken for a control message,
             // so two more go in front and the receiver strips them: three bytes cross as five.
             front.send("\xFE\xFE\x41", 0);
             return passOn();
         },
         {F({0xFE, 0xFE, 0xFE, 0xFE, 0x41})}},
        {"unreliable message as it is",
         [&] {
             front.send("ok", 0);
             return passOn();
         },
         {F({'o', 'k'})}},
        {"the second of two arrives first: one serial asked for",
         [&] {
             // "b" has serial 4 while 3 is expected, so the receiver keeps it and asks for 3. That
             // request is appended to the two messages, and one comparison covers all three
             // datagrams.
             held = sendPair("a", "b");
             relay.forward(held[1]);
             back.think();
             auto got = relay.receive();
             relay.forward(held[0]);
             back.think();
             held.insert(held.end(), got.begin(), got.end());
             return held;
         },
         {F({0xFE, 0xFE, 0x00, 0x00, 0x03, 0x00, 0x02, 'a'}), F({0xFE, 0xFE, 0x00, 0x00, 0x04, 0x00, 0x02, 'b'}),
          B({0xFE, 0xFE, 0x65, 0x00, 0x03})}},
        {"a gap of three: first and last asked for",
         [&] {
             front.send("c");
             front.send("d");
             front.send("e");
             front.send("f");
             // Only "f", serial 8, is handed on while 5 is expected. Of the missing 5, 6 and 7 the
             // request names just the ends, 5 and 7. The held messages follow, so the next step
             // starts without a gap.
             held = relay.receive();
             relay.forward(held[3]);
             back.think();
             auto got = relay.receive();
             for (int i = 0; i < 3; ++i) relay.forward(held[static_cast<size_t>(i)]);
             back.think();
             return got;
         },
         {B({0xFE, 0xFE, 0x65, 0x00, 0x05, 0x00, 0x07})}},
        {"ping turned back",
         [&] {
             relay.sendToFront(bytes({0xFE, 0xFE, 0x66, 't', 'i', 'm', 'e', 1, 2, 3, 4}));
             front.think();
             return relay.receive();
         },
         {F({0xFE, 0xFE, 0x67, 't', 'i', 'm', 'e', 1, 2, 3, 4})}},
        {"keep-alive after 30 s of silence",
         [&] {
             // Acknowledgements still due must cross first, or one could turn up in the bytes
             // compared here. Only the front side ticks after the jump, so only its keep-alive is
             // seen. Its last field is still 2, as the back side has sent no serial since the
             // accept.
             EXPECT_TRUE(run([&] { return pair.settled(); }));
             relay.receive();
             clock.advanceMs(30001);
             front.think();
             return relay.receive();
         },
         {F({0xFE, 0xFE, 0x07, 0x00, 0x09, 0x00, 0x02})}},
        {"closed notice",
         [&] {
             PeerCloseNow(front.connection);
             return passOn();
         },
         {F({0xFE, 0xFE, 0x68})}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(wire(step.act()), step.wire);
    }
    back.think();
    EXPECT_EQ(back.received, (std::vector<std::string>{"hi", "\xFE\xFE\x41", "ok", "a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(back.receivedReliable, (std::vector<int>{1, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(back.closedReasons, std::vector<int>{PeerClosedRemotely});
    EXPECT_EQ(front.closedReasons, std::vector<int>{PeerClosedLocally});
}

TEST_F(Delivery, APingAnswerReportsTheLatencyFromItsTickCount) {
    connect();
    // The answer returns the asker's own tick count, low byte first: 975, for instance, is CF 03
    // 00 00. The latency is the present tick less that count.
    const uint32_t sent = clock.milliseconds() - 25;
    relay.sendToFront(bytes({0xFE, 0xFE, 0x67, 't', 'i', 'm', 'e', int(sent & 0xFF), int((sent >> 8) & 0xFF),
                             int((sent >> 16) & 0xFF), int(sent >> 24)}));
    relay.sendToFront(bytes({0xFE, 0xFE, 0x67, 'T', 'I', 'M', 'E', 0, 0, 0, 0}));  // not a ping answer
    front.think();
    EXPECT_EQ(front.pings, std::vector<int>{25});
}

TEST_F(Delivery, SerialsWrapFrom65535To0) {
    connect();
    // Both counters move together, so the two sides still agree on the next serial: "last" gets
    // 65535 and "first" gets 0.
    front.connection->nextOutgoingSerial = 65535;
    back.connection->nextExpectedSerial = 65535;
    front.send("last");
    front.send("first");
    auto held = relay.receive();
    ASSERT_EQ(held.size(), 2u);
    relay.forward(held[1]);  // serial 0 comes while 65535 is expected: it waits, it is no duplicate
    back.think();
    EXPECT_EQ(wire(relay.receive()), std::vector<std::string>{B({0xFE, 0xFE, 0x65, 0xFF, 0xFF})});
    relay.forward(held[0]);
    back.think();
    EXPECT_EQ(back.received, (std::vector<std::string>{"last", "first"}));
    EXPECT_EQ(back.connection->nextExpectedSerial, 1);
}

TEST_F(Delivery, EmptyMessagesAheadOfTheirTurnNeedNoBuffer) {
    connect();
    front.send("");
    front.send("");
    auto held = relay.receive();
    ASSERT_EQ(held.size(), 2u);
    relay.forward(held[1]);
    back.think();
    relay.forward(held[0]);
    back.think();
    EXPECT_EQ(back.received, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(back.connection->incoming.storage, nullptr) << "no byte was ever stored";
}

TEST_F(Delivery, ADuplicateIsDroppedAndAcknowledgedAgain) {
    connect();
    front.send("once");
    auto sent = passOn();
    ASSERT_TRUE(run([&] { return pair.settled(); }));
    // The same datagram comes a second time. Clearing the log leaves only what follows: one
    // acknowledgement that names 3 again, after the usual delay. Without it, a sender whose first
    // acknowledgement was lost would not learn that the message arrived.
    relay.forward(sent[0]);
    relay.clearSeen();
    back.think();
    clock.advanceMs(101);
    back.think();
    relay.receive();
    EXPECT_EQ(back.received, std::vector<std::string>{"once"});
    EXPECT_EQ(wire(relay.seen()), std::vector<std::string>{B({0xFE, 0xFE, 0x64, 0x00, 0x03})});
}

TEST_F(Delivery, AFullOutgoingBufferEndsTheConnectionWithReason4) {
    connect();
    // 65530 bytes of unacknowledged datagrams: the relay loses them all.
    EXPECT_EQ(front.send(std::string(32758, 'x')), PeerSuccess);
    // Each datagram is kept with its 7-byte header until it is acknowledged: 2 * (32758 + 7) =
    // 65530, which leaves 6 of 65536.
    EXPECT_EQ(front.send(std::string(32758, 'y')), PeerSuccess);
    relay.receive();
    EXPECT_EQ(PeerOutgoingBufferFree(front.connection), 6);
    // This needs 10 + 7 = 17 bytes, so the connection closes inside the call and only the closed
    // callback reports it. That callback also drops the handle, which is why the next send gets
    // PeerNotConnected.
    EXPECT_EQ(front.send("0123456789"), PeerSuccess) << "the sender is not told";
    EXPECT_EQ(front.closedReasons, std::vector<int>{PeerNotEnoughSpace});
    EXPECT_EQ(wire(relay.receive()), std::vector<std::string>{F({0xFE, 0xFE, 0x68})});
    EXPECT_EQ(front.send("more"), PeerNotConnected);
}

TEST_F(Delivery, AMessageAheadOfItsTurnThatDoesNotFitEndsTheConnection) {
    RelayedConnection small(16);
    connect(small);
    small.front.send("lost in transit");
    // These 24 bytes arrive before their turn and would have to be stored, but the pair was made
    // with 16. The receiver closes and sends its notice in the same tick.
    small.front.send("arrives but does not fit");
    auto held = small.relay.receive();
    small.relay.forward(held[1]);
    small.back.think();
    EXPECT_EQ(small.back.closedReasons, std::vector<int>{PeerNotEnoughSpace});
    EXPECT_EQ(wire(small.relay.receive()), std::vector<std::string>{B({0xFE, 0xFE, 0x68})});
}

TEST_F(Delivery, AnIdlePairKeepsAliveEvery30SecondsAndAcknowledgesSoonAfter) {
    connect();
    std::vector<std::pair<uint32_t, std::string>> log;
    const uint32_t start = clock.milliseconds();
    for (int i = 0; i < 650; ++i) {  // 65 s in steps of 100 ms
        pair.turn();
        for (const auto& d : relay.seen()) log.push_back({clock.milliseconds() - start, wire({d})[0]});
        relay.clearSeen();
        clock.advanceMs(100);
    }
    // Both sides went quiet together, so each keeps alive, and the other acknowledges
    // (on its own keep-alive's header, or on its own after 100 ms).
    std::vector<uint32_t> keepAlives, acks;
    for (const auto& [at, line] : log) {
        if (line.find("FE FE 07") != std::string::npos) {
            keepAlives.push_back(at);
        } else {
            EXPECT_NE(line.find("FE FE 64"), std::string::npos) << "nothing else crosses: " << line;
            acks.push_back(at);
        }
    }
    ASSERT_EQ(keepAlives.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(double(keepAlives[i]), i < 2 ? 30000 : 60000, 700) << i;
    ASSERT_EQ(acks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // 2 * i + 1 picks the later keep-alive of each pair, the one still to be acknowledged. If
        // it went at 30000, the answer must come after 30100 and before 30400.
        EXPECT_GT(acks[i], keepAlives[2 * i + 1] + 100) << "acknowledgements wait 100 ms";
        EXPECT_LT(acks[i], keepAlives[2 * i + 1] + 400);
    }
    EXPECT_TRUE(front.closedReasons.empty());
}

TEST_F(Delivery, MalformedControlMessagesEndTheConnectionWithReason2) {
    const struct {
        const char* name;
        std::vector<uint8_t> datagram;
    } cases[] = {
        {"negative acknowledgement with 3 bytes of serials", bytes({0xFE, 0xFE, 0x65, 0x00, 0x01, 0x02})},
        {"negative acknowledgement without a serial", bytes({0xFE, 0xFE, 0x65})},
        {"acknowledgement of one byte", bytes({0xFE, 0xFE, 0x64, 0x00})},
        {"reliable message shorter than its header", bytes({0xFE, 0xFE, 0x00, 0x00, 0x02, 0x00})},
        {"handshake message once connected", bytes({0xFE, 0xFE, 0x02, 0x00, 0x02, 0x00, 0x02})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RelayedConnection p;
        connect(p);
        p.relay.sendToFront(c.datagram);
        p.front.think();
        EXPECT_EQ(p.front.closedReasons, std::vector<int>{PeerProtocolError});
    }
}

TEST_F(Delivery, AStrangerCannotActOnAConnection) {
    connect();
    // It sends straight to the back side's port and not through the relay, so the source address
    // sets its datagrams apart from the peer's. Being non-blocking, it ends the recv loop below
    // once no answer is left.
    const int stranger = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(back.port());
    // What the real peer could send next: data with the expected serial, a close, an
    // accept, a closed notice, a request to resend.
    for (const auto& d : {bytes({0xFE, 0xFE, 0x00, 0x00, 0x02, 0x00, 0x02, 'x'}), bytes({0xFE, 0xFE, 0x06, 0, 2, 0, 2}),
                          bytes({0xFE, 0xFE, 0x04, 0, 2, 0, 2}), bytes({0xFE, 0xFE, 0x68}),
                          bytes({0xFE, 0xFE, 0x65, 0, 0}), bytes("plain")}) {
        sendto(stranger, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    back.think();
    EXPECT_EQ(PeerConnectionState(back.connection), PeerConnected);
    EXPECT_TRUE(back.received.empty());
    EXPECT_TRUE(back.closedReasons.empty());
    // Six datagrams went out. A closed notice gets no answer, or two sides without a connection
    // could send notices back and forth for ever.
    int notices = 0;
    uint8_t answer[64];
    while (recv(stranger, answer, sizeof answer, 0) == 3 && answer[2] == 0x68) ++notices;
    EXPECT_EQ(notices, 5) << "every message but the closed notice gets one";
    close(stranger);
    front.send("still here");
    passOn();
    back.think();
    EXPECT_EQ(back.received, std::vector<std::string>{"still here"});
}

TEST_F(Delivery, APeerThatVanishesEndsTheConnectionWhenTheNetworkSaysSo) {
    connect();
    relay.closeFront();  // the port the front side talks to now answers port-unreachable
    front.send("anyone?");
    front.think();
    EXPECT_EQ(front.closedReasons, std::vector<int>{PeerClosedRemotely});
}

TEST_F(Delivery, ClosingTheSocketInsideACallbackEndsTheTick) {
    connect();
    // Both messages are waiting when the tick starts. The first one's callback closes the socket,
    // so the tick must stop there and not deliver "two" on a closed connection.
    back.onReceived = [&](GTI2Connection*, const std::string&) { back.closeSocket(); };
    front.send("one");
    front.send("two");
    passOn();
    back.think();
    EXPECT_EQ(back.received, std::vector<std::string>{"one"});
    EXPECT_EQ(back.closedReasons, std::vector<int>{PeerClosedLocally});
    EXPECT_EQ(back.socket, nullptr);
    passOn();
    front.think();
    EXPECT_EQ(front.closedReasons, std::vector<int>{PeerClosedRemotely}) << "the closing side told its peer";
}

TEST_F(Delivery, AFailingSocketClosesItsConnectionsAndReportsOnce) {
    connect();
    GTI2Connection* second = nullptr;
    // Called directly because the endpoint's connect() would overwrite front.connection. This
    // connection stays unfinished, so the failure meets one of each kind: the connected one hears
    // through the closed callback, the other through its connect result, PeerSendFailed.
    ASSERT_EQ(PeerConnect(front.socket, &second, "127.0.0.1:9", nullptr, 0, 0, &PeerEndpoint::callbacks, 0),
              PeerSuccess);
    close(front.socket->socket);  // the system's socket is gone under the transport
    front.think();
    front.socket = nullptr;  // freed by the transport after its report
    EXPECT_EQ(front.socketErrors, 1);
    EXPECT_EQ(front.closedReasons, std::vector<int>{PeerClosedLocally});
    EXPECT_EQ(front.connectedResults, (std::vector<int>{PeerSuccess, PeerSendFailed}));
}

}  // namespace
}  // namespace mv2::online::test
