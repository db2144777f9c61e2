/*
 * Checks signing in: the contents of the login request, the server's proof, the reports of failed
 * logins, the ids kept in the cache and the argument checks. A test prepares the service with an
 * account, a challenge, a refusal or a wrong proof, makes a blocking login, then reads the request
 * through lastLogin and the outcome from the result, the error text and the log. Tests that
 * replace the random source must clear it themselves, because the fixture's TearDown does not.
 */
#include "online/core/os_random.h"
#include "online/presence/tests/presence_fixture.h"

#include <cstring>

namespace mv2::online::test {
namespace {

using testing::keyValue;
using testing::keyValuePairs;
using testing::PresenceService;

class LoginTest : public PresenceTest {
protected:
    // The last login request the connection manager got.
    std::string lastLogin() const {
        // The search runs from the newest message back, since status updates or a logout may have
        // followed the login. Only messages that begin with the login key count, and the result is
        // empty if there is none.
        for (auto it = service.received().rbegin(); it != service.received().rend(); ++it)
            if (it->rfind("\\login\\", 0) == 0) return *it;
        return {};
    }
    // Looks at the first character only, so a password cleared to an empty string counts as not
    // kept. Without a session the answer is false.
    bool passwordKept() const { return session && session->password[0] != '\0'; }
};

TEST_F(LoginTest, TheResponseAndProofFollowThePasswordDigest) {
    // A client challenge of 32 "A" (zero bytes) and the server's "BBBBBBBBBB".
    OnlineSetSecureRandomSource([](void* buffer, size_t length) {
        std::memset(buffer, 0, length);
        return 0;
    });
    // Both challenges must be fixed before the login, because the response and the proof are
    // computed from them and could not be compared with constants otherwise.
    service.challenge = "BBBBBBBBBB";
    createSession();
    EXPECT_EQ(login(), PresenceNoError) << PresenceErrorText(&session);
    OnlineSetSecureRandomSource(nullptr);

    // A known MD5 value is checked first, so a fault in the service's own digest is not mistaken
    // for one in the client.
    EXPECT_EQ(PresenceService::md5("secret"), "5eb65d433a752f20d1da4eb86c784c8a");
    const std::string request = lastLogin();
    EXPECT_EQ(keyValue(request, "challenge"), std::string(32, 'A'));
    EXPECT_EQ(keyValue(request, "user"), "Rider@rider@example.com") << "the nick keeps its case, the address not";
    EXPECT_EQ(keyValue(request, "response"), "97889dd1018d10b491573da944d35e6d");
    EXPECT_EQ(PresenceService::response("secret", "Rider@rider@example.com", "BBBBBBBBBB", std::string(32, 'A')),
              "eeaf8770e14c1b0deca8f98f6d8228e3")
        << "the proof the client accepted";
    ASSERT_EQ(log.logins.size(), 1u);
    EXPECT_EQ(log.logins[0].result, PresenceNoError);
    EXPECT_EQ(log.logins[0].profile, 100);
    // This account has no unique nick, so the callback gets an empty string and not a null
    // pointer.
    EXPECT_STREQ(log.logins[0].uniqueNick, "");
    EXPECT_EQ(record()->linkState, PresenceLoggedIn);
    EXPECT_EQ(record()->userId, 900);
}

TEST_F(LoginTest, AUniqueNickFromTheServerIsTheIdentityOfTheProof) {
    // The player signs in with nick and address, while the account also has the unique nick
    // "Sculler7". The client must accept a proof made for a name it first learns from the server's
    // reply, so a successful login is the real check here.
    service.addAccount({"Sculler", "s@example.com", "oars", 200, 901, "Sculler7", {}});
    createSession();
    ASSERT_EQ(login("Sculler", "s@example.com", "oars"), PresenceNoError) << PresenceErrorText(&session);
    EXPECT_STREQ(log.logins.back().uniqueNick, "Sculler7");
    EXPECT_STREQ(record()->uniqueNick, "Sculler7");
}

TEST_F(LoginTest, TheRequestCarriesItsKeysInOrder) {
    createSession();
    // Called directly and not through login, because the firewall argument has to be 1.
    ASSERT_EQ(PresenceLogin(&session, "Rider", "rider@example.com", "secret", 1, 1, &onLogin, &log), PresenceNoError);
    std::vector<std::string> keys;
    // The keys are collected in the order sent and compared as one list, so a missing, extra or
    // moved key fails the test.
    for (const auto& kv : keyValuePairs(lastLogin())) keys.push_back(kv.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"login", "challenge", "user", "partnerid", "response", "firewall", "port",
                                              "productid", "gamename", "namespaceid", "sdkrevision", "quiet", "id"}));
    EXPECT_EQ(keyValue(lastLogin(), "firewall"), "1");
    EXPECT_EQ(keyValue(lastLogin(), "port"), "0") << "behind a firewall no port is announced";
    EXPECT_EQ(keyValue(lastLogin(), "gamename"), "mv2ktrow");
    EXPECT_EQ(keyValue(lastLogin(), "productid"), "12350");
}

TEST_F(LoginTest, WhatAPlayerTypesCannotEndOrExtendAMessage) {
    // The account is stored with slashes because the client turns each typed backslash into a
    // slash before sending; the login below matches it only after that change.
    service.addAccount({"Ri/final/der", "x@example.com", "pw", 300, 301, "", {}});
    createSession();
    EXPECT_EQ(login("Ri\\final\\der", "x@example.com", "pw"), PresenceNoError);
    EXPECT_EQ(keyValue(lastLogin(), "user"), "Ri/final/der@x@example.com");
    // The id is the last key of the request. Had the typed "\final\" gone out unchanged, the
    // message would have ended inside the nick and the id would be lost.
    EXPECT_EQ(keyValue(lastLogin(), "id"), "1") << "the request went out whole";
    // The typed text tries to end the message and add a second status of 9. After the change it is
    // one harmless value, and the status stays 4.
    EXPECT_EQ(PresenceUpdateStatus(&session, 4, "away\\final\\\\status\\9", "home"), PresenceNoError);
    processFor(3);
    const std::string status = service.received().back();
    EXPECT_EQ(keyValue(status, "statstring"), "away/final//status/9");
    EXPECT_EQ(keyValue(status, "status"), "4");
}

TEST_F(LoginTest, AnAddressTypedInCapitalsGivesTheSameResponse) {
    // With the client's challenge and the server's both fixed, the spelling of the address is the
    // only thing that differs between the two logins, so equal responses prove it has no effect.
    OnlineSetSecureRandomSource([](void* buffer, size_t length) {
        std::memset(buffer, 0, length);
        return 0;
    });
    service.challenge = "BBBBBBBBBB";
    createSession();
    ASSERT_EQ(login("Rider", "rider@example.com"), PresenceNoError);
    const std::string lower = keyValue(lastLogin(), "response");
    // A connected session refuses another login, so it has to log out before the second try.
    PresenceLogout(&session);
    ASSERT_EQ(login("Rider", "RIDER@EXAMPLE.COM"), PresenceNoError);
    OnlineSetSecureRandomSource(nullptr);
    EXPECT_EQ(keyValue(lastLogin(), "response"), lower);
}

TEST_F(LoginTest, ASecondLoginNeedsALogoutFirst) {
    createSession();
    ASSERT_EQ(login(), PresenceNoError);
    EXPECT_EQ(login(), PresenceParameterError);
    EXPECT_STREQ(PresenceErrorText(&session), "Invalid connection.");
    PresenceLogout(&session);
    // Logging out leaves the link closed, not yet disconnected, and the login further down must be
    // able to start from that state.
    EXPECT_EQ(record()->linkState, PresenceLinkClosed);
    processFor(2);
    EXPECT_EQ(keyValue(service.received().back(), "sesskey"), "10100") << "the logout names the session";
    EXPECT_EQ(keyValuePairs(service.received().back()).front().first, "logout");
    EXPECT_EQ(login(), PresenceNoError) << "no reset call needed";
    // Three logins were tried, but the refused one never reached the callback, so the log holds
    // two replies.
    EXPECT_EQ(log.logins.size(), 2u);
}

TEST_F(LoginTest, FailuresReportTheirReasonAndKeepNoPassword) {
    // Each case changes the surroundings through arrange, then names the password to use and the
    // result, error code and text to expect.
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* password;
        int result;
        int code;
        const char* text;
    } cases[] = {
        {"a wrong password", [] {}, "wrong", PresenceServerError, 260, "The password provided is incorrect."},
        {"a proof that differs", [&] { service.wrongProof = true; }, "secret", PresenceNetworkError,
         PresenceErrorServerAuthentication, "Could not authenticate server."},
        {"no server listening",
         [] {
             OnlineEndpoints e = OnlineCurrentEndpoints();
             // Nothing is expected to listen on port 1, so the connection is refused at once.
             e.presencePort = 1;
             OnlineSetEndpoints(e);
         },
         "secret", PresenceServerError, PresenceErrorConnectRefused, "The server has refused the connection."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        createSession();
        // A fresh log for each case makes sure the last error read below belongs to this case.
        log = PresenceLog{};
        EXPECT_EQ(login("Rider", "rider@example.com", c.password), c.result);
        EXPECT_EQ(PresenceErrorCodeOf(&session), c.code);
        EXPECT_STREQ(PresenceErrorText(&session), c.text);
        ASSERT_FALSE(log.errors.empty());
        EXPECT_EQ(log.errors.back().fatal, 1);
        EXPECT_EQ(record()->linkState, PresenceDisconnected) << "closed and reset at the end of the pass";
        EXPECT_FALSE(passwordKept());
        PresenceDestroySession(&session);
        // Both possible changes are undone after each case, whichever one made them, so the next
        // case meets a working service again.
        service.wrongProof = false;
        OnlineEndpoints e = OnlineCurrentEndpoints();
        e.presencePort = service.managerPort();
        OnlineSetEndpoints(e);
    }
}

TEST_F(LoginTest, ARefusedCachedProfileIsForgotten) {
    createSession();
    ASSERT_EQ(login(), PresenceNoError);
    // The profile is fetched before the session ends so that its ids are there to be written to
    // the cache.
    ASSERT_EQ(PresenceRequestProfileInfo(&session, 100, 1, 1, &onProfile, &log), PresenceNoError);
    PresenceDestroySession(&session);  // the cache keeps the own profile with its ids

    // A new session starts from the file the first one wrote, so its login names user 900 and
    // profile 100 without being told.
    createSession();
    service.refusal = PresenceService::Refusal{262, "The profile is gone.", true, 0};
    EXPECT_EQ(login(), PresenceServerError);
    EXPECT_EQ(keyValue(lastLogin(), "userid"), "900") << "the cached login named its ids";
    EXPECT_EQ(keyValue(lastLogin(), "profileid"), "100");
    // The service accepts the account again, so the second request shows whether the refusal made
    // the client drop the cached ids.
    service.refusal.reset();
    ASSERT_EQ(login(), PresenceNoError);
    EXPECT_FALSE(testing::hasKey(lastLogin(), "userid"));
    EXPECT_FALSE(testing::hasKey(lastLogin(), "profileid"));
}

TEST_F(LoginTest, ARefusalNamingTheProfileHandsItToTheCallback) {
    // The last value is the profile the refusal names. The callback must get 4242 although the
    // login failed.
    service.refusal = PresenceService::Refusal{513, "Bad login.", true, 4242};
    createSession();
    EXPECT_EQ(login(), PresenceServerError);
    ASSERT_EQ(log.logins.size(), 1u);
    EXPECT_EQ(log.logins[0].result, PresenceServerError);
    EXPECT_EQ(log.logins[0].profile, 4242);
}

TEST_F(LoginTest, ParametersAreChecked) {
    // The handle itself is valid but holds no session, which is a different case from passing a
    // null handle.
    PresenceSession* none = nullptr;
    EXPECT_EQ(PresenceLogin(&none, "a", "b", "c", 0, 1, &onLogin, &log), PresenceParameterError);
    createSession();
    EXPECT_EQ(PresenceLogin(&session, "", "b", "c", 0, 1, &onLogin, &log), PresenceParameterError);
    EXPECT_EQ(PresenceLogin(&session, "a", "b", "c", 0, 1, nullptr, &log), PresenceParameterError);
    EXPECT_STREQ(PresenceErrorText(&session), "No callback.");
    // The firewall argument takes 0 or 1, so 2 is the first value above the range.
    EXPECT_EQ(PresenceLogin(&session, "a", "b", "c", 2, 1, &onLogin, &log), PresenceParameterError);
    EXPECT_STREQ(PresenceErrorText(&session), "Invalid firewall.");
    // None of the refused calls may leave the typed password in the session.
    EXPECT_FALSE(passwordKept());
    EXPECT_EQ(PresenceSetHandler(&session, 9, &onError, &log), PresenceParameterError);
    EXPECT_STREQ(PresenceErrorText(&session), "Invalid func.");
}

}  // namespace
}  // namespace mv2::online::test
