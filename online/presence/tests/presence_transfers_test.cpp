/*
 * Tests the receiving side of file transfers, with the buddy offering files over its authenticated
 * connection. An acceptable offer becomes a transfer object and one event, and then waits for the
 * program's reply; a bad one is refused without the program hearing of it. Later messages find
 * their transfer by the key in their header. The transfer object outlives a cancel or a lost peer
 * until it is released, so the tests read its state afterwards.
 */
#include "online/presence/tests/presence_peer_fixture.h"

namespace mv2::online::test {
namespace {

using testing::keyValue;

class TransfersTest : public PeersTest {
protected:
    void SetUp() override {
        PeersTest::SetUp();
        authenticate();
    }
    // The announced count is separate from the list, so a test can announce more files than it
    // names. The key "-5 7 9" is the one forTheOffer() repeats.
    static std::string offer(int count, const std::vector<std::pair<std::string, long long>>& files) {
        std::string header = "\\xfer\\-5 7 9\\version\\1\\num\\" + std::to_string(count);
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string n = std::to_string(i);
            header += "\\name" + n + "\\" + files[i].first + "\\size" + n + "\\" + std::to_string(files[i].second) +
                      "\\mtime" + n + "\\1700000000";
        }
        return BuddyClient::message(200, "my course files", header);
    }
    static std::string forTheOffer(int type, const std::string& keys = "") {
        return BuddyClient::message(type, "", "\\xfer\\-5 7 9" + keys);
    }
    // The answers the buddy got, after its authentication.
    std::string answers() const { return buddy.received().substr(std::string("\\aack\\\\final\\").size()); }
    FileTransfer* transfer() { return PresenceFindTransfer(&session, 0); }
};

TEST_F(TransfersTest, AnOfferBecomesOneEventWithItsFilesAndMessage) {
    // The name ending in a slash becomes a folder and adds nothing to the total, which stays at
    // 1000.
    buddy.send(offer(2, {{"courses/lake.raw", 1000}, {"courses/", 0}}));
    run();
    ASSERT_EQ(log.transfers.size(), 1u);
    EXPECT_EQ(log.transfers[0].type, TransferFilesOffered);
    EXPECT_EQ(log.transfers[0].value, 2);
    EXPECT_EQ(log.transferTexts[0], "my course files");
    ASSERT_NE(transfer(), nullptr);
    EXPECT_EQ(transfer()->totalSize, 1000);
    EXPECT_EQ(transfer()->key.a, -5);
    EXPECT_EQ(transfer()->key.c, 9u);
    EXPECT_EQ(transfer()->peerProfile, 200);
    EXPECT_EQ(static_cast<TransferFile*>(DynArrayAt(transfer()->files, 1))->flags, TransferFolder);
    EXPECT_EQ(answers(), "") << "the program answers it";

    // The front end refuses every offer and lets it go.
    const char* reason = "I'm playing now, so I am unable to receive your file transfer.";
    // The key and the peer are read from the transfer, so the reply must come before the release.
    PresenceReplyToTransfer(&session, PresenceTransferKey(transfer()), PresenceTransferPeer(transfer()), 1, reason);
    PresenceReleaseTransfer(&session, transfer());
    run();
    EXPECT_EQ(transfer(), nullptr);
    EXPECT_EQ(answers(), BuddyClient::message(201, reason, "\\xfer\\-5 7 9\\version\\1\\result\\1"));
}

TEST_F(TransfersTest, BrokenOrUnsafeOffersAreRefusedAtOnce) {
    // The names are refused for climbing out, for a dot before a slash or at the end, for starting
    // at the root and for a colon. The last case announces two files but names one.
    const struct {
        const char* name;
        std::string offer;
    } cases[] = {
        {"no files", offer(0, {})},
        {"a name that climbs out", offer(1, {{"../../.bashrc", 10}})},
        {"a dot and a slash", offer(1, {{"a./b", 10}})},
        {"an absolute name", offer(1, {{"/etc/passwd", 10}})},
        {"a name ending in a dot", offer(1, {{"course.", 10}})},
        {"a colon", offer(1, {{"c:boot.ini", 10}})},
        {"a negative size", offer(1, {{"lake.raw", -1}})},
        {"fewer files than announced", offer(2, {{"lake.raw", 10}})},
    };
    // answers() returns everything since the authentication, so the expected text grows by one
    // refusal with each case. These automatic refusals carry result 2 and no reason, unlike the
    // program's own, which carried 1.
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buddy.send(c.offer);
        run();
        expected += BuddyClient::message(201, "", "\\xfer\\-5 7 9\\version\\1\\result\\2");
        EXPECT_EQ(answers(), expected);
        EXPECT_EQ(transfer(), nullptr) << "nothing is left behind";
        EXPECT_TRUE(log.transfers.empty());
    }
}

TEST_F(TransfersTest, AWaitingTransferTakesOnlyCancelsRatesAndSkippedFiles) {
    buddy.send(offer(1, {{"lake.raw", 10}}));
    run();
    // Six messages give four further events. 202 is unexpected before the offer is accepted, and
    // 206 reports the rate. 205 marks file 0 as skipped without an event, but file 3 does not
    // exist in an offer of one, so that is unexpected. The first 207 has a key ending in 8 and
    // matches no transfer; the second cancels this one.
    buddy.send(forTheOffer(202, "\\file\\0\\size\\10\\mtime\\1") + forTheOffer(206, "\\rate\\5000") +
               forTheOffer(205, "\\file\\0\\reason\\2") + forTheOffer(205, "\\file\\3\\reason\\2") +
               BuddyClient::message(207, "", "\\xfer\\-5 7 8") + forTheOffer(207));
    run();
    std::vector<int> events;
    for (const TransferEvent& e : log.transfers) events.push_back(e.type);
    EXPECT_EQ(events, (std::vector<int>{TransferFilesOffered, TransferUnexpectedMessage, TransferRate,
                                        TransferUnexpectedMessage, TransferCancelled}));
    EXPECT_EQ(log.transfers[2].value, 5000);
    ASSERT_NE(transfer(), nullptr);
    EXPECT_EQ(PresenceTransferState(transfer()), TransferCancelledState);
    EXPECT_EQ(static_cast<TransferFile*>(DynArrayAt(transfer()->files, 0))->flags, TransferSkipped);
}

TEST_F(TransfersTest, ALostPeerFailsItsTransfers) {
    buddy.send(offer(1, {{"lake.raw", 10}}));
    run();
    // Closes the connection from the buddy's side while the offer is still waiting for an answer.
    PeerCloseNow(buddy.endpoint.connection);
    run();
    ASSERT_EQ(log.transfers.size(), 2u);
    EXPECT_EQ(log.transfers[1].type, TransferPeerLost);
    EXPECT_EQ(PresenceTransferState(transfer()), TransferFailedState);
    // The failed transfer remains but no longer points to its peer, so code using the peer must
    // check for null.
    EXPECT_EQ(PresenceTransferPeer(transfer()), nullptr);
}

}  // namespace
}  // namespace mv2::online::test
