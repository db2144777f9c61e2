/*
 * Checks how a connection is begun, accepted, rejected, timed out or refused, from both the
 * initiator's and the acceptor's side. Most tests tick two endpoints in turn until a callback has
 * recorded a result. Where a message has to be held, lost or changed, a relay stands between the
 * two and the initiator connects to the relay's port. That relay traffic is often moved inside the
 * condition given to runPair(), so it advances once before each turn. The blocking connects at the
 * end run without such turns.
 */
#include "online/peer/peer_wire.h"
#include "online/peer/tests/peer_endpoint.h"
#include "testing/online/datagram_relay.h"

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace mv2::online::test {
namespace {

using Decision = PeerEndpoint::Decision;
using mv2::testing::DatagramRelay;

class Handshake : public PeerTest {
protected:
    // A condition that never holds fails the test but does not stop it. The default of 500 turns
    // is 5 s of fake time, so a test that waits for a longer time-out has to pass more.
    void runPair(PeerEndpoint& a, PeerEndpoint& b, const std::function<bool()>& done, int turns = 500) {
        EXPECT_TRUE(runUntil(
            done,
            [&] {
                a.think();
                b.think();
            },
            turns));
    }
};

TEST_F(Handshake, ConnectsAndOffersTheInitialMessageToTheAcceptor) {
    PeerEndpoint initiator(false), acceptor;
    ASSERT_EQ(initiator.connect(acceptor.address(), "let me in"), PeerSuccess);
    EXPECT_EQ(PeerConnectionState(initiator.connection), PeerConnecting);
    runPair(initiator, acceptor, [&] { return !initiator.connectedResults.empty(); });

    EXPECT_EQ(initiator.connectedResults, std::vector<int>{PeerSuccess});
    EXPECT_EQ(acceptor.attempts, 1);
    EXPECT_EQ(acceptor.attemptMessage, "let me in");
    EXPECT_EQ(PeerConnectionState(initiator.connection), PeerConnected);
    EXPECT_EQ(PeerConnectionState(acceptor.connection), PeerConnected);
    EXPECT_EQ(PeerRemotePort(acceptor.connection), initiator.port());
    // The stored address is in network byte order, unlike the port above, which compares equal to
    // the host's value.
    EXPECT_EQ(acceptor.connection->remoteAddress, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(PeerConnectionSocket(initiator.connection), initiator.socket);
}

TEST_F(Handshake, TheAcceptorsLatencyCountsFromItsLastChallengeAnswer) {
    PeerEndpoint initiator(false), acceptor;
    DatagramRelay relay(acceptor.port());
    ASSERT_EQ(initiator.connect("127.0.0.1:" + std::to_string(relay.frontPort())), PeerSuccess);
    // The challenge crosses; the acceptor's answer is held for 40 ms before it goes on.
    initiator.think();
    for (auto& d : relay.receive()) relay.forward(d);
    acceptor.think();
    auto answer = relay.receive();
    ASSERT_EQ(answer.size(), 1u);
    clock.advanceMs(40);
    // The clock moved 40 ms while the answer was held, and that is the lower bound. Each turn of
    // runPair() adds 10 ms until the initiator's reply is read, so the upper bound of 100 leaves
    // room for a few turns.
    relay.forward(answer[0]);
    runPair(initiator, acceptor, [&] {
        relay.pump();
        return acceptor.attempts > 0;
    });
    EXPECT_GE(acceptor.attemptLatency, 40);
    EXPECT_LT(acceptor.attemptLatency, 100);
}

TEST_F(Handshake, ARejectCarriesTheAcceptorsMessage) {
    PeerEndpoint initiator(false), acceptor;
    acceptor.decision = Decision::Reject;
    acceptor.rejectWith = "server full";
    ASSERT_EQ(initiator.connect(acceptor.address()), PeerSuccess);
    runPair(initiator, acceptor, [&] { return !initiator.connectedResults.empty(); });
    // A rejection comes as the result of the connect, together with the acceptor's text, and not
    // through the closed callback.
    EXPECT_EQ(initiator.connectedResults, std::vector<int>{PeerRejected});
    EXPECT_EQ(initiator.rejectMessage, "server full");
    // The acceptor's closing record ends when the initiator's closed notice arrives.
    runPair(initiator, acceptor, [&] { return BucketTableCount(acceptor.socket->connections) == 0; });
    EXPECT_TRUE(acceptor.closedReasons.empty()) << "a rejected connection reports nothing on its own side";
}

TEST_F(Handshake, BadAddressesAreRefusedWithoutSendingAnything) {
    PeerEndpoint initiator(false);
    // In order: a multicast address, no port, port 0, the zero address, the broadcast address, and
    // a port above 65535.
    for (const char* address :
         {"224.0.0.1:5000", "1.2.3.4", "1.2.3.4:0", "0.0.0.0:5000", "255.255.255.255:80", "1.2.3.4:70000"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(initiator.connect(address), PeerAddressError);
        EXPECT_EQ(initiator.connection, nullptr);
    }
    EXPECT_EQ(DynArrayCount(initiator.socket->records), 0) << "no connection was begun";
}

TEST_F(Handshake, ASecondConnectionToTheSameAddressIsRefused) {
    PeerEndpoint initiator(false), acceptor;
    ASSERT_EQ(initiator.connect(acceptor.address()), PeerSuccess);
    GTI2Connection* first = initiator.connection;
    EXPECT_EQ(initiator.connect(acceptor.address()), PeerDuplicateAddress);
    EXPECT_EQ(initiator.connection, nullptr);
    // The refused call wrote null over the handle, so the first connection's is put back.
    initiator.connection = first;
}

TEST_F(Handshake, WithoutATimeoutTheInitiatorWaitsForEver) {
    PeerEndpoint initiator(false), silent(false);  // a socket that does not listen drops challenges unanswered
    ASSERT_EQ(initiator.connect(silent.address(), "hi", 0), PeerSuccess);
    // 100 s of fake time pass, longer than the minute after which an unanswered acceptor gives up.
    for (int i = 0; i < 100; ++i) {
        initiator.think();
        silent.think();
        clock.advanceMs(1000);
    }
    EXPECT_TRUE(initiator.connectedResults.empty());
    EXPECT_EQ(PeerConnectionState(initiator.connection), PeerConnecting);
}

TEST_F(Handshake, ATimedOutInitiatorGetsResult6AndTellsThePeer) {
    PeerEndpoint initiator(false), acceptor;
    DatagramRelay relay(acceptor.port());
    ASSERT_EQ(initiator.connect("127.0.0.1:" + std::to_string(relay.frontPort()), "hi", 5000), PeerSuccess);
    // Everything from the initiator arrives; nothing comes back.
    runPair(
        initiator, acceptor,
        [&] {
            // The acceptor's answers are taken from the relay and dropped here. The relay is
            // emptied before the result is looked at, so the closed notice sent in the tick that
            // timed out is already in seen() when the condition holds.
            for (auto& d : relay.receive())
                if (d.direction == DatagramRelay::Direction::FromFront) relay.forward(d);
            return !initiator.connectedResults.empty();
        },
        1000);
    EXPECT_EQ(initiator.connectedResults, std::vector<int>{PeerTimedOut});
    EXPECT_GE(clock.milliseconds(), 1000u + 5000u);
    ASSERT_FALSE(relay.seen().empty());
    EXPECT_EQ(relay.seen().back().bytes, bytes({0xFE, 0xFE, 104})) << "the last word is the closed notice";
}

TEST_F(Handshake, AnUnansweredAcceptorGivesUpSilentlyAfterAMinute) {
    PeerEndpoint acceptor;
    DatagramRelay relay(acceptor.port());
    PeerEndpoint initiator(false);
    ASSERT_EQ(initiator.connect("127.0.0.1:" + std::to_string(relay.frontPort())), PeerSuccess);
    initiator.think();
    for (auto& d : relay.receive()) relay.forward(d);  // only the challenge gets through
    acceptor.think();
    EXPECT_EQ(BucketTableCount(acceptor.socket->connections), 1);
    // The two jumps fall on either side of the limit: the record is still there after 59 s and
    // gone after 61 s. The application hears nothing, because it is asked only when the
    // initiator's next message arrives, and that was never handed on.
    clock.advanceMs(59000);
    acceptor.think();
    EXPECT_EQ(BucketTableCount(acceptor.socket->connections), 1);
    clock.advanceMs(2000);
    acceptor.think();
    EXPECT_EQ(BucketTableCount(acceptor.socket->connections), 0);
    EXPECT_EQ(acceptor.attempts, 0);
}

TEST_F(Handshake, AnUndecidedConnectionWaitsAndALateAcceptFailsOnceThePeerLeft) {
    PeerEndpoint initiator(false), acceptor;
    acceptor.decision = Decision::Leave;
    ASSERT_EQ(initiator.connect(acceptor.address()), PeerSuccess);
    runPair(initiator, acceptor, [&] { return acceptor.attempts == 1; });
    // The application still owes an answer for this handle. When the peer leaves, the state
    // therefore turns to PeerClosed but the record stays, so the late PeerAccept can return 0
    // instead of meeting a freed connection. The next tick then removes it.
    GTI2Connection* pending = acceptor.connection;
    for (int i = 0; i < 200; ++i) {
        initiator.think();
        acceptor.think();
        clock.advanceMs(1000);
    }
    EXPECT_EQ(PeerConnectionState(pending), PeerConnecting) << "a decision has no time-out";

    PeerCloseNow(initiator.connection);
    runPair(initiator, acceptor, [&] { return PeerConnectionState(pending) == PeerClosed; });
    EXPECT_EQ(PeerAccept(pending, &PeerEndpoint::callbacks), 0);
    acceptor.think();  // the record goes once the application has answered
    EXPECT_EQ(DynArrayCount(acceptor.socket->records), 0);
}

TEST_F(Handshake, ASocketThatDoesNotListenNeverAnswersAChallenge) {
    PeerEndpoint deaf(false);
    DatagramRelay relay(deaf.port());
    PeerEndpoint initiator(false);
    ASSERT_EQ(initiator.connect("127.0.0.1:" + std::to_string(relay.frontPort())), PeerSuccess);
    // 300 turns of 10 ms make 3 s: the challenge goes out at the start and again after about 1 s
    // and 2 s, hence at least three datagrams, all from the initiator.
    for (int i = 0; i < 300; ++i) {
        initiator.think();
        deaf.think();
        relay.pump();
        clock.advanceMs(10);
    }
    EXPECT_GE(relay.seen().size(), 3u) << "the challenge is resent each second";
    for (const auto& d : relay.seen()) EXPECT_EQ(d.direction, DatagramRelay::Direction::FromFront);
    EXPECT_EQ(DynArrayCount(deaf.socket->records), 0);
}

TEST_F(Handshake, AForgedResponseEndsTheHandshakeWithANegotiationError) {
    PeerEndpoint initiator(false), acceptor;
    DatagramRelay relay(acceptor.port());
    ASSERT_EQ(initiator.connect("127.0.0.1:" + std::to_string(relay.frontPort())), PeerSuccess);
    runPair(initiator, acceptor, [&] {
        // Each datagram is copied so that it can be changed. The response starts after the 7-byte
        // header, so position 5 is byte 12, and the exclusive or with 2 is certain to give another
        // value.
        for (auto d : relay.receive()) {
            // The acceptor's response to the challenge is changed at position 5.
            if (d.bytes.size() >= 71 && d.bytes[2] == PeerMsgResponseChallenge) d.bytes[7 + 5] ^= 2;
            relay.forward(d);
        }
        return !initiator.connectedResults.empty();
    });
    EXPECT_EQ(initiator.connectedResults, std::vector<int>{PeerNegotiationError});
}

TEST_F(Handshake, ResponsesMayDifferAtPositions0And13) {
    PeerEndpoint initiator(false), acceptor;
    DatagramRelay relay(acceptor.port());
    ASSERT_EQ(initiator.connect("127.0.0.1:" + std::to_string(relay.frontPort())), PeerSuccess);
    runPair(initiator, acceptor, [&] {
        for (auto d : relay.receive()) {
            // 39 is the 7-byte header and a 32-byte response, which both message types have in
            // front. Both directions are changed, so each side has to overlook positions 0 and 13,
            // while the test above shows that position 5 counts.
            if (d.bytes.size() >= 39 &&
                (d.bytes[2] == PeerMsgResponseChallenge || d.bytes[2] == PeerMsgResponseInitial)) {
                d.bytes[7 + 0] = '!';
                d.bytes[7 + 13] = '~';
            }
            relay.forward(d);
        }
        return !initiator.connectedResults.empty();
    });
    EXPECT_EQ(initiator.connectedResults, std::vector<int>{PeerSuccess});
}

TEST_F(Handshake, ABlockingConnectReturnsTheConnectionOnceConnected) {
    PeerEndpoint acceptor;
    // A blocking connect runs only the initiator's socket, so the acceptor answers from
    // a thread of its own.
    std::atomic<bool> stop{false};
    std::thread runner([&] {
        while (!stop) {
            acceptor.think();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    PeerEndpoint initiator(false);
    GTI2Connection* connection = nullptr;
    const int result = PeerConnect(initiator.socket, &connection, acceptor.address().c_str(), nullptr, 0, 0,
                                   &PeerEndpoint::callbacks, 1);
    stop = true;
    // Joined before the first assertion: an ASSERT that returned with the thread still running
    // would end the whole program, and the acceptor must have no other user when the test ends.
    runner.join();
    EXPECT_EQ(result, PeerSuccess);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(PeerConnectionState(connection), PeerConnected);
    EXPECT_EQ(initiator.connectedResults, std::vector<int>{PeerSuccess});
}

TEST_F(Handshake, ABlockingConnectThatTimesOutGivesNoConnection) {
    PeerEndpoint initiator(false), silent(false);
    // Starts as a value that is not null, so the check below proves that the failed call itself
    // wrote null.
    GTI2Connection* connection = reinterpret_cast<GTI2Connection*>(1);
    EXPECT_EQ(PeerConnect(initiator.socket, &connection, silent.address().c_str(), nullptr, 0, 3000,
                          &PeerEndpoint::callbacks, 1),
              PeerTimedOut);
    EXPECT_EQ(connection, nullptr);
}

}  // namespace
}  // namespace mv2::online::test
