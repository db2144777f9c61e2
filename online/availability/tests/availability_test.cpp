/*
 * Runs the availability check against a local UDP service and a fake clock, so timeouts pass
 * without real waiting. The service reads requests and answers only when it is pumped, and time
 * moves only when a test moves it; each test therefore sets the order of send, answer and poll
 * itself. The check keeps its state in a static record that outlives a test, which is why the
 * first test depends on its place.
 */
#include "online/availability/availability.h"

#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/online_clock.h"
#include "testing/fake_clock.h"
#include "testing/online/availability_service.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <string>
#include <vector>

namespace mv2::online {
namespace {

using testing::AvailabilityService;

class AvailabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ok());
        OnlineSetClock(&clock);
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.availabilityHost = "127.0.0.1";
        e.availabilityPort = service.address().port;
        OnlineSetEndpoints(e);
    }
    void TearDown() override {
        // The clock is a member of the fixture, so the global pointer to it must be dropped before
        // the fixture is destroyed.
        OnlineSetClock(nullptr);
        OnlineResetEndpoints();
        SetHostResolver(nullptr);
    }
    // Polls every 5 ms, as the callers do, until the check answers (bounded).
    int pollToTheEnd() {
        // 2000 rounds of 5 ms are 10 seconds of fake time, well above the roughly 4 seconds a
        // silent service takes. The -1 below matches no result, so a check that never ends fails
        // the comparison.
        for (int i = 0; i < 2000; ++i) {
            // Pumping first gives the service the chance to answer the last request before the
            // poll looks for a reply.
            service.pump();
            if (int result = AvailabilityCheckPoll()) return result;
            clock.advanceMs(5);
        }
        return -1;
    }

    testing::FakeClock clock{1000};
    AvailabilityService service;
};

TEST_F(AvailabilityTest, NothingIsAvailableBeforeTheFirstCheck) {
    // Runs first in this program: the stored result starts at "no answer".
    EXPECT_EQ(AvailabilityCheckResult(), AvailabilityWaiting);
    EXPECT_STREQ(OnlineCurrentGameName(), "");
}

TEST_F(AvailabilityTest, RequestNamesTheGame) {
    AvailabilityCheckStart("re2doduz");
    service.pump();
    // The 0x09 and four zero bytes, then the name with its terminator: 14 bytes.
    const std::vector<uint8_t> expected = {0x09, 0, 0, 0, 0, 'r', 'e', '2', 'd', 'o', 'd', 'u', 'z', 0};
    ASSERT_EQ(service.rawRequests().size(), 1u);
    EXPECT_EQ(service.rawRequests()[0], expected);
    EXPECT_STREQ(OnlineCurrentGameName(), "re2doduz");
    EXPECT_EQ(pollToTheEnd(), AvailabilityAvailable);
}

TEST_F(AvailabilityTest, AnswersFollowTheStatusBits) {
    const struct {
        uint8_t status;
        int result;
    } cases[] = {
        {0x00, AvailabilityAvailable},   {0x01, AvailabilityUnavailable}, {0x02, AvailabilityTemporarilyUnavailable},
        {0x03, AvailabilityUnavailable},  // "down" wins over "down for a while"
        {0x04, AvailabilityAvailable},   {0xFC, AvailabilityAvailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        service.setStatus("mv2ktrow", c.status);
        AvailabilityCheckStart("mv2ktrow");
        EXPECT_EQ(pollToTheEnd(), c.result);
        EXPECT_EQ(AvailabilityCheckResult(), c.result);
        // The clock starts each case at 1000, so the limit leaves less than 100 ms, far below the
        // 2000 ms of the resend.
        EXPECT_LT(clock.milliseconds(), 1100u) << "an answer ends the check without waiting";
        // Turning the clock back is fine between checks, because the next start stamps its send
        // time anew.
        clock.setMs(1000);
    }
}

// The request goes out at 1000. At 3000 exactly 2000 ms have passed and nothing happens; at 3001
// the resend goes out and restarts the wait. At 5001 the check still waits, and at 5002 it gives
// up.
TEST_F(AvailabilityTest, SilentServiceGetsOneResendThenCountsAsAvailable) {
    service.setReply(AvailabilityService::Reply::Silent);
    AvailabilityCheckStart("mv2ktrow");
    clock.advanceMs(2000);
    service.pump();
    EXPECT_EQ(AvailabilityCheckPoll(), AvailabilityWaiting);
    EXPECT_EQ(service.requests().size(), 1u) << "no resend at exactly 2000 ms";
    clock.advanceMs(1);
    EXPECT_EQ(AvailabilityCheckPoll(), AvailabilityWaiting);
    service.pump();
    EXPECT_EQ(service.requests().size(), 2u);
    clock.advanceMs(2000);
    EXPECT_EQ(AvailabilityCheckPoll(), AvailabilityWaiting);
    clock.advanceMs(1);
    EXPECT_EQ(AvailabilityCheckPoll(), AvailabilityAvailable);
    service.pump();
    EXPECT_EQ(service.requests().size(), 2u) << "exactly two requests";
}

TEST_F(AvailabilityTest, RepliesThatAreNotTheEndpointsAnswerAreIgnored) {
    // Each kind fails a different test in answerOf: the length of at least 7, the sender's port,
    // and the three header bytes.
    for (auto reply : {AvailabilityService::Reply::SixBytes, AvailabilityService::Reply::FromOtherPort,
                       AvailabilityService::Reply::WrongHeader}) {
        SCOPED_TRACE(int(reply));
        service.setReply(reply);
        service.setStatus("mv2ktrow", 0x01);  // would say "down" if it were taken
        // The service keeps its requests over the whole loop, so each round counts from where the
        // last one ended.
        const size_t before = service.requests().size();
        AvailabilityCheckStart("mv2ktrow");
        EXPECT_EQ(pollToTheEnd(), AvailabilityAvailable);
        EXPECT_EQ(service.requests().size() - before, 2u) << "the ignored replies leave the check waiting";
    }
}

TEST_F(AvailabilityTest, LongestGameNameFitsWithItsTerminator) {
    const std::string longest(63, 'g');
    AvailabilityCheckStart(longest.c_str());
    EXPECT_EQ(std::string(OnlineCurrentGameName()), longest);
    service.pump();
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.rawRequests()[0].size(), 5u + 63u + 1u);
    EXPECT_EQ(service.requests()[0], longest);

    // 65 characters go in and 63 are kept, so the request is again 69 bytes long and still ends in
    // its terminator.
    AvailabilityCheckStart((longest + "XY").c_str());
    EXPECT_EQ(std::string(OnlineCurrentGameName()), longest) << "a longer name is cut to 63 characters";
    service.pump();
    EXPECT_EQ(service.requests().back(), longest);
    EXPECT_EQ(service.malformed(), 0);
}

TEST_F(AvailabilityTest, UnresolvableEndpointSendsNothingAndAnswersAvailable) {
    OnlineEndpoints e = OnlineCurrentEndpoints();
    e.availabilityHost = "{game}.available.invalid";
    OnlineSetEndpoints(e);
    // The resolver is replaced so that the failure does not depend on the machine's own name
    // lookup.
    SetHostResolver([](const char*) -> uint32_t { return INADDR_NONE; });
    AvailabilityCheckStart("mv2ktrow");
    // The clock has not moved: the answer comes from the closed socket and not from a timeout.
    EXPECT_EQ(AvailabilityCheckPoll(), AvailabilityAvailable);
    service.pump();
    EXPECT_TRUE(service.rawRequests().empty());
}

}  // namespace
}  // namespace mv2::online
