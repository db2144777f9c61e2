/*
 * Plays one whole visit through a single session: search, login, status, incoming buddy events,
 * profile look-up and logout. Each step uses what the one before it left, such as the sender of a
 * message for the look-up. At the end the order of the messages the service received is compared,
 * together with the closed link and the wiped password.
 */
#include "online/presence/tests/presence_fixture.h"

namespace mv2::online::test {
namespace {

using testing::keyValue;
using testing::keyValuePairs;

// What the online front end does, end to end, against the simulated service.
class SessionFlow : public PresenceTest {
protected:
    // Its login callback sets the status once signed in.
    static void onSignedIn(PresenceHandle handle, void* data, void* user) {
        // The fixture's callback runs first, so the login is logged before the status is changed.
        // The status is updated from inside the callback, so the session must already accept calls
        // at that point.
        onLogin(handle, data, user);
        if (static_cast<PresenceLoginReply*>(data)->result == PresenceNoError) {
            PresenceUpdateStatus(handle, 4, "Chatting", "");
        }
    }
    std::vector<std::string> kinds() const {
        std::vector<std::string> k;
        // The first key of a message names its kind. front() needs at least one pair, so an empty
        // message must not get here.
        for (const auto& m : service.received()) k.push_back(keyValuePairs(m).front().first);
        return k;
    }
};

TEST_F(SessionFlow, ARiderSignsInMeetsBuddiesLooksUpSearchesAndSignsOut) {
    service.addAccount(
        {"Sculler", "s@example.com", "oars", 300, 301, "", {{"firstname", "Sam"}, {"lastname", "Skiff"}}});
    // Must be set before the login, after which the service sends these: the buddy list, then a
    // status and a text message from profile 300.
    service.afterLogin = {"\\bdy\\1\\list\\300\\final\\", "\\bm\\100\\f\\300\\msg\\|s|4|ss|Rowing|ls|Lake\\final\\",
                          "\\bm\\1\\f\\300\\msg\\Ready to race?\\final\\"};
    createSession();
    ASSERT_EQ(PresenceSearchProfiles(&session, nullptr, nullptr, "rider@example.com", nullptr, nullptr, 0, 1, &onSearch,
                                     &log),
              PresenceNoError);
    ASSERT_EQ(log.searchPages.size(), 1u);
    EXPECT_STREQ(log.searchPages[0][0].nick, "Rider");

    ASSERT_EQ(PresenceLogin(&session, "Rider", "rider@example.com", "secret", 0, 1, &onSignedIn, &log),
              PresenceNoError);
    processFor(5);  // the status request leaves; buddy events come in
    EXPECT_EQ(keyValue(service.received().back(), "statstring"), "Chatting");
    ASSERT_EQ(log.statuses.size(), 1u);
    BuddyStatusInfo status{};
    ASSERT_EQ(PresenceCopyBuddyStatus(&session, log.statuses[0].index, &status), PresenceNoError);
    EXPECT_STREQ(status.statusText, "Rowing");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].second, "Ready to race?");

    // This is the first look-up of the profile, so although the cache is allowed the request goes
    // to the server, as the list of kinds below shows.
    ASSERT_EQ(PresenceRequestProfileInfo(&session, log.messages[0].first, 1, 1, &onProfile, &log), PresenceNoError);
    ASSERT_EQ(log.profiles.size(), 1u);
    EXPECT_STREQ(log.profiles[0].nick, "Sculler");
    EXPECT_STREQ(log.profiles[0].firstName, "Sam");

    PresenceLogout(&session);
    // The service has to run once more to take in the logout message.
    service.pump();
    // The search is not in this list, because the service records searches separately.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"login", "status", "getprofile", "logout"}));
    EXPECT_EQ(record()->linkState, PresenceLinkClosed);
    EXPECT_EQ(record()->password[0], '\0') << "signed out, the password is gone";
}

}  // namespace
}  // namespace mv2::online::test
