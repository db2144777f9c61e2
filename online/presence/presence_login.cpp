/*
 * Logs a session in to the presence server through a two-step challenge exchange, and out again.
 * PresenceLogin checks the arguments, stores the credentials in the session, attaches a
 * PresenceLoginRecord to a new operation and connects. The server's messages then reach
 * PresenceOnLoginReply, which picks the step by op->state: in state 1 the server's challenge is
 * answered with a digest, in state 2 the server must prove in turn that it knows the password. The
 * record carries the challenges and the password digest between the steps, so it has to live as
 * long as the operation.
 */
#include "online/availability/availability.h"
#include "online/core/crypto/md5.h"
#include "online/core/memory.h"
#include "online/core/os_random.h"
#include "online/core/text_copy.h"
#include "online/presence/presence_session.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace mv2::online {

namespace {

constexpr int challengeLength = 32;
constexpr int serverChallengeSize = 128;
constexpr const char* challengeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Part of the response as well as of the expected proof; a change in its length makes both digests
// differ from the server's.
const std::string digestSpacer(48, ' ');

// What the first step hands to the second: both challenges and the hex digest of the password
// enter the response and, later, the expected proof. PresenceLogin zero-fills it and gives it to
// the operation together with releaseLoginRecord.
struct PresenceLoginRecord {
    char serverChallenge[serverChallengeSize];
    char clientChallenge[challengeLength + 1];
    char passwordDigest[Md5HexBytes];
};

// The records wipe what they held of the password once done.
void releaseLoginRecord(void* data) {
    // PresenceLogin also calls this when the record could not be allocated, so null must pass.
    if (!data) return;
    // Volatile keeps the compiler from dropping these writes, which it could otherwise do because
    // the memory is freed right after.
    volatile auto* p = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < sizeof(PresenceLoginRecord); ++i) p[i] = 0;
    OnlineFree(data);
}

std::string md5Hex(const std::string& text) {
    char hex[Md5HexBytes];
    Md5HexOfBuffer(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), hex);
    return hex;
}

// Backslashes go out as slashes; the digests are taken over what goes out.
std::string asSent(const char* text) {
    std::string s = text;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string userText(const PresenceSession* s) {
    char prefix[16] = "";
    if (s->partnerId != 0) std::snprintf(prefix, sizeof prefix, "%d@", s->partnerId);
    if (s->uniqueNick[0]) return prefix + asSent(s->uniqueNick);
    return prefix + asSent(s->nick) + "@" + asSent(s->email);
}

// Unpredictable, from the system: a challenge the client sets must not be guessable,
// or a proof recorded once could be played back by whoever sits in the server's place.
bool makeClientChallenge(char challenge[challengeLength + 1]) {
    // One draw of 32 bytes yields 31 letters on average, so a second draw is common. Byte 61 gives
    // '9', 62 starts over at 'A', 247 gives '9' again and 250 is skipped.
    int filled = 0;
    while (filled < challengeLength) {
        unsigned char random[challengeLength];
        if (OnlineSecureRandom(random, sizeof random) != 0) return false;
        // 248 = 4 × 62: larger bytes are dropped so that every letter is equally likely.
        for (unsigned char r : random)
            if (r < 248 && filled < challengeLength) challenge[filled++] = challengeAlphabet[r % 62];
    }
    challenge[challengeLength] = '\0';
    return true;
}

// The cached profile of this nick and e-mail address gives the user and profile ids.
void findCachedLogin(PresenceSession* s) {
    struct Search {
        const PresenceSession* session;
        PresenceProfile* found;
    } search{s, nullptr};
    // The callback returns 1 to go on and 0 to stop at the first match. The table's elements are
    // pointers to profiles, hence the double pointer. Entries without a stored nick or e-mail
    // cannot be compared and are passed over.
    BucketTableEachUntil(
        s->profiles,
        [](void* element, void* user) {
            auto* sr = static_cast<Search*>(user);
            PresenceProfile* p = *static_cast<PresenceProfile**>(element);
            if (!p->info || !p->info->nick || !p->info->email) return 1;
            if (std::strcmp(p->info->nick, sr->session->nick) != 0 || std::strcmp(p->info->email, sr->session->email))
                return 1;
            sr->found = p;
            return 0;
        },
        &search);
    // Without a match the ids keep the values they had in the session.
    if (!search.found) return;
    s->userId = search.found->userId;
    s->profileId = search.found->profile;
}

int sendLogin(PresenceSession* s, PresenceLoginRecord* r) {
    if (!makeClientChallenge(r->clientChallenge)) {
        PresenceSetErrorText(s, "Out of memory.");
        return PresenceMemoryError;
    }
    // The digest stays in the record because onConfirmation needs it again; the plain password
    // itself is not sent.
    Md5HexOfBuffer(reinterpret_cast<const uint8_t*>(s->password), static_cast<uint32_t>(std::strlen(s->password)),
                   r->passwordDigest);
    const std::string digest = r->passwordDigest;
    // The client's challenge comes before the server's here. onConfirmation expects them the other
    // way round, so the server cannot simply echo this response as its proof.
    const std::string response =
        md5Hex(digest + digestSpacer + userText(s) + r->clientChallenge + r->serverChallenge + digest);
    // Has to run before the ids are written below, since it may fill in userId and profileId. The
    // digest does not cover them, so its place after the response does no harm.
    if (s->cacheEnabled) findCachedLogin(s);

    PresenceText* out = PresenceOutput(s);
    PresenceWriteKey(out, "login");
    PresenceWritePair(out, "challenge", r->clientChallenge);
    if (s->uniqueNick[0]) {
        PresenceWritePair(out, "uniquenick", s->uniqueNick);
    } else {
        PresenceWritePair(out, "user", (asSent(s->nick) + "@" + asSent(s->email)).c_str());
    }
    // An id of 0 means unknown and is left out of the message.
    if (s->userId) PresenceWritePairInt(out, "userid", s->userId);
    if (s->profileId) PresenceWritePairInt(out, "profileid", s->profileId);
    PresenceWritePairInt(out, "partnerid", s->partnerId);
    PresenceWritePair(out, "response", response.c_str());
    if (s->firewall) PresenceWritePairInt(out, "firewall", 1);
    PresenceWritePairInt(out, "port", s->udpPort);
    PresenceWritePairInt(out, "productid", s->productId);
    PresenceWritePair(out, "gamename", OnlineCurrentGameName());
    PresenceWritePairInt(out, "namespaceid", s->namespaceId);
    PresenceWritePairInt(out, "sdkrevision", 59);
    PresenceWritePairInt(out, "quiet", s->quietFlags);
    PresenceWritePairInt(out, "id", 1);
    if (!PresenceWriteFinal(out)) {
        PresenceSetErrorText(s, "Out of memory.");
        return PresenceMemoryError;
    }
    return 0;
}

// A refusal from the server: a cached login whose profile is gone loses its cache entry.
int onLoginError(PresenceSession* s) {
    if (s->errorCode == PresenceErrorLoginRefused && s->profileId) {
        // The profile is removed before the ids are cleared because profileId is the key for the
        // removal. With both at 0, the next attempt sends no stale ids.
        PresenceRemoveProfile(s, s->profileId);
        s->userId = 0;
        s->profileId = 0;
    }
    if (s->errorCode == PresenceErrorBadLogin) {
        char pid[16];
        // A bad login may still name the profile it was meant for; that number is kept in the
        // session before the error is queued.
        if (PresenceValueOf(s->message.data, "pid", pid, sizeof pid)) s->profileId = PresenceToInt(pid);
    }
    PresenceQueueError(s, PresenceServerError, true);
    return PresenceServerError;
}

int onChallenge(PresenceSession* s, PresenceOperation* op, PresenceLoginRecord* r, const char* message) {
    if (!PresenceBeginsWith(message, "lc", "1") ||
        !PresenceValueOf(message, "challenge", r->serverChallenge, sizeof r->serverChallenge)) {
        return PresenceUnexpectedData(s);
    }
    if (int failed = sendLogin(s, r)) return failed;
    // Only a login that was written moves the operation on; after a failure it stays in state 1.
    op->state = 2;
    return 0;
}

// Takes the ids from the server's second message, then compares its proof with a digest computed
// here. Until that comparison succeeds the link state is not set to logged in and the operation is
// not completed.
int onConfirmation(PresenceSession* s, PresenceOperation* op, PresenceLoginRecord* r, const char* message) {
    if (!PresenceBeginsWith(message, "lc", "2")) return PresenceUnexpectedData(s);
    char sessionKey[16], userId[16], profileId[16], proof[Md5HexBytes + 1];
    if (!PresenceValueOf(message, "sesskey", sessionKey, sizeof sessionKey) ||
        !PresenceValueOf(message, "userid", userId, sizeof userId) ||
        !PresenceValueOf(message, "profileid", profileId, sizeof profileId) ||
        !PresenceValueOf(message, "proof", proof, sizeof proof)) {
        return PresenceFail(s, PresenceErrorParse, "Unexepected data was received from the server.",
                            PresenceNetworkError, true);
    }
    s->sessionKey = PresenceToInt(sessionKey);
    s->userId = PresenceToInt(userId);
    s->profileId = PresenceToInt(profileId);
    // These two values are optional: their results are not tested, unlike those of the four values
    // above.
    PresenceValueOf(message, "uniquenick", s->uniqueNick, sizeof s->uniqueNick);
    PresenceValueOf(message, "lt", s->loginTicket, sizeof s->loginTicket);

    const std::string digest = r->passwordDigest;
    // Same parts as in the response, with the two challenges swapped. A match shows that the
    // server knows the password digest and has seen this login's client challenge.
    const std::string expected =
        md5Hex(digest + digestSpacer + userText(s) + r->serverChallenge + r->clientChallenge + digest);
    if (expected != proof) {
        return PresenceFail(s, PresenceErrorServerAuthentication, "Could not authenticate server.",
                            PresenceNetworkError, true);
    }
    if (s->cacheEnabled) {
        // findCachedLogin reads this userId at a later login, once the entry's nick and e-mail
        // match.
        if (PresenceProfile* own = PresenceGetProfile(s, s->profileId)) own->userId = s->userId;
    }
    s->linkState = PresenceLoggedIn;
    auto* reply = static_cast<PresenceLoginReply*>(OnlineAlloc(sizeof(PresenceLoginReply)));
    if (!reply) {
        PresenceSetErrorText(s, "Out of memory.");
        return PresenceMemoryError;
    }
    *reply = PresenceLoginReply{PresenceNoError, s->profileId, {}};
    CopyTextBounded(reply->uniqueNick, s->uniqueNick, sizeof reply->uniqueNick);
    PresenceCompleteOperation(s, op, reply);
    return 0;
}

}  // namespace

int PresenceOnLoginReply(PresenceSession* s, PresenceOperation* op, const char* message) {
    // Errors are looked for first because a refusal can arrive in either state and would otherwise
    // be reported as unexpected data.
    if (PresenceReadServerError(s, message)) return onLoginError(s);
    auto* r = static_cast<PresenceLoginRecord*>(op->data);
    if (op->state == 1) return onChallenge(s, op, r, message);
    if (op->state == 2) return onConfirmation(s, op, r, message);
    return PresenceUnexpectedData(s);
}

int PresenceLogin(PresenceHandle handle, const char* nick, const char* email, const char* password, int firewall,
                  int blocking, PresenceCallback callback, void* user) {
    PresenceSession* s = PresenceOf(handle);
    // Empty strings are refused like null ones. No error text is set here, as the session itself
    // may be what is missing.
    if (!s || !nick || !*nick || !email || !*email || !password || !*password) return PresenceParameterError;
    if (!callback) {
        PresenceSetErrorText(s, "No callback.");
        return PresenceParameterError;
    }
    // PresenceLogout leaves a formerly logged-in session in this state; it is reset here so that
    // the same handle can log in again.
    if (s->linkState == PresenceLinkClosed) {
        if (int failed = PresenceReset(s)) return failed;
    }
    if (s->linkState != PresenceDisconnected) {
        PresenceSetErrorText(s, "Invalid connection.");
        return PresenceParameterError;
    }
    if (firewall != 0 && firewall != 1) {
        PresenceSetErrorText(s, "Invalid firewall.");
        return PresenceParameterError;
    }
    s->firewall = firewall;
    CopyTextBounded(s->nick, nick, sizeof s->nick);
    // A name left from an earlier login would make userText and sendLogin choose the unique nick
    // over nick and e-mail.
    s->uniqueNick[0] = '\0';
    CopyTextBounded(s->email, email, sizeof s->email);
    // Lower case before use: the digests, the login message and the exact comparison in
    // findCachedLogin all read this copy.
    for (char* c = s->email; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    CopyTextBounded(s->password, password, sizeof s->password);

    auto* record = static_cast<PresenceLoginRecord*>(OnlineAlloc(sizeof(PresenceLoginRecord)));
    if (record) std::memset(record, 0, sizeof *record);
    // From here on the operation holds the record and the release function that wipes it. If no
    // operation comes back, the record is released below instead.
    PresenceOperation* op = record ? PresenceAddOperation(s, PresenceLoginOperation, record, &releaseLoginRecord,
                                                          blocking, callback, user, 1)
                                   : nullptr;
    if (!op) {
        releaseLoginRecord(record);
        PresenceForgetPassword(s);
        PresenceSetErrorText(s, "Out of memory.");
        return PresenceMemoryError;
    }
    if (int failed = PresenceLinkConnect(s, op)) {
        PresenceFailOperation(s, op, failed);
        PresenceCloseLink(s, false);
        PresenceForgetPassword(s);  // a failed login keeps no password
        return failed;
    }
    // Without blocking, 0 means only that the login has started; PresenceOnLoginReply settles the
    // outcome later.
    if (!blocking) return 0;
    const int result = PresenceProcess(handle, 1);
    if (result != PresenceNoError) PresenceForgetPassword(s);
    return result;
}

void PresenceLogout(PresenceHandle handle) {
    PresenceSession* s = PresenceOf(handle);
    if (!s) return;
    // Read first, because closing and resetting may change it. Only a session that was logged in
    // ends as PresenceLinkClosed.
    const int state = s->linkState;
    PresenceCloseLink(s, true);
    PresenceReset(s);
    if (state == PresenceLoggedIn) s->linkState = PresenceLinkClosed;
}

}  // namespace mv2::online
