#include "online/peer/tests/relayed_pair.h"

namespace mv2::online::test {
namespace {

class LossyRelay : public RelayedPair {};

// Message i of a side: its number and a body whose length and bytes vary with it.
std::string message(char side, int i) {
    std::string text = side + std::to_string(i) + ":";
    for (int k = 0; k < (i * 37) % 180; ++k) text.push_back(static_cast<char>((i + k) & 0xFF));
    return text;
}

TEST_F(LossyRelay, AThousandMessagesEachWayArriveOnceAndInOrder) {
    relay.setFaults({0.2, 0.1, 8});
    ASSERT_EQ(front.connect("127.0.0.1:" + std::to_string(relay.frontPort())), PeerSuccess);
    ASSERT_TRUE(run([&] { return !front.connectedResults.empty() && back.connection; }, 5000));
    ASSERT_EQ(front.connectedResults, std::vector<int>{PeerSuccess});

    constexpr int count = 1000;
    std::vector<std::string> fromFront, fromBack;
    for (int i = 0; i < count; ++i) {
        fromFront.push_back(message('f', i));
        fromBack.push_back(message('b', i));
    }
    size_t frontSent = 0, backSent = 0;
    // Each side sends as its outgoing buffer allows, a few a turn, while the relay loses,
    // repeats and reorders a share of every kind of datagram.
    auto sendSome = [](PeerEndpoint& e, const std::vector<std::string>& all, size_t& sent) {
        for (int k = 0; k < 8 && sent < all.size(); ++k) {
            if (PeerOutgoingBufferFree(e.connection) < 400) break;
            ASSERT_EQ(e.send(all[sent]), PeerSuccess);
            ++sent;
        }
    };
    const bool done = runUntil([&] { return front.received.size() >= count && back.received.size() >= count; },
                               [&] {
                                   sendSome(front, fromFront, frontSent);
                                   sendSome(back, fromBack, backSent);
                                   pair.turn();
                               },
                               40000, 10);
    ASSERT_TRUE(done) << "front got " << front.received.size() << ", back got " << back.received.size();
    // A few turns more: late duplicates must not deliver anything twice.
    run([] { return false; }, 300);
    EXPECT_EQ(back.received, fromFront);
    EXPECT_EQ(front.received, fromBack);
    EXPECT_TRUE(front.closedReasons.empty());
    EXPECT_TRUE(back.closedReasons.empty());
    int negativeAcknowledgements = 0;
    for (const auto& d : relay.seen()) negativeAcknowledgements += d.bytes.size() >= 5 && d.bytes[2] == 101;
    EXPECT_GT(negativeAcknowledgements, 50) << "the losses were noticed and repaired";
}

}  // namespace
}  // namespace mv2::online::test
