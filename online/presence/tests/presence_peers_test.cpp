/*
 * Exercises direct messages between the session and a buddy, in both directions. For incoming
 * traffic the buddy proves itself with a digest, and the tests check what the session delivers,
 * answers or closes. For outgoing traffic the session learns the buddy's address from server
 * messages, asks the server for the profile and authenticates itself. Where no one answers, the
 * text falls back to the server; where the buddy refuses twice, the attempt ends with an error.
 */
#include "online/presence/tests/presence_peer_fixture.h"

namespace mv2::online::test {
namespace {

using testing::keyValue;
using testing::PresenceService;

TEST_F(PeersTest, TheSignatureIsTheDigestOfPasswordAndBothProfiles) {
    // The digest runs over the receiver's password, the receiver's profile and the sender's
    // profile, in that order: "secret", 100, 200 here. In the other direction the same rule gives
    // "pw", 200, 100.
    EXPECT_EQ(PresenceService::md5("secret100200"), rightSignature);
    authenticate();
    buddy.send(BuddyClient::message(1, "hello"));
    run();
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], (std::pair<int, std::string>{200, "hello"}));
    EXPECT_EQ(session->peers->profile, 200);
}

TEST_F(PeersTest, AWrongSignatureIsRefusedAndThePeerClosesInThatPass) {
    ASSERT_EQ(buddy.connectTo(UdpLayerLocalPort()), PeerSuccess);
    run();
    buddy.send(BuddyClient::auth(200, std::string(32, '0')));
    // Steps by hand instead of calling run(), which would make 20 passes and hide a peer that
    // closes late. The loop stops at the pass that brings the reply, so the peer count is taken in
    // that very pass.
    for (int i = 0; i < 20 && buddy.received().empty(); ++i) {
        buddy.think();
        service.pump();
        PresenceProcess(&session, 0);
        if (!buddy.received().empty()) {
            EXPECT_EQ(peers(), 0) << "closed in the pass that refused it";
        }
    }
    EXPECT_EQ(buddy.received(), "\\anack\\\\final\\");
    buddy.send(BuddyClient::message(1, "sneaky"));
    run();
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PeersTest, TheDeclaredLengthIsCheckedAgainstWhatArrived) {
    // A length of 50 with only "hello" behind it is not an error: the session keeps the peer open
    // and delivers nothing while the rest may still come. A malformed length, or a payload whose
    // next byte is 'X' instead of NUL, closes the peer.
    const struct {
        const char* name;
        std::string bytes;
        bool closes;
        size_t delivered;
    } cases[] = {
        {"a payload not followed by NUL", BuddyClient::message(1, "hello", "", 'X'), true, 0},
        {"a length beyond what came", "\\m\\1\\len\\50\\msg\\\nhello", false, 0},
        {"a length that is no number", "\\m\\1\\len\\5x\\msg\\\nhello", true, 0},
        {"a negative length", "\\m\\1\\len\\-3\\msg\\\nhello", true, 0},
        {"a header that does not end with msg", "\\m\\1\\len\\5\\\nhello", true, 0},
        {"two messages at once", BuddyClient::message(1, "a") + BuddyClient::message(1, "b"), false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.messages.clear();
        BuddyClient other;  // a buddy of its own for each case, from a port of its own
        // The hook refers to a local of this iteration, so it must be popped before the client
        // goes out of scope. Being the last one pushed, it is the one pop_back() removes, and the
        // fixture's own hook stays.
        clock.hooks.push_back([&] { other.think(); });
        authenticate(other);
        other.send(c.bytes);
        run();
        EXPECT_EQ(peers(), c.closes ? 0 : 1);
        EXPECT_EQ(log.messages.size(), c.delivered);
        // Drops the peer of the cases that stay open, so that the next case counts from zero
        // again.
        PresenceFreePeers(session);
        clock.hooks.pop_back();
    }
}

TEST_F(PeersTest, PingsAndKeyRequestsAreAnsweredOnThePeer) {
    authenticate();
    // Both requests go out in one send and are answered in the order sent: 102 by 103, 104 by 105.
    buddy.send(BuddyClient::message(102, "") + BuddyClient::message(104, ""));
    run();
    EXPECT_EQ(buddy.received(),
              "\\aack\\\\final\\" + BuddyClient::message(103, "1") + BuddyClient::message(105, "\\keys\\0"));
}

TEST_F(PeersTest, AMessageForAPeerThatNeverAnswersGoesThroughTheServer) {
    // Profile 200 has a message-layer port where nobody listens.
    service.addAccount({"Buddy", "b@example.com", "pw", 200, 201, "", {}});
    service.send(
        "\\bdy\\1\\list\\200\\final\\\\bsi\\\\profile\\200\\state\\1\\bip\\2130706433\\bport\\9"
        "\\hostip\\0\\hprivip\\0\\qport\\0\\hport\\0\\sessflags\\0\\rstatus\\\\gameType\\\\gameVnt\\\\gameMn\\"
        "\\product\\0\\qmodeflags\\0\\final\\");
    run(3);
    // A result of 0 means the message was accepted, not that it arrived; here it waits while the
    // session tries to reach the peer.
    ASSERT_EQ(PresenceSendToPeer(session, 200, 1, "see you on the water", 20, false), 0);
    run(3);
    EXPECT_EQ(keyValue(service.received().back(), "getprofile"), "") << "the signature is asked for first";
    EXPECT_EQ(keyValue(service.received().back(), "profileid"), "200");
    // Makes at most 200 times 5 passes and ends early once the session gives the peer up, so a
    // peer that never goes away fails the next check instead of hanging the test.
    for (int i = 0; i < 200 && peers() > 0; ++i) run(5);
    EXPECT_EQ(peers(), 0);
    run(3);  // the next pass sends it
    const std::string relayed = lastServerMessage();
    EXPECT_EQ(keyValue(relayed, "bm"), "1");
    EXPECT_EQ(keyValue(relayed, "t"), "200");
    EXPECT_EQ(keyValue(relayed, "msg"), "see you on the water");
}

TEST_F(PeersTest, TwoRefusalsOfOurAuthenticationEndIt) {
    service.addAccount({"Buddy", "b@example.com", "pw", 200, 201, "", {}});
    service.send("\\bdy\\1\\list\\200\\final\\\\bsi\\\\profile\\200\\state\\1\\bip\\2130706433\\bport\\" +
                 std::to_string(buddy.port()) +
                 "\\hostip\\0\\hprivip\\0\\qport\\0\\hport\\0\\sessflags\\0\\rstatus\\\\gameType\\\\gameVnt\\\\gameMn\\"
                 "\\product\\0\\qmodeflags\\0\\final\\");
    run(3);
    ASSERT_EQ(PresenceSendToPeer(session, 200, 1, "hi", 2, false), 0);
    int refusals = 0;
    for (int i = 0; i < 100 && refusals < 2; ++i) {
        run(2);
        const std::string got = buddy.received();
        // Each "\auth\" it gets is answered with a refusal.
        size_t count = 0;
        // received() keeps the whole history, so the count covers each request so far. A count
        // above the refusals already sent means a new one came in: at 1 against 0 the first
        // refusal goes out, at 2 against 1 the second.
        for (size_t at = got.find("\\auth\\"); at != std::string::npos; at = got.find("\\auth\\", at + 1)) ++count;
        if (static_cast<int>(count) > refusals) {
            // rfind picks the latest request, which must carry the right signature on the retry as
            // well.
            EXPECT_EQ(keyValue(got.substr(got.rfind("\\auth\\")), "sig"),
                      PresenceService::md5("pw" + std::string("200") + "100"));
            buddy.send("\\anack\\\\final\\");
            ++refusals;
        }
    }
    run(10);
    EXPECT_EQ(refusals, 2);
    EXPECT_STREQ(PresenceErrorText(&session), "Error getting buddy authorization.");
    EXPECT_EQ(peers(), 0);
}

}  // namespace
}  // namespace mv2::online::test
