#pragma once

#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/online_clock.h"
#include "online/presence/presence.h"
#include "online/presence/presence_session.h"
#include "testing/hooked_clock.h"
#include "testing/online/availability_service.h"
#include "testing/online/presence_service.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace mv2::online::test {

// What the session's callbacks were given.
struct PresenceLog {
    std::vector<PresenceErrorArg> errors;
    // Filled together with errors, so the same position in both belongs to one report.
    std::vector<std::string> errorTexts;
    std::vector<PresenceLoginReply> logins;
    std::vector<ProfileInfoReply> profiles;
    // One entry for each search callback, in step with searchMore and searchResults.
    std::vector<std::vector<ProfileMatch>> searchPages;
    std::vector<int> searchMore;
    std::vector<int> searchResults;
    std::vector<PresenceBuddyStatusArg> statuses;
    std::vector<std::pair<int, std::string>> messages;
    std::vector<std::pair<int, std::string>> requests;
    std::vector<PresenceGameInviteArg> invites;
    std::vector<int> authorized;
    std::vector<int> revoked;
    std::vector<TransferEvent> transfers;
    // In step with transfers; an event without text leaves an empty string here.
    std::vector<std::string> transferTexts;
};

class PresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(availability.ok());
        ASSERT_TRUE(service.ok()) << "the connection manager and search manager need ports 29900 and 29901";
        // The clock goes in before the availability check, whose waiting loop below moves it by
        // hand.
        OnlineSetClock(&clock);
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.availabilityHost = "127.0.0.1";
        e.availabilityPort = availability.address().port;
        // Only the hosts change for these two. The default ports stay in use, which is why the
        // service must have been able to open them.
        e.presenceHost = "127.0.0.1";
        e.searchHost = "127.0.0.1";
        OnlineSetEndpoints(e);
        // The service is up, as the front end finds it before it makes a session.
        AvailabilityCheckStart("mv2ktrow");
        // At most 100 rounds of 5 ms, so half a second on the hooked clock. Client and service
        // share this thread, and without the pump no answer would come.
        for (int i = 0; i < 100 && AvailabilityCheckPoll() == AvailabilityWaiting; ++i) {
            availability.pump();
            clock.advanceMs(5);
        }
        ASSERT_EQ(AvailabilityCheckResult(), AvailabilityAvailable);
        PresenceSetCacheFile((dataRoot.path() / "gp.info").c_str());
        // This lets blocking calls finish: while the client sleeps inside one, the hook runs the
        // service, which could not answer otherwise.
        clock.hooks.push_back([this] { service.pump(); });
        // The numbers are the profile, 100, and the user id, 900, which the login tests look for.
        service.addAccount(
            {"Rider", "rider@example.com", "secret", 100, 900, "", {{"firstname", "Ann"}, {"lastname", "Oar"}}});
    }
    void TearDown() override {
        // The session goes first, while clock, endpoints and cache file are still in place,
        // because destroying a connected session sends a logout and writes the cache. A test that
        // destroyed its own session left null here.
        if (session) PresenceDestroySession(&session);
        OnlineSetClock(nullptr);
        OnlineResetEndpoints();
        PresenceSetCacheFile(nullptr);
    }

    // A session with every event slot recorded in the log.
    void createSession() {
        ASSERT_EQ(PresenceCreateSession(&session, 12350, 1, 0), PresenceNoError);
        PresenceSetHandler(&session, PresenceSlotError, &onError, &log);
        PresenceSetHandler(&session, PresenceSlotBuddyRequest, &onRequest, &log);
        PresenceSetHandler(&session, PresenceSlotBuddyStatus, &onStatus, &log);
        PresenceSetHandler(&session, PresenceSlotBuddyMessage, &onMessage, &log);
        PresenceSetHandler(&session, PresenceSlotGameInvite, &onInvite, &log);
        PresenceSetHandler(&session, PresenceSlotFileTransfer, &onTransfer, &log);
        PresenceSetHandler(&session, PresenceSlotAuthorized, &onAuthorized, &log);
        PresenceSetHandler(&session, PresenceSlotRevoked, &onRevoked, &log);
    }
    // The capitals in the default address are deliberate: the account is stored in lower case, so
    // each default login also relies on the client lowering it. The 0 means no firewall and the 1
    // makes the call block, so the outcome is known on return.
    int login(const char* nick = "Rider", const char* email = "Rider@Example.com", const char* password = "secret") {
        return PresenceLogin(&session, nick, email, password, 0, 1, &onLogin, &log);
    }
    // Runs the session (every callback delivered), the service and whatever else is
    // hooked to the clock for a while.
    void processFor(int passes) {
        // The hooks run before the session, so what the service sends can be read in the same
        // pass. What the session sends is picked up by the service one pass later, so a full
        // exchange needs more than one pass.
        for (int i = 0; i < passes; ++i) {
            clock.runHooks();
            PresenceProcess(&session, 0);
            clock.advanceMs(10);
        }
    }
    // The session's record, for what the interface does not show.
    PresenceSession* record() { return session; }

    static PresenceLog& logOf(void* user) { return *static_cast<PresenceLog*>(user); }
    static void onError(PresenceHandle, void* data, void* user) {
        auto* e = static_cast<PresenceErrorArg*>(data);
        logOf(user).errors.push_back(*e);
        logOf(user).errorTexts.push_back(e->errorText);
    }
    static void onLogin(PresenceHandle, void* data, void* user) {
        logOf(user).logins.push_back(*static_cast<PresenceLoginReply*>(data));
    }
    static void onProfile(PresenceHandle, void* data, void* user) {
        logOf(user).profiles.push_back(*static_cast<ProfileInfoReply*>(data));
    }
    static void onSearch(PresenceHandle, void* data, void* user) {
        auto* r = static_cast<ProfileSearchReply*>(data);
        logOf(user).searchResults.push_back(r->result);
        logOf(user).searchMore.push_back(r->more);
        // The matches are copied into a page of their own; a count of 0 gives an empty page.
        logOf(user).searchPages.emplace_back(r->matches, r->matches + r->count);
    }
    static void onStatus(PresenceHandle, void* data, void* user) {
        logOf(user).statuses.push_back(*static_cast<PresenceBuddyStatusArg*>(data));
    }
    static void onMessage(PresenceHandle, void* data, void* user) {
        auto* m = static_cast<PresenceBuddyMessageArg*>(data);
        logOf(user).messages.emplace_back(m->profile, m->message);
    }
    static void onRequest(PresenceHandle, void* data, void* user) {
        auto* r = static_cast<PresenceBuddyRequestArg*>(data);
        logOf(user).requests.emplace_back(r->profile, r->reason);
    }
    static void onInvite(PresenceHandle, void* data, void* user) {
        logOf(user).invites.push_back(*static_cast<PresenceGameInviteArg*>(data));
    }
    static void onAuthorized(PresenceHandle, void* data, void* user) {
        logOf(user).authorized.push_back(static_cast<PresenceBuddyEventArg*>(data)->profile);
    }
    static void onRevoked(PresenceHandle, void* data, void* user) {
        logOf(user).revoked.push_back(static_cast<PresenceBuddyEventArg*>(data)->profile);
    }
    static void onTransfer(PresenceHandle, void* data, void* user) {
        auto* t = static_cast<TransferEvent*>(data);
        logOf(user).transfers.push_back(*t);
        // A null text becomes an empty string, since a std::string must not be built from null.
        logOf(user).transferTexts.push_back(t->text ? t->text : "");
    }

    testing::TempDataRoot dataRoot;
    // Time moves when the client sleeps, and each sleep lets the service answer first.
    testing::HookedClock clock;
    testing::AvailabilityService availability;
    testing::PresenceService service;
    // Null means there is no session. Creation fills it and destruction sets it back to null,
    // which TearDown relies on.
    PresenceSession* session = nullptr;
    PresenceLog log;
};

}  // namespace mv2::online::test
