/*
 * Brings up the presence session, fills the menus' profile list, signs in and out, reports usage
 * and turns buddy events into notice text. RefreshProfiles starts the chain: the availability
 * check has to pass before presence_ is created, and sign-in and usage tracking give up without
 * that session. Replies arrive in static callbacks, which find the manager through their user
 * pointer. The flags profileSearchDone_, login_.pending and usageLookupPending_ say what is still
 * open, so late replies are dropped. Errors and notices share infoText_, which a failed login
 * sends to the menus.
 */
#include "engine/core/global_data_struct.h"
#include "mainapp/src/online/online_session_manager.h"
#include "online/availability/availability.h"
#include "online/core/online_clock.h"
#include "online/http/http_client.h"
#include "online/presence/presence.h"

#include <cstdio>

namespace mv2::mainapp {

namespace {

using online::PresenceSession;

constexpr const char* unavailableText =
    "Unable to access the Movantris 2 KT network at this time.  You will not be able to login or participate in "
    "multiplayer sessions via the Internet.  However, LAN sessions are available.";
constexpr const char* transferRefusal = "I'm playing Movantris 2 KT now, so I am unable to receive your file transfer.";
constexpr int chattingStatus = 4;

enum NoticeKind {
    BuddyRequestNotice,
    BuddyStatusNotice,
    BuddyMessageNotice,
    GameInviteNotice,
    BuddyAuthorizedNotice,
    BuddyRevokedNotice
};

// Milliseconds, to match LoginLimitMs in the login deadline; the division drops the remainder, so
// 1999 microseconds count as 1.
uint64_t nowMs() { return online::OnlineClock().microseconds() / 1000; }

// The text is cut at 1023 characters plus the terminator, so a long message is shortened. The
// detail is used for status, message and invite notices alone; a kind without a case of its own
// gets the removal text.
std::string formatNotice(int kind, const online::ProfileInfoReply& info, const std::string& detail) {
    char text[1024];
    switch (kind) {
        case BuddyRequestNotice:
            std::snprintf(text, sizeof text, "%s (%s %s) sent a buddy request.", info.nick, info.firstName,
                          info.lastName);
            break;
        case BuddyStatusNotice:
            std::snprintf(text, sizeof text, "%s's status is %s.", info.nick, detail.c_str());
            break;
        case BuddyMessageNotice: std::snprintf(text, sizeof text, "%s: %s", info.nick, detail.c_str()); break;
        case GameInviteNotice:
            std::snprintf(text, sizeof text, "%s invites you to join %s", info.nick, detail.c_str());
            break;
        case BuddyAuthorizedNotice:
            std::snprintf(text, sizeof text, "%s accepts your buddy request.", info.nick);
            break;
        default: std::snprintf(text, sizeof text, "%s removed you from his/her buddy list.", info.nick); break;
    }
    return text;
}

}  // namespace

// ---- presence start and the profile list ----

void OnlineSessionManager::RefreshProfiles(const std::string& emailAddress) {
    // Stored before any branch, because a check that is already running reads it only when it
    // ends. Once a session exists, the search starts directly and no new availability check is
    // made.
    profileEmail_ = emailAddress;
    if (presence_) {
        startProfileSearch(emailAddress);
        return;
    }
    if (profileCheckRunning_) return;  // the running check goes on with the newest address
    online::AvailabilityCheckStart(gameName_.c_str());
    profileCheckRunning_ = true;
    pollAvailabilityForProfiles();
}

// Takes one step without blocking. While the service has not answered, it returns with
// profileCheckRunning_ still set and has to be called again. Any other result ends the check, and
// the failing paths still go through finishProfileSearch(), so the menus receive an empty list
// instead of none.
void OnlineSessionManager::pollAvailabilityForProfiles() {
    const int result = online::AvailabilityCheckPoll();
    if (result == online::AvailabilityWaiting) return;
    profileCheckRunning_ = false;
    profileNicks_.clear();
    if (result != online::AvailabilityAvailable) {
        menus_.ShowMessageBox(unavailableText, MessageBoxTitle, OnlineMenus::IconError);
        finishProfileSearch();
        return;
    }
    startPresence();
    // startPresence() returns nothing; a null presence_ is its sign of failure.
    if (!presence_) {
        finishProfileSearch();
        return;
    }
    startProfileSearch(profileEmail_);
}

void OnlineSessionManager::startPresence() {
    if (online::PresenceCreateSession(&presence_, ProductId, NamespaceId, PartnerId) != online::PresenceNoError) {
        // The other methods take a non-null presence_ as a usable session, so a failed creation
        // must leave null here.
        presence_ = nullptr;
        return;
    }
    installPresenceHandlers();
}

void OnlineSessionManager::installPresenceHandlers() {
    const struct {
        int slot;
        online::PresenceCallback callback;
    } handlers[] = {
        {online::PresenceSlotError, &onPresenceError},        {online::PresenceSlotBuddyRequest, &onBuddyRequest},
        {online::PresenceSlotBuddyStatus, &onBuddyStatus},    {online::PresenceSlotBuddyMessage, &onBuddyMessage},
        {online::PresenceSlotGameInvite, &onGameInvite},      {online::PresenceSlotFileTransfer, &onFileTransfer},
        {online::PresenceSlotAuthorized, &onBuddyAuthorized}, {online::PresenceSlotRevoked, &onBuddyRevoked}};
    // The manager itself is the user pointer, and each callback that needs it casts it back, so it
    // has to outlive the session's callbacks.
    for (const auto& h : handlers) online::PresenceSetHandler(&presence_, h.slot, h.callback, this);
}

void OnlineSessionManager::startProfileSearch(const std::string& emailAddress) {
    profileNicks_.clear();
    // An empty address is answered at once with an empty list, without asking the service.
    if (emailAddress.empty()) {
        finishProfileSearch();
        return;
    }
    // Cleared before the request goes out, so that a reply or error delivered during the call
    // still finds the search open.
    profileSearchDone_ = false;
    if (online::PresenceSearchProfiles(&presence_, "", "", emailAddress.c_str(), "", "", 0, 0, &onProfileSearchResult,
                                       this) != online::PresenceNoError) {
        finishProfileSearch();
    }
}

void OnlineSessionManager::onProfileSearchResult(PresenceSession**, void* data, void* user) {
    auto* self = static_cast<OnlineSessionManager*>(user);
    if (self->profileSearchDone_) return;  // a search that already ended on an error
    const auto* reply = static_cast<const online::ProfileSearchReply*>(data);
    // The matches may be spread over several replies. Nicknames add up until a reply says the
    // search is done or fails; a failure keeps those already collected.
    if (reply->result == online::PresenceNoError) {
        for (int i = 0; i < reply->count; ++i) self->profileNicks_.emplace_back(reply->matches[i].nick);
    }
    if (reply->result != online::PresenceNoError || reply->more == online::PresenceSearchDone) {
        self->finishProfileSearch();
    }
}

// Closes the search and sends whatever profileNicks_ holds, even nothing. With the nicknames Ann,
// Bo, Bo and a stored name of Bo, the ids are profile00 to profile02 and the index sent is 1, the
// first match. When no nickname matches, index 0 is sent.
void OnlineSessionManager::finishProfileSearch() {
    profileSearchDone_ = true;
    std::vector<MenuItem> items;
    int current = -1;  // the first nickname that is the last one signed in with
    for (size_t i = 0; i < profileNicks_.size(); ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "profile%02zu", i);
        items.push_back({"gameSpyProfile", {{"id", id}, {"label", profileNicks_[i]}}});
        if (current < 0 && profileNicks_[i] == settings_.GSPlayerName) current = static_cast<int>(i);
    }
    menus_.SendArray("gameSpyProfileList", items);
    menus_.SendInt("currentGameSpyProfileIndex", current < 0 ? 0 : current);
}

// ---- sign-in and sign-out ----

int OnlineSessionManager::SignIn(const std::string& nick, const std::string& password) {
    if (!presence_) return 5;
    // One attempt at a time: a second call would overwrite the nickname and password that
    // finishLogin() still needs.
    if (login_.pending) return online::PresenceParameterError;
    settings_.GSPlayerName = nick;
    login_.nick = nick;
    login_.password = password;
    login_.deadline = nowMs() + LoginLimitMs;
    // Set before PresenceLogin, because onPresenceConnected ignores a result that finds no login
    // pending.
    login_.pending = true;
    const int result = online::PresenceLogin(&presence_, nick.c_str(), settings_.OnlineEmailAddress.c_str(),
                                             password.c_str(), 0, 0, &onPresenceConnected, this);
    if (result != online::PresenceNoError && login_.pending) {
        // Refused at once: its error callback brings the text the menus show.
        online::PresenceProcess(&presence_, 0);
        // Processing may already have closed the attempt through a callback; the second test keeps
        // the menus from being told twice.
        if (login_.pending) finishLogin(false);
    }
    return result;
}

void OnlineSessionManager::onPresenceConnected(PresenceSession** handle, void* data, void* user) {
    auto* self = static_cast<OnlineSessionManager*>(user);
    // After SignOut, or once the attempt was closed some other way, a late result must not sign
    // the player in.
    if (!self->login_.pending) return;
    const auto* reply = static_cast<const online::PresenceLoginReply*>(data);
    if (reply->result == online::PresenceNoError) online::PresenceUpdateStatus(handle, chattingStatus, "Chatting", "");
    self->finishLogin(reply->result == online::PresenceNoError);
}

// Both outcomes end here: the attempt is closed, the menus are told and the working copy of the
// password is wiped. That wipe has to come last, since the success branch still copies the
// password into the settings.
void OnlineSessionManager::finishLogin(bool succeeded) {
    login_.pending = false;
    if (succeeded) {
        // Only a password the service accepted is kept.
        settings_.GSPlayerPassword = login_.password;
        menus_.SendString("signInStatus", "signedIn");
        menus_.SendString("emailAddress", login_.nick);
        signedIn_ = true;
    } else {
        menus_.SendString("signInStatus", "notSignedIn");
        menus_.SendString("signInErrorMessage", infoText_);
        // Emptied once sent, so the next failure does not repeat this text.
        infoText_.clear();
        signedIn_ = false;
    }
    forgetLoginPassword();
}

void OnlineSessionManager::forgetLoginPassword() {
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as useless
    // just before clear(), which by itself need not overwrite the characters.
    volatile char* p = login_.password.data();
    for (size_t i = 0; i < login_.password.size(); ++i) p[i] = 0;
    login_.password.clear();
}

void OnlineSessionManager::SignOut() {
    // Cleared before the logout, so a login result that arrives during or after it is ignored.
    login_.pending = false;
    forgetLoginPassword();
    if (presence_) online::PresenceLogout(&presence_);
    menus_.SendString("emailAddress", settings_.OnlineEmailAddress);
    signedIn_ = false;
}

// ---- usage tracking ----

void OnlineSessionManager::TrackUsage() {
    // Does nothing without a session or while an earlier lookup is open, as both would share
    // usageProfiles_.
    if (!presence_ || usageLookupPending_) return;
    usageProfiles_.clear();
    usageLookupPending_ = true;
    if (online::PresenceSearchProfiles(&presence_, settings_.GSPlayerName.c_str(), "",
                                       settings_.OnlineEmailAddress.c_str(), "", "", 0, 0, &onUserIdLookup,
                                       this) != online::PresenceNoError) {
        finishUsageLookup(false);
    }
}

void OnlineSessionManager::onUserIdLookup(PresenceSession**, void* data, void* user) {
    auto* self = static_cast<OnlineSessionManager*>(user);
    if (!self->usageLookupPending_) return;
    const auto* reply = static_cast<const online::ProfileSearchReply*>(data);
    if (reply->result == online::PresenceNoError) {
        // Profiles are gathered over all replies, and the report waits for the last one.
        for (int i = 0; i < reply->count; ++i) self->usageProfiles_.push_back(reply->matches[i].profile);
    }
    if (reply->result != online::PresenceNoError) {
        self->finishUsageLookup(false);
    } else if (reply->more == online::PresenceSearchDone) {
        self->finishUsageLookup(true);
    }
}

void OnlineSessionManager::finishUsageLookup(bool succeeded) {
    usageLookupPending_ = false;
    if (!succeeded) return;
    // The first profile found stands for the user; a lookup that succeeds without a match reports
    // user 0. A failed lookup reports nothing.
    const int userId = usageProfiles_.empty() ? 0 : usageProfiles_.front();
    online::ReportUsage(userId, ProductId, UsageProductText, 0, 0);
}

// ---- presence callbacks ----

void OnlineSessionManager::onPresenceError(PresenceSession**, void* data, void* user) {
    auto* self = static_cast<OnlineSessionManager*>(user);
    const auto* error = static_cast<const online::PresenceErrorArg*>(data);
    // Codes 0 and 4 leave the stored text and code as they were, but still end an open search or
    // lookup below.
    if (error->errorCode != 0 && error->errorCode != 4) {
        self->infoText_ = error->errorText ? error->errorText : "";
        self->lastPresenceError_ = error->errorCode;
    }
    // A search that failed reports only here: what it found so far is the answer.
    if (!self->profileSearchDone_) self->finishProfileSearch();
    if (self->usageLookupPending_) self->finishUsageLookup(false);
}

// Buddy events carry just a profile number, so the notice is parked here until the nickname
// arrives. The request holds the notice's address as its user pointer, which works because adding
// or removing other list elements does not move it.
void OnlineSessionManager::requestProfileForNotice(int profile, int kind, std::string detail) {
    notices_.push_back({this, kind, std::move(detail)});
    BuddyNotice* notice = &notices_.back();
    if (online::PresenceRequestProfileInfo(&presence_, profile, 1, 0, &onProfileInfo, notice) !=
        online::PresenceNoError) {
        // A refused request will not use the notice, so the one just added is taken back.
        notices_.pop_back();
    }
}

void OnlineSessionManager::onProfileInfo(PresenceSession**, void* data, void* user) {
    auto* notice = static_cast<BuddyNotice*>(user);
    OnlineSessionManager* self = notice->manager;
    const auto* info = static_cast<const online::ProfileInfoReply*>(data);
    // A failed profile request drops the notice silently and leaves infoText_ unchanged.
    if (info->result == online::PresenceNoError) self->infoText_ = formatNotice(notice->kind, *info, notice->detail);
    // Matched by address, since two notices may have equal contents. This destroys the notice, so
    // nothing after it may use that pointer.
    self->notices_.remove_if([notice](const BuddyNotice& n) { return &n == notice; });
}

void OnlineSessionManager::onBuddyRequest(PresenceSession**, void* data, void* user) {
    const auto* arg = static_cast<const online::PresenceBuddyRequestArg*>(data);
    static_cast<OnlineSessionManager*>(user)->requestProfileForNotice(arg->profile, BuddyRequestNotice, {});
}

void OnlineSessionManager::onBuddyStatus(PresenceSession** handle, void* data, void* user) {
    const auto* arg = static_cast<const online::PresenceBuddyStatusArg*>(data);
    // The status is taken now: the buddy's index may move before the profile comes.
    online::BuddyStatusInfo status{};
    if (online::PresenceCopyBuddyStatus(handle, arg->index, &status) != online::PresenceNoError) return;
    static_cast<OnlineSessionManager*>(user)->requestProfileForNotice(arg->profile, BuddyStatusNotice,
                                                                      status.statusText);
}

void OnlineSessionManager::onBuddyMessage(PresenceSession**, void* data, void* user) {
    const auto* arg = static_cast<const online::PresenceBuddyMessageArg*>(data);
    // A missing message becomes an empty one, because a std::string must not be built from a null
    // pointer.
    static_cast<OnlineSessionManager*>(user)->requestProfileForNotice(arg->profile, BuddyMessageNotice,
                                                                      arg->message ? arg->message : "");
}

void OnlineSessionManager::onGameInvite(PresenceSession**, void* data, void* user) {
    const auto* arg = static_cast<const online::PresenceGameInviteArg*>(data);
    static_cast<OnlineSessionManager*>(user)->requestProfileForNotice(arg->profile, GameInviteNotice, arg->location);
}

void OnlineSessionManager::onBuddyAuthorized(PresenceSession**, void* data, void* user) {
    const auto* arg = static_cast<const online::PresenceBuddyEventArg*>(data);
    static_cast<OnlineSessionManager*>(user)->requestProfileForNotice(arg->profile, BuddyAuthorizedNotice, {});
}

void OnlineSessionManager::onBuddyRevoked(PresenceSession**, void* data, void* user) {
    const auto* arg = static_cast<const online::PresenceBuddyEventArg*>(data);
    static_cast<OnlineSessionManager*>(user)->requestProfileForNotice(arg->profile, BuddyRevokedNotice, {});
}

// Files are never received: every offer is refused.
void OnlineSessionManager::onFileTransfer(PresenceSession** handle, void* data, void*) {
    const auto* event = static_cast<const online::TransferEvent*>(data);
    // Other transfer events need no answer here.
    if (event->type != online::TransferFilesOffered) return;
    online::FileTransfer* transfer = online::PresenceFindTransfer(handle, event->transfer);
    if (!transfer) return;
    online::PresenceReplyToTransfer(handle, online::PresenceTransferKey(transfer),
                                    online::PresenceTransferPeer(transfer), 1, transferRefusal);
    // Released only after the reply, which reads the key and the peer from the transfer.
    online::PresenceReleaseTransfer(handle, transfer);
}

}  // namespace mv2::mainapp
