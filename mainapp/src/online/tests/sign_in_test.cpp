/*
 * Signs riders in against a presence service and a web service simulated on the local machine, and
 * checks the profile list, the sign-in status, the stored name and password, buddy boxes and the
 * usage report. The fixture points the endpoints at the simulators and registers a pump that
 * serves both while a test waits. The usual path is to refresh the profiles, wait for the list,
 * sign in and wait until the attempt is no longer pending. Refreshing comes first because it opens
 * the presence session, without which a sign-in is refused.
 */
#include "mainapp/src/online/tests/online_fixture.h"
#include "online/http/http_client.h"
#include "testing/online/http_service.h"
#include "testing/online/presence_service.h"

#include <gtest/gtest.h>

namespace mv2::mainapp::test {
namespace {

using testing::PresenceService;

class SignInTest : public OnlineManagerTest {
protected:
    void SetUp() override {
        OnlineManagerTest::SetUp();
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(web.ok());
        endpoints.presenceHost = "127.0.0.1";
        // The simulators choose their ports themselves, so the numbers are read back here and set
        // as endpoints before a test touches the manager.
        endpoints.presencePort = service.managerPort();
        endpoints.searchHost = "127.0.0.1";
        endpoints.searchPort = service.searchPort();
        endpoints.motdUrl = web.base() + "/motd/motd.asp";
        online::OnlineSetEndpoints(endpoints);
        // Any web request gets the same plain success; the tests look at what was asked and not at
        // the answer.
        web.respond(
            [](const std::string&) { return testing::HttpService::Reply{testing::HttpService::reply(200, "ok")}; });
        pumps.push_back([this] {
            service.pump();
            web.pump();
        });
        const char* email = "rider@example.com";
        // Three accounts share one address and appear together in its profile list; Friend has
        // another address and stays out of it. The first number is the profile id: a usage report
        // sends Pacer's 101 as userid, and buddy messages name Friend as 200.
        service.addAccount({"Sculler", email, "oars", 100, 900, "", {{"firstname", "Ann"}, {"lastname", "Oar"}}});
        service.addAccount({"Pacer", email, "pace", 101, 901, "", {}});
        service.addAccount({"Stroke", email, "row", 102, 902, "", {}});
        service.addAccount({"Friend", "friend@example.com", "pw", 200, 903, "", {{"firstname", "Bo"}}});
        settings.OnlineEmailAddress = email;
    }
    void TearDown() override {
        online::HttpShutdown();
        OnlineManagerTest::TearDown();
    }
    // Collects the names and checks on the way that ids follow the row number, so row 2 must carry
    // "profile02". The result is empty both for an empty list and for none sent, so wait with
    // profilesSent first.
    std::vector<std::string> profileLabels() {
        std::vector<std::string> labels;
        const auto* list = menus.lastArray("gameSpyProfileList");
        if (!list) return labels;
        for (size_t i = 0; i < list->items.size(); ++i) {
            const auto& item = list->items[i];
            EXPECT_EQ(item.element, "gameSpyProfile");
            char id[32];
            std::snprintf(id, sizeof id, "profile%02zu", i);
            EXPECT_EQ(item.attributes.at(0), (std::pair<std::string, std::string>{"id", id}));
            labels.push_back(item.attributes.at(1).second);
        }
        return labels;
    }
    // The number is the total of lists sent since the start of the test, and the match is exact:
    // one list too many makes the wait fail.
    bool profilesSent(size_t lists) {
        return updateUntil([&] { return static_cast<size_t>(menus.count("gameSpyProfileList")) == lists; });
    }
    // Needs an open presence session. The wait ends on success and on refusal alike, so the caller
    // has to check the status. A failed assertion leaves this helper but not the test.
    void signIn(const std::string& nick, const std::string& password) {
        ASSERT_EQ(manager().SignIn(nick, password), 0);
        ASSERT_TRUE(updateUntil([&] { return !manager().SignInPending(); }));
    }

    PresenceService service{0, 0};
    testing::HttpService web;
};

TEST_F(SignInTest, ProfilesOfTheAddressAreListedWithTheLastUsedOneChosen) {
    settings.GSPlayerName = "Stroke";
    manager().RefreshProfiles("rider@example.com");
    ASSERT_TRUE(profilesSent(1));
    EXPECT_EQ(profileLabels(), (std::vector<std::string>{"Sculler", "Pacer", "Stroke"}));
    // Stroke is the third row, which is index 2 counted from zero.
    EXPECT_EQ(menus.ints.back(), (std::pair<std::string, int>{"currentGameSpyProfileIndex", 2}));
    EXPECT_NE(manager().presence(), nullptr);

    // An empty address lists nothing; the session stays.
    manager().RefreshProfiles("");
    ASSERT_TRUE(profilesSent(2));
    EXPECT_TRUE(profileLabels().empty());
    // With no rows there is nothing to match, and the index falls back to 0.
    EXPECT_EQ(menus.ints.back(), (std::pair<std::string, int>{"currentGameSpyProfileIndex", 0}));
    EXPECT_TRUE(menus.boxes.empty());
}

// One address can hold two profiles of one nickname: the first of them is chosen.
TEST_F(SignInTest, ARepeatedNicknameChoosesItsFirstProfile) {
    // Added last and therefore listed at index 3, while the choice must still fall on index 0.
    service.addAccount({"Sculler", "rider@example.com", "oars2", 103, 904, "", {}});
    settings.GSPlayerName = "Sculler";
    manager().RefreshProfiles("rider@example.com");
    ASSERT_TRUE(profilesSent(1));
    EXPECT_EQ(profileLabels(), (std::vector<std::string>{"Sculler", "Pacer", "Stroke", "Sculler"}));
    EXPECT_EQ(menus.ints.back(), (std::pair<std::string, int>{"currentGameSpyProfileIndex", 0}));
}

TEST_F(SignInTest, WithoutTheServiceThereIsNoPresenceAndNoSignIn) {
    // Only the answer of the availability service is set here; the refresh has to run the check
    // and find out by itself.
    availability.setStatus(OnlineSessionManager::GameName, 0x01);
    manager().RefreshProfiles("rider@example.com");
    ASSERT_TRUE(profilesSent(1));
    // An empty list is still sent, so the page gets an answer even though the service cannot be
    // used.
    EXPECT_TRUE(profileLabels().empty());
    ASSERT_EQ(menus.boxes.size(), 1u);
    EXPECT_EQ(menus.boxes[0].text,
              "Unable to access the Movantris 2 KT network at this time.  You will not be able to login or participate "
              "in multiplayer sessions via the Internet.  However, LAN sessions are available.");
    EXPECT_EQ(menus.boxes[0].icon, OnlineMenus::IconError);
    EXPECT_EQ(manager().presence(), nullptr);
    EXPECT_EQ(manager().SignIn("Sculler", "oars"), 5);
    // The sign-in was turned down before a connection to the presence service was tried.
    EXPECT_EQ(service.connectionsAccepted(), 0);
}

TEST_F(SignInTest, AFailedLoginKeepsNoPasswordAndShowsItsTextOnlyOnThePage) {
    // Starts from an empty password, so the later check proves that the wrong one was not stored.
    settings.GSPlayerPassword.clear();
    manager().RefreshProfiles("rider@example.com");
    ASSERT_TRUE(profilesSent(1));
    service.refusal = PresenceService::Refusal{260, "The password provided is incorrect.", true};
    signIn("Sculler", "wrong");
    EXPECT_EQ(menus.lastString("signInStatus"), "notSignedIn");
    EXPECT_EQ(menus.lastString("signInErrorMessage"), "The password provided is incorrect.");
    EXPECT_TRUE(settings.GSPlayerPassword.empty());
    // The name is kept even after a refusal, while the password is stored only when the sign-in
    // succeeds, as the second attempt shows.
    EXPECT_EQ(settings.GSPlayerName, "Sculler");
    EXPECT_FALSE(OnlineSessionManager::SignedIn());
    // One pending text is shown per update, so ten updates would bring out a box if one were
    // waiting.
    for (int i = 0; i < 10; ++i) manager().Update();
    EXPECT_TRUE(menus.boxes.empty()) << "the text was shown on the sign-in page";

    service.refusal.reset();
    // Uses the session opened above; a refusal does not call for a new refresh.
    signIn("Pacer", "pace");
    EXPECT_EQ(menus.lastString("signInStatus"), "signedIn");
    // While signed in, this field shows the nickname; signing out puts the address back.
    EXPECT_EQ(menus.lastString("emailAddress"), "Pacer");
    EXPECT_EQ(settings.GSPlayerPassword, "pace");
    EXPECT_TRUE(OnlineSessionManager::SignedIn());
    // The status goes out after the sign-in is reported, so the test keeps updating until the
    // service has received it.
    ASSERT_TRUE(updateUntil([&] {
        for (auto& m : service.received()) {
            if (m.find("\\status\\4\\") != std::string::npos && m.find("Chatting") != std::string::npos) return true;
        }
        return false;
    }));

    manager().SignOut();
    EXPECT_EQ(menus.lastString("emailAddress"), "rider@example.com");
    EXPECT_FALSE(OnlineSessionManager::SignedIn());
}

TEST_F(SignInTest, ASilentServiceEndsTheSignInAsFailed) {
    // An empty address lists no profiles but is enough to open the presence session.
    manager().RefreshProfiles("");
    ASSERT_TRUE(profilesSent(1));
    pumps.clear();  // the connection manager answers nothing from now on
    ASSERT_EQ(manager().SignIn("Sculler", "oars"), 0);
    EXPECT_TRUE(manager().SignInPending());
    // One second more than the manager's own limit, so that limit ends the attempt before the test
    // gives up.
    ASSERT_TRUE(updateUntil([&] { return !manager().SignInPending(); }, OnlineSessionManager::LoginLimitMs + 1000));
    EXPECT_EQ(menus.lastString("signInStatus"), "notSignedIn");
    EXPECT_TRUE(settings.GSPlayerPassword.empty());
}

TEST_F(SignInTest, BuddyEventsBecomeInformationBoxes) {
    manager().RefreshProfiles("rider@example.com");
    ASSERT_TRUE(profilesSent(1));
    signIn("Sculler", "oars");
    // Profile 200 is announced as a buddy before its first message arrives.
    service.send("\\bdy\\1\\list\\200\\final\\");
    const struct {
        const char* pushed;
        const char* shown;
    } cases[] = {
        {"\\bm\\1\\f\\200\\msg\\Race at eight?\\final\\", "Friend: Race at eight?"},
        {"\\bm\\2\\f\\200\\msg\\Add me|signed|0123456789abcdef0123456789abcdef\\final\\",
         "Friend (Bo ) sent a buddy request."},
        {"\\bm\\100\\f\\200\\msg\\|s|4|ss|Rowing|ls|Lake|ip|2130706433|p|6510\\final\\", "Friend's status is Rowing."},
        {"\\bm\\101\\f\\200\\msg\\|p|12350|l|Lake Course\\final\\", "Friend invites you to join Lake Course"},
        {"\\bm\\4\\f\\200\\final\\", "Friend accepts your buddy request."},
        {"\\bm\\6\\f\\200\\final\\", "Friend removed you from his/her buddy list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const size_t before = menus.boxes.size();
        service.send(c.pushed);
        // The exact count requires one box for each message, neither none nor two.
        ASSERT_TRUE(updateUntil([&] { return menus.boxes.size() == before + 1; }));
        EXPECT_EQ(menus.boxes.back().text, c.shown);
        EXPECT_EQ(menus.boxes.back().icon, OnlineMenus::IconInformation);
    }
}

TEST_F(SignInTest, UsageIsReportedForTheSignedInProfile) {
    manager().RefreshProfiles("rider@example.com");
    ASSERT_TRUE(profilesSent(1));
    signIn("Pacer", "pace");
    manager().TrackUsage();
    // The report is sent in the background, so its request line can be read only after the web
    // service has received it.
    ASSERT_TRUE(updateUntil([&] { return !web.heads().empty(); }));
    const std::string line = web.requestLine(0);
    EXPECT_NE(line.find("userid=101"), std::string::npos) << line;
    EXPECT_NE(line.find("productid=12350"), std::string::npos) << line;
    // The title is encoded for a query, with each space turned into a plus sign.
    EXPECT_NE(line.find("Movantris+2+KT+for+Rowing"), std::string::npos) << line;
}

}  // namespace
}  // namespace mv2::mainapp::test
