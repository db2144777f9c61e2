/*
 * Feeds a signed-in session raw server messages about buddies and checks what reaches the
 * callbacks, the buddy table and the status copy. SetUp logs in before each test body; push then
 * sends text from the local service and runs the session, after which the log and the session
 * record are read. Buddy lists go first wherever an index matters, since a status or a revocation
 * is judged against the positions the list gave out. Messages the client sends back are read from
 * what the service received.
 */
#include "online/presence/tests/presence_fixture.h"

#include <arpa/inet.h>

namespace mv2::online::test {
namespace {

using testing::keyValue;

class BuddiesTest : public PresenceTest {
protected:
    // The base SetUp has to come first: it installs the clock, the endpoints and the account that
    // this login depends on.
    void SetUp() override {
        PresenceTest::SetUp();
        createSession();
        ASSERT_EQ(login(), PresenceNoError);
    }
    // Three passes leave room for the text to cross the socket, be parsed and reach the callbacks.
    // One push may hold several messages, each ended by its own final key.
    void push(const std::string& raw) {
        service.send(raw);
        processFor(3);
    }
    // A buddy's index sits in whichever status record the profile has, plain or extended. The
    // result is -1 both for an unknown profile and for a known one with neither record, as after a
    // revocation.
    int indexOf(int profile) {
        PresenceProfile* p = PresenceFindProfile(record(), profile);
        if (!p) return -1;
        if (p->buddyStatus) return p->buddyStatus->index;
        return p->extendedStatus ? p->extendedStatus->index : -1;
    }
    // State 3 and "Racing" differ from the plain status a test sends before, so a replaced status
    // can be told from a kept one.
    static std::string extendedStatus(int profile) {
        return "\\bsi\\\\profile\\" + std::to_string(profile) +
               "\\state\\3\\bip\\2130706433\\bport\\6510\\hostip\\0\\hprivip\\0\\qport\\0\\hport\\0\\sessflags\\0"
               "\\rstatus\\Racing\\gameType\\row\\gameVnt\\\\gameMn\\Lake\\product\\12350\\qmodeflags\\0\\final\\";
    }
};

TEST_F(BuddiesTest, ARiderGetsTheBuddyListTheirStatusAndTheirMessages) {
    push("\\bdy\\3\\list\\201,202,203\\final\\");
    EXPECT_EQ(record()->buddyCount, 3);
    EXPECT_EQ(indexOf(201), 0);
    EXPECT_EQ(indexOf(202), 1);
    EXPECT_EQ(indexOf(203), 2);

    push("\\bm\\100\\f\\202\\date\\1700000000\\msg\\|s|4|ss|Rowing|ls|Lake Course|ip|2130706433|p|6510\\final\\");
    ASSERT_EQ(log.statuses.size(), 1u);
    EXPECT_EQ(log.statuses[0].profile, 202);
    EXPECT_EQ(log.statuses[0].index, 1);
    EXPECT_EQ(log.statuses[0].date, 1700000000u);
    BuddyStatusInfo info{};
    ASSERT_EQ(PresenceCopyBuddyStatus(&session, 1, &info), PresenceNoError);
    EXPECT_EQ(info.profile, 202);
    EXPECT_EQ(info.status, 4);
    EXPECT_STREQ(info.statusText, "Rowing");
    EXPECT_STREQ(info.locationText, "Lake Course");
    // The message carries address and port as plain decimals, while the copied info holds them in
    // network order: 2130706433 is 0x7F000001, which is 127.0.0.1.
    EXPECT_EQ(info.ip, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(info.port, htons(6510));

    push("\\bm\\1\\f\\203\\msg\\Race at eight?\\final\\");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], (std::pair<int, std::string>{203, "Race at eight?"}));

    push(extendedStatus(202));
    EXPECT_EQ(indexOf(202), 1) << "the extended status keeps the buddy's index";
    EXPECT_EQ(log.statuses.back().index, 1);
    ASSERT_EQ(PresenceCopyBuddyStatus(&session, 1, &info), PresenceNoError);
    EXPECT_STREQ(info.statusText, "Racing");
    EXPECT_EQ(info.status, 3);
}

// A rider without buddies or blocked players gets the lists with a count and no ids.
TEST_F(BuddiesTest, EmptyBuddyAndBlockedListsKeepTheRiderSignedIn) {
    for (const char* empty : {"\\bdy\\0\\final\\", "\\blk\\0\\final\\", "\\bdy\\-1\\final\\"}) {
        SCOPED_TRACE(empty);
        // All three lists go to the same session and the error log is not cleared between them, so
        // an error from one also fails those after it.
        push(empty);
        EXPECT_TRUE(log.errors.empty());
        EXPECT_NE(record()->linkState, PresenceDisconnected);
        EXPECT_EQ(record()->buddyCount, 0);
        EXPECT_EQ(record()->blockedCount, 0);
    }
    push("\\bdy\\2\\final\\");
    ASSERT_EQ(log.errors.size(), 1u) << "a list that names buddies must carry them";
    EXPECT_EQ(PresenceErrorCodeOf(&session), PresenceErrorParse);
}

TEST_F(BuddiesTest, ABlockedPlayersStatusChangesNothing) {
    push("\\bdy\\1\\list\\201\\final\\\\blk\\1\\list\\666\\final\\");
    push("\\bm\\100\\f\\666\\msg\\|s|4|ss|Here\\final\\");
    EXPECT_TRUE(log.statuses.empty());
    // The blocked player still has a profile entry, which this line dereferences; what must be
    // missing is the status.
    EXPECT_EQ(PresenceFindProfile(record(), 666)->buddyStatus, nullptr);
    EXPECT_EQ(record()->buddyCount, 1);
}

TEST_F(BuddiesTest, ARevocationKeepsTheIndexesDense) {
    push("\\bdy\\3\\list\\201,202,203\\final\\");
    // Removing 201 from index 0 moves the others down by one: 202 goes from 1 to 0 and 203 from 2
    // to 1.
    push("\\bm\\6\\f\\201\\final\\");
    EXPECT_EQ(log.revoked, std::vector<int>{201});
    EXPECT_EQ(record()->buddyCount, 2);
    EXPECT_EQ(indexOf(201), -1);
    EXPECT_EQ(indexOf(202), 0);
    EXPECT_EQ(indexOf(203), 1);
    BuddyStatusInfo info{};
    // Index 2 was valid while there were three buddies. With two left the range is 0 to 1, so the
    // old last index must be refused.
    EXPECT_EQ(PresenceCopyBuddyStatus(&session, 2, &info), PresenceParameterError);
    EXPECT_STREQ(PresenceErrorText(&session), "Invalid index.");
    EXPECT_EQ(PresenceCopyBuddyStatus(&session, 0, nullptr), PresenceParameterError);
    EXPECT_STREQ(PresenceErrorText(&session), "Invalid status.");
}

TEST_F(BuddiesTest, ARevocationStillQueuedWhenTheSessionEndsIsReleasedSafely) {
    push("\\bdy\\1\\list\\201\\final\\");
    // This sends without push, because push runs the passes that deliver every callback, and the
    // event would then be gone before the session is destroyed.
    service.send("\\bm\\6\\f\\201\\final\\");
    for (int i = 0; i < 3; ++i) {
        clock.runHooks();
        PresenceProcess(&session, 1);  // delivers nothing of buddies: the event stays queued
    }
    ASSERT_NE(record()->queueFirst, nullptr);
    PresenceDestroySession(&session);  // releasing it drops the buddy from a live table
    EXPECT_EQ(session, nullptr);
}

TEST_F(BuddiesTest, BuddyRequestsInvitationsAndAuthorisations) {
    // The text before "|signed|" is the reason given to the callback. The 32 characters after it
    // are kept on the profile as the request's signature.
    push("\\bm\\2\\f\\300\\msg\\Row with me|signed|0123456789abcdef0123456789abcdef\\final\\");
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0], (std::pair<int, std::string>{300, "Row with me"}));
    EXPECT_STREQ(PresenceFindProfile(record(), 300)->requestSignature, "0123456789abcdef0123456789abcdef");
    push("\\bm\\101\\f\\300\\msg\\|p|12350|l|Lake Course\\final\\\\bm\\4\\f\\300\\final\\");
    ASSERT_EQ(log.invites.size(), 1u);
    EXPECT_EQ(log.invites[0].productId, 12350);
    EXPECT_STREQ(log.invites[0].location, "Lake Course");
    EXPECT_EQ(log.authorized, std::vector<int>{300});
}

TEST_F(BuddiesTest, ARequestWithACutSignatureEndsTheLink) {
    // The signature here has 31 characters, one short of the full 32, and the whole message is
    // refused.
    push("\\bm\\2\\f\\300\\msg\\hi|signed|0123456789abcdef0123456789abcde\\final\\");
    EXPECT_TRUE(log.requests.empty());
    EXPECT_EQ(PresenceErrorCodeOf(&session), PresenceErrorParse);
    EXPECT_EQ(record()->linkState, PresenceDisconnected);
}

TEST_F(BuddiesTest, AStatusIsSentOnceAndItsBackslashesAsSlashes) {
    // The login has already left messages at the service, so the test counts from here. Two equal
    // updates must add just one.
    const size_t before = service.received().size();
    EXPECT_EQ(PresenceUpdateStatus(&session, 4, "Chatting", "a\\b"), PresenceNoError);
    EXPECT_EQ(PresenceUpdateStatus(&session, 4, "Chatting", "a\\b"), PresenceNoError);
    processFor(3);
    ASSERT_EQ(service.received().size(), before + 1);
    EXPECT_EQ(keyValue(service.received().back(), "locstring"), "a/b");
    EXPECT_EQ(keyValue(service.received().back(), "sesskey"), "10100");
    EXPECT_EQ(PresenceUpdateStatus(&session, 4, nullptr, ""), PresenceParameterError);
    EXPECT_STREQ(PresenceErrorText(&session), "Invalid statusString.");
}

TEST_F(BuddiesTest, APingThroughTheServerIsAnsweredThroughTheServer) {
    push("\\bm\\102\\f\\201\\msg\\\\final\\");
    // The extra passes give the answer time to leave the session and be picked up by the service's
    // pump.
    processFor(2);
    const std::string answer = service.received().back();
    EXPECT_EQ(keyValue(answer, "bm"), "103");
    EXPECT_EQ(keyValue(answer, "t"), "201");
    EXPECT_EQ(keyValue(answer, "msg"), "1");
}

}  // namespace
}  // namespace mv2::online::test
