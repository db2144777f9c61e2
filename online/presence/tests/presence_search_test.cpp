/*
 * Runs profile searches against the simulated search service, which needs a session but no login.
 * search() waits for the result, so by the time it returns the requests are in service.searches()
 * and the pages in the log. The tests cover how criteria are sent, how replies are parsed, how
 * further pages are fetched and how failures are reported. Some replace the service's answer
 * through searchReply to feed in replies it would not build itself.
 */
#include "online/presence/tests/presence_fixture.h"

namespace mv2::online::test {
namespace {

using testing::hasKey;
using testing::keyValue;

class SearchTest : public PresenceTest {
protected:
    void SetUp() override {
        PresenceTest::SetUp();
        createSession();  // searches need no login
    }
    int search(const char* nick, const char* email, int icq = 0) {
        // The last 1 makes the call wait until the search is over. Criteria passed as null, and an
        // ICQ number of 0, count as not given.
        return PresenceSearchProfiles(&session, nick, nullptr, email, nullptr, nullptr, icq, 1, &onSearch, &log);
    }
};

TEST_F(SearchTest, TheProfilesOfAnAddressAreFound) {
    service.addAccount({"Sculler", "rider@example.com", "x", 300, 301, "Sculler7", {{"firstname", "Sam"}}});
    ASSERT_EQ(search(nullptr, "Rider@EXAMPLE.com"), PresenceNoError);
    ASSERT_EQ(service.searches().size(), 1u);
    const std::string request = service.searches()[0];
    EXPECT_EQ(keyValue(request, "email"), "rider@example.com") << "sent in lower case";
    // A criterion that was not given is left out of the request, not sent empty. The first page
    // also carries no "skip".
    EXPECT_FALSE(hasKey(request, "nick"));
    EXPECT_FALSE(hasKey(request, "skip"));
    EXPECT_EQ(keyValue(request, "gamename"), "mv2ktrow");
    ASSERT_EQ(log.searchPages.size(), 1u);
    EXPECT_EQ(log.searchMore[0], PresenceSearchDone);
    // Two are found because the fixture's own account, profile 100, uses the same address; it
    // comes first.
    ASSERT_EQ(log.searchPages[0].size(), 2u);
    EXPECT_EQ(log.searchPages[0][0].profile, 100);
    EXPECT_STREQ(log.searchPages[0][0].nick, "Rider");
    EXPECT_STREQ(log.searchPages[0][1].uniqueNick, "Sculler7");
    EXPECT_STREQ(log.searchPages[0][1].firstName, "Sam");
    EXPECT_EQ(log.searchPages[0][1].namespaceId, 1);
}

TEST_F(SearchTest, CriteriaAreNeeded) {
    // An empty nick counts as none, just like null, and the search fails before a request is sent.
    EXPECT_EQ(search("", nullptr), PresenceParameterError);
    EXPECT_STREQ(PresenceErrorText(&session), "No search criteria.");
    EXPECT_TRUE(service.searches().empty());
    EXPECT_EQ(search(nullptr, nullptr, 12345), PresenceNoError) << "an ICQ number alone will do";
    EXPECT_EQ(keyValue(service.searches().back(), "icquin"), "12345");
}

TEST_F(SearchTest, TheSmallestReply) {
    // Gives only an id and a nick for its one profile, which is enough for a complete result.
    service.searchReply = "\\bsr\\5\\nick\\a\\bsrdone\\\\more\\0";
    ASSERT_EQ(search("a", nullptr), PresenceNoError);
    ASSERT_EQ(log.searchPages.size(), 1u);
    ASSERT_EQ(log.searchPages[0].size(), 1u);
    EXPECT_EQ(log.searchPages[0][0].profile, 5);
    EXPECT_STREQ(log.searchPages[0][0].nick, "a");
    EXPECT_EQ(log.searchMore[0], PresenceSearchDone);
}

TEST_F(SearchTest, MorePagesAreFetchedOneAfterTheOther) {
    // Three accounts share the address, so a page size of 1 takes three requests. The first has no
    // "skip", the next two skip 1 and 2 profiles, and the callback runs once for each page.
    service.searchPageSize = 1;
    service.addAccount({"Two", "rider@example.com", "x", 301, 0, "", {}});
    service.addAccount({"Three", "rider@example.com", "x", 302, 0, "", {}});
    ASSERT_EQ(search(nullptr, "rider@example.com"), PresenceNoError);
    EXPECT_EQ(log.searchMore, (std::vector<int>{PresenceMoreMatches, PresenceMoreMatches, PresenceSearchDone}));
    ASSERT_EQ(service.searches().size(), 3u);
    EXPECT_FALSE(hasKey(service.searches()[0], "skip"));
    EXPECT_EQ(keyValue(service.searches()[1], "skip"), "1");
    EXPECT_EQ(keyValue(service.searches()[2], "skip"), "2");
    ASSERT_EQ(log.searchPages.size(), 3u);
    EXPECT_STREQ(log.searchPages[2][0].nick, "Three");
}

TEST_F(SearchTest, AServerThatAlwaysHasMoreOfNothingIsNotFollowed) {
    // Announces more while giving no profile, so the number to skip would never grow and asking on
    // would never end. The search stops after this one request and reports itself as done.
    service.searchReply = "\\bsrdone\\\\more\\1";
    ASSERT_EQ(search("a", nullptr), PresenceNoError);
    EXPECT_EQ(service.searches().size(), 1u);
    EXPECT_EQ(log.searchMore, std::vector<int>{PresenceSearchDone});
}

TEST_F(SearchTest, FailuresOfTheSearch) {
    // A reply that cannot be parsed is fatal, while a server error or an unreachable server is
    // not. The last case changes the endpoints and nothing in this test sets them back, so a case
    // added after it would not reach the service either.
    const struct {
        const char* name;
        std::function<void()> arrange;
        int result;
        int code;
        const char* text;
        bool fatal;
    } cases[] = {
        {"a reply of another shape", [&] { service.searchReply = "\\nick\\a\\bsrdone\\\\more\\0"; },
         PresenceNetworkError, PresenceErrorParse, "Error reading from the search server.", true},
        {"a server error", [&] { service.searchReply = "\\error\\\\err\\1\\errmsg\\Database down."; },
         PresenceNetworkError, PresenceErrorSearchConnect,
         "There was an error reading from the profile database. Online sessions are not available.", false},
        {"no search manager",
         [] {
             OnlineEndpoints e = OnlineCurrentEndpoints();
             e.searchPort = 1;
             OnlineSetEndpoints(e);
         },
         PresenceServerError, PresenceErrorSearchConnect, "Could not connect to the search manager.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // A new log for each case, so that the errors checked below come from this search and not
        // from the one before.
        log = PresenceLog{};
        EXPECT_EQ(search("a", nullptr), c.result);
        EXPECT_EQ(PresenceErrorCodeOf(&session), c.code);
        EXPECT_STREQ(PresenceErrorText(&session), c.text);
        ASSERT_FALSE(log.errors.empty());
        EXPECT_EQ(log.errors.back().fatal, c.fatal ? 1 : 0);
        // A failed search must also take its operation off the list.
        EXPECT_EQ(record()->operations, nullptr) << "nothing is left waiting";
        // Removes the prepared reply, so that the next case does not inherit it.
        service.searchReply.reset();
    }
}

}  // namespace
}  // namespace mv2::online::test
