/*
 * Feeds 30000 damaged or hand-built datagrams straight into the back endpoint's receive function
 * and checks that its buffers stay consistent. seeds() records relayed traffic as raw material,
 * next() picks or builds each datagram, often around the serials the back connection holds at that
 * moment, and the test loop mixes these with turns of the pair, buffer checks and reconnects. The
 * choices all come from one seeded generator, so adding, removing or reordering a draw changes the
 * whole run after it.
 */
#include "online/peer/peer_internal.h"
#include "online/peer/peer_wire.h"
#include "online/peer/tests/relayed_pair.h"

#include <random>

#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online::test {
namespace {

// The receive path takes datagrams of any length and content from anyone: here it gets
// a stream of damaged copies of real traffic, from its peer and from strangers, with
// time moving on between them, while the sanitizers watch. A fixed seed, so a failure
// repeats.
class ReceivePathMutation : public RelayedPair {
protected:
    void SetUp() override {
        RelayedPair::SetUp();
        for (int& s : strangers) {
            // Non-blocking, because the test empties these sockets by reading until recv fails; a
            // blocking socket would hang there.
            s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The port is left 0, so the system picks a free one and getsockname reads it back
            // into the same structure.
            bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t length = sizeof a;
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
            strangerPorts.push_back(ntohs(a.sin_port));
        }
    }
    void TearDown() override {
        for (int s : strangers) close(s);
        RelayedPair::TearDown();
    }

    // Real traffic of every kind: a handshake, messages both ways through losses (so
    // negative acknowledgements), unreliable ones, keep-alives, pings, a rejection.
    std::vector<std::vector<uint8_t>> seeds() {
        // The faults are set before connecting, so the handshake has to get through them too.
        relay.setFaults({0.3, 0.1, 4});
        connect();
        for (int i = 0; i < 40; ++i) {
            // Lengths run from 0 to 89: i = 0 sends an empty message, i = 13 gives 91 % 90 = 1.
            front.send(std::string(static_cast<size_t>(i * 7 % 90), static_cast<char>('a' + i % 26)), i % 3);
            // These bodies open with the same two bytes as the transport's own datagrams, so
            // payloads that look like headers are in the mix.
            back.send("\xFE\xFE" + std::to_string(i), i % 2);
            pair.turn();
            clock.advanceMs(50);
        }
        run([&] { return pair.settled(); });
        // The jump comes once nothing waits for an acknowledgement, so it is an idle connection
        // that meets the 31 seconds. The condition of the next run is never true, which gives the
        // timers their 30 turns.
        clock.advanceMs(31000);
        run([] { return false; }, 30);
        relay.setFaults({});
        std::vector<std::vector<uint8_t>> all;
        for (const auto& d : relay.seen()) all.push_back(d.bytes);
        // Forms added by hand, so the corpus holds them whatever the recorded traffic contained.
        for (const auto& extra :
             {bytes({0xFE, 0xFE, 0x66, 't', 'i', 'm', 'e', 1, 2, 3, 4}),
              bytes({0xFE, 0xFE, 0x67, 't', 'i', 'm', 'e', 1, 2, 3, 4}), bytes({0xFE, 0xFE, 0x68}),
              bytes({0xFE, 0xFE, 0x05, 0, 1, 0, 1, 'n', 'o'}), bytes({0xFE, 0xFE, 0x06, 0, 1, 0, 1}),
              bytes({0xFE, 0xFE, 0x65, 0, 1, 0, 9}), bytes({0xFD, 0xFC, 0x1E, 0x66})}) {
            all.push_back(extra);
        }
        return all;
    }

    std::vector<uint8_t> mutate(std::vector<uint8_t> d) {
        std::uniform_int_distribution<int> byte(0, 255);
        // One to four changes pile up on the same copy. An earlier step may have emptied or
        // shortened it, so each step checks the size again before it touches a byte.
        const int steps = 1 + static_cast<int>(random() % 4);
        for (int s = 0; s < steps; ++s) {
            const size_t at = d.empty() ? 0 : random() % d.size();
            switch (random() % 8) {
                case 0:
                    if (!d.empty()) d[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                    break;
                case 1:
                    if (!d.empty()) d[at] = static_cast<uint8_t>(byte(random));
                    break;
                case 2:  // the type, to one the receiver knows
                    if (d.size() > 2)
                        d[2] = std::array<uint8_t, 12>{0, 1, 2, 3, 4, 5, 6, 7, 100, 101, 102, 0xFE}[random() % 12];
                    break;
                // The + 1 lets the full length come up too: 9 bytes become 0 to 9.
                case 3: d.resize(random() % (d.size() + 1)); break;
                case 4:
                    for (int k = static_cast<int>(random() % 40); k > 0; --k)
                        d.push_back(static_cast<uint8_t>(byte(random)));
                    break;
                case 5:  // a serial the receiver expects, or close to it
                    if (d.size() >= 5 && back.connection) {
                        // From two behind to two ahead. The cast wraps as serials do: with 0
                        // expected and a draw of 0 the result is 65534.
                        const uint16_t near =
                            static_cast<uint16_t>(back.connection->nextExpectedSerial + random() % 5 - 2);
                        PeerWriteU16(d.data() + 3, near);
                    }
                    break;
                case 6:  // an acknowledgement of what the receiver has sent, or beyond
                    if (d.size() >= 7 && back.connection) {
                        PeerWriteU16(d.data() + 5,
                                     static_cast<uint16_t>(back.connection->nextOutgoingSerial + random() % 3 - 1));
                    }
                    break;
                default:
                    d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin(),
                             d.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
            }
        }
        return d;
    }

    // Datagrams of the transport's own forms with fields near what the receiver
    // expects, so that many get past the checks into delivery, and damaged copies of
    // real traffic, which mostly do not.
    std::vector<uint8_t> next(const std::vector<std::vector<uint8_t>>& corpus) {
        // Read afresh for each datagram, since the serials move with every delivery and the
        // connection may be gone.
        const uint16_t expected = back.connection ? back.connection->nextExpectedSerial : 0;
        const uint16_t sent = back.connection ? back.connection->nextOutgoingSerial : 0;
        std::vector<uint8_t> d;
        // Of ten equal draws, four build data, one an acknowledgement or resend request, one
        // noise, and four damage a recorded datagram.
        switch (random() % 10) {
            case 0:
            case 1:
            case 2:
            case 3: {  // data near its turn
                d = bytes({0xFE, 0xFE, 0x00, 0, 0, 0, 0});
                // Two behind to four ahead of the expected serial, so repeats, the next message
                // and gaps all occur.
                PeerWriteU16(d.data() + 3, static_cast<uint16_t>(expected + random() % 7 - 2));
                PeerWriteU16(d.data() + 5, static_cast<uint16_t>(sent - random() % 3));
                for (int k = static_cast<int>(random() % 60); k > 0; --k) d.push_back(static_cast<uint8_t>(random()));
                return d;
            }
            case 4: {  // acknowledgements and requests to resend
                d = bytes({0xFE, 0xFE, random() % 2 ? 0x64 : 0x65, 0, 0, 0, 0});
                // The two serials are drawn apart, so the second may lie before the first: sent -
                // 1 followed by sent - 5 is a backward range.
                PeerWriteU16(d.data() + 3, static_cast<uint16_t>(sent - random() % 8));
                PeerWriteU16(d.data() + 5, static_cast<uint16_t>(sent - random() % 8));
                // Cut after both writes, which need all 7 bytes. Type 0x64 keeps one serial; 0x65
                // keeps one or two, half the time each.
                d.resize(d[2] == 0x64 || random() % 2 ? 5 : 7);
                return d;
            }
            case 5:  // another protocol's datagram
                for (int k = 1 + static_cast<int>(random() % 30); k > 0; --k)
                    d.push_back(static_cast<uint8_t>(random()));
                return d;
            default: return mutate(corpus[random() % corpus.size()]);
        }
    }

    // The bookkeeping of every connection still adds up.
    static void checkBuffers(const GTI2Socket* s) {
        for (int32_t i = 0; i < DynArrayCount(s->records); ++i) {
            // The array holds pointers to connections, so an element is a pointer to a pointer.
            const GTI2Connection* c = *static_cast<GTI2Connection**>(DynArrayAt(s->records, i));
            ASSERT_LE(c->outgoing.used, c->outgoing.size);
            ASSERT_LE(c->incoming.used, c->incoming.size);
            // Incoming messages may lie in any order in the buffer; their ends must stay within
            // the used part and their lengths must add up to it.
            int32_t stored = 0;
            for (int32_t k = 0; k < DynArrayCount(c->incomingMessages); ++k) {
                const auto* m = static_cast<const PeerIncomingMessage*>(DynArrayAt(c->incomingMessages, k));
                ASSERT_LE(m->offset + m->length, c->incoming.used);
                stored += m->length;
            }
            ASSERT_EQ(stored, c->incoming.used);
            // Outgoing messages must lie back to back in list order: lengths 10 and 5 need offsets
            // 0 and 10 and 15 bytes used.
            int32_t next = 0;
            for (int32_t k = 0; k < DynArrayCount(c->outgoingMessages); ++k) {
                const auto* m = static_cast<const PeerOutgoingMessage*>(DynArrayAt(c->outgoingMessages, k));
                ASSERT_EQ(m->offset, next);
                next += m->length;
            }
            ASSERT_EQ(next, c->outgoing.used);
        }
    }

    void reconnectIfClosed() {
        if (front.connection && PeerConnectionState(front.connection) != PeerClosed &&
            PeerConnectionState(back.connection) == PeerConnected) {
            return;
        }
        if (GTI2Connection* stale = PeerFindConnection(back.socket, relayAddress(), relay.backSidePort())) {
            PeerCloseNow(stale);
        }
        if (front.connection && PeerConnectionState(front.connection) != PeerClosed) PeerCloseNow(front.connection);
        // Both are what the wait at the end tests; left over from the old connection, they would
        // end it at once.
        front.connectedResults.clear();
        back.connection = nullptr;
        // Nothing still on its way may meet the new connection (a closed notice would end it).
        relay.flush();
        // receive() without forward() takes what the two sides still send and drops it.
        for (int k = 0; k < 3; ++k) {
            front.think();
            back.think();
            relay.receive();
        }
        // Counts attempts, including those that fail. An attempt that does not finish is taken up
        // again by the next call, 16 datagrams later.
        ++reconnects;
        if (front.connect("127.0.0.1:" + std::to_string(relay.frontPort())) != PeerSuccess) return;
        run([&] { return !front.connectedResults.empty() && back.connection; }, 400);
    }

    std::mt19937 random{20260317};
    int strangers[3] = {-1, -1, -1};
    std::vector<uint16_t> strangerPorts;
    int reconnects = 0;
};

TEST_F(ReceivePathMutation, DamagedDatagramsFromAnyoneAreHandledSafely) {
    const auto corpus = seeds();
    ASSERT_GT(corpus.size(), 100u);
    size_t delivered = 0;
    for (int i = 0; i < 30000; ++i) {
        const auto datagram = next(corpus);
        // Three in four come from the peer. Strangers share its loopback address, so the port
        // alone tells them apart.
        const bool fromPeer = random() % 4 != 0;
        const uint16_t port = fromPeer ? relay.backSidePort() : strangerPorts[random() % strangerPorts.size()];
        // Measured around this one call, so messages that arrive through pair.turn() do not count
        // as delivered by a damaged datagram.
        const size_t before = back.received.size();
        PeerHandleDatagram(back.socket, relayAddress(), port, datagram.data(), static_cast<int>(datagram.size()));
        delivered += back.received.size() - before;
        if (i % 16 == 0) {
            clock.advanceMs(random() % 1500);
            pair.turn();
            for (int s : strangers) {
                uint8_t sink[65536];
                // An empty datagram returns 0 and must not stop the loop; -1 means nothing is
                // left.
                while (recv(s, sink, sizeof sink, 0) >= 0) {}
            }
            // The relay records what passes; without this the record would grow through the whole
            // run. The corpus is a copy and stays.
            relay.clearSeen();
            ASSERT_NO_FATAL_FAILURE(checkBuffers(back.socket));
            ASSERT_NO_FATAL_FAILURE(checkBuffers(front.socket));
            reconnectIfClosed();
        }
    }
    EXPECT_GT(delivered, 1000u) << "damaged datagrams reached the application, so the deep paths ran";
    EXPECT_GT(reconnects, 10) << "and many ended their connection";
}

}  // namespace
}  // namespace mv2::online::test
