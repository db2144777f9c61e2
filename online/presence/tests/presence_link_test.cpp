/*
 * Checks how a session treats its link to the server: messages split or joined by the stream, idle
 * time, server errors, a closed or silent server, and what is left behind at the end. Most tests
 * sign in, send raw text or move the clock, then read the link state, the log and what the service
 * received. Minutes pass on the hooked clock, not in real time.
 */
#include "online/presence/tests/presence_fixture.h"

#include <filesystem>

namespace mv2::online::test {
namespace {

using testing::keyValuePairs;

class LinkTest : public PresenceTest {
protected:
    // Signing in is not part of SetUp, because some tests need the time before it: one with no
    // session at all, one with a session that never connected.
    void signIn() {
        createSession();
        ASSERT_EQ(login(), PresenceNoError) << PresenceErrorText(&session);
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : log.messages) texts.push_back(m.second);
        return texts;
    }
    // The first key tells what kind of message it is, such as "logout". The service must have
    // received at least one.
    std::string firstKeyOfLast() const { return keyValuePairs(service.received().back()).front().first; }
};

TEST_F(LinkTest, NoSessionWhileTheServiceIsDown) {
    availability.setStatus("mv2ktrow", 0x01);
    // SetUp has already found the service available, so the check must run again to pick up the
    // new status.
    AvailabilityCheckStart("mv2ktrow");
    for (int i = 0; i < 100 && AvailabilityCheckPoll() == AvailabilityWaiting; ++i) availability.pump();
    ASSERT_EQ(AvailabilityCheckResult(), AvailabilityUnavailable);
    // A marker value that is never dereferenced. Finding it unchanged shows that a refused
    // creation does not write to the caller's pointer.
    PresenceSession* untouched = reinterpret_cast<PresenceSession*>(0x1234);
    EXPECT_EQ(PresenceCreateSession(&untouched, 12350, 1, 0), PresenceParameterError);
    EXPECT_EQ(untouched, reinterpret_cast<PresenceSession*>(0x1234));
    EXPECT_EQ(PresenceCreateSession(nullptr, 12350, 1, 0), PresenceParameterError);
}

TEST_F(LinkTest, MessagesAreHandledWhenTheirEndArrives) {
    signIn();
    // Two whole messages and the start of a third, cut inside the sender's number: "2" here and
    // "00" in the next send must join to 200.
    service.send("\\bm\\1\\f\\200\\msg\\one\\final\\\\bm\\1\\f\\200\\msg\\two\\final\\\\bm\\1\\f\\2");
    processFor(2);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"one", "two"}));
    // This piece stops inside the final key, so the message is still incomplete until "al" and the
    // closing backslash arrive.
    service.send("00\\msg\\three\\fin");
    processFor(2);
    EXPECT_EQ(log.messages.size(), 2u) << "half a message waits";
    service.send("al\\");
    processFor(2);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(log.messages[2].first, 200);
}

TEST_F(LinkTest, AReplyToNoOperationIsDropped) {
    signIn();
    // The blocking login is already complete, so no operation with id 7 is waiting for this reply.
    service.send("\\pi\\\\profileid\\100\\sig\\x\\id\\7\\final\\");
    processFor(3);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(record()->linkState, PresenceLoggedIn);
}

TEST_F(LinkTest, AQuietLinkGetsAKeepAliveAfterTwoMinutes) {
    signIn();
    processFor(2);
    const size_t before = service.received().size();
    // One millisecond more than two minutes, 120000 ms, so the idle limit has just passed.
    clock.advanceMs(120001);
    PresenceProcess(&session, 0);  // queues it
    service.pump();
    EXPECT_EQ(service.received().size(), before);
    PresenceProcess(&session, 0);  // sends it
    service.pump();
    ASSERT_EQ(service.received().size(), before + 1);
    EXPECT_EQ(service.received().back(), "\\ka\\");
    processFor(5);
    EXPECT_EQ(service.received().size(), before + 1) << "one keep-alive only";
}

TEST_F(LinkTest, ServerErrorsCloseTheLinkOnlyWhenFatal) {
    signIn();
    service.send("\\error\\\\err\\1\\errmsg\\Slow down.\\final\\");
    processFor(2);
    EXPECT_EQ(record()->linkState, PresenceLoggedIn);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].result, PresenceServerError);
    EXPECT_EQ(log.errors[0].fatal, 0);
    EXPECT_EQ(log.errorTexts[0], "Slow down.");
    // The fatal key has an empty value; its presence alone makes the error end the link.
    service.send("\\error\\\\err\\256\\fatal\\\\errmsg\\Logged in elsewhere.\\final\\");
    processFor(2);
    EXPECT_EQ(record()->linkState, PresenceDisconnected) << "closed and reset at the end of the pass";
    EXPECT_EQ(PresenceErrorCodeOf(&session), 256);
}

TEST_F(LinkTest, AServerThatClosesTheLinkIsReported) {
    signIn();
    service.closeClients();
    processFor(2);
    EXPECT_EQ(PresenceErrorCodeOf(&session), PresenceErrorServerClosed);
    EXPECT_EQ(record()->linkState, PresenceDisconnected);
}

TEST_F(LinkTest, AnEndlessMessageIsRefused) {
    signIn();
    // The text is 1126400 characters long and has no final key, so it never becomes a message. The
    // session has to give up instead of storing input without end.
    service.send("\\bm\\1\\f\\200\\msg\\" + std::string(1100 * 1024, 'x'));
    processFor(40);
    EXPECT_EQ(PresenceErrorCodeOf(&session), PresenceErrorParse);
    EXPECT_EQ(record()->linkState, PresenceDisconnected);
    EXPECT_EQ(record()->input.length, 0);
}

TEST_F(LinkTest, ABlockingRequestGivesUpOnASilentServerAfterAMinute) {
    signIn();
    service.answerProfiles = false;
    // The account exists, so the failure can come only from the silence and not from an unknown
    // profile.
    service.addAccount({"Other", "o@example.com", "pw", 300, 301, "", {}});
    const uint32_t start = clock.milliseconds();
    EXPECT_EQ(PresenceRequestProfileInfo(&session, 300, 0, 1, &onProfile, &log), PresenceNetworkError);
    EXPECT_GE(clock.milliseconds() - start, 60000u);
    EXPECT_LT(clock.milliseconds() - start, 61000u);
    EXPECT_STREQ(PresenceErrorText(&session), "The server did not answer in time.");
}

TEST_F(LinkTest, OnlyAConnectedSessionWritesTheCache) {
    createSession();
    PresenceDestroySession(&session);
    EXPECT_FALSE(std::filesystem::exists(dataRoot.path() / "gp.info"));
    signIn();
    PresenceDestroySession(&session);
    EXPECT_EQ(session, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dataRoot.path() / "gp.info"));
    // The pump lets the service read the logout that destroying the session sent.
    service.pump();
    EXPECT_EQ(firstKeyOfLast(), "logout");
}

}  // namespace
}  // namespace mv2::online::test
