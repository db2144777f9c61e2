/*
 * Runs profile searches, each over its own TCP connection to the search server instead of the
 * session's link. PresenceSearchProfiles starts one as an operation whose data is a
 * PresenceSearchRecord; PresenceProcess then calls PresenceRunSearches, and runSearch moves it
 * from connecting through waiting to complete. A finished reply is parsed into matches and handed
 * straight to the callback. If the server has more, a new search with a higher skip follows, and
 * s->continuationSearch passes its id to the blocking caller.
 */
#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/core/text_copy.h"
#include "online/presence/presence_session.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {

namespace {

// Counted from the start of the connection, so a search over several pages gets this much for each
// page.
constexpr uint32_t searchTimeoutMs = 60000;
constexpr int searchBuffer = 4096;
// A server that keeps saying "more" is followed this far and no further.
constexpr int maxSkip = 10000;

// Complete is set before the reply is handled, so a callback that processes the session does not
// run the same search again.
enum SearchState { SearchConnecting = 1, SearchWaiting = 4, SearchComplete = 5 };

// An empty text or a zero number means the criterion is not used. skip is the count of matches
// already received on earlier pages.
struct SearchCriteria {
    char nick[PresenceNickSize];
    char uniqueNick[PresenceUniqueNickSize];
    char email[PresenceEmailSize];
    char firstName[PresenceNickSize];
    char lastName[PresenceNickSize];
    int icqNumber;
    int skip;
};

// Owned by its operation, which frees it through releaseSearch.
struct PresenceSearchRecord {
    int kind;
    OnlineSocket socket;
    PresenceText input;
    PresenceText output;
    int sent;
    SearchCriteria criteria;
    int inProgress;
    // Tells PresenceRunSearches to remove the operation; set together with an error result, it
    // also means that no result callback follows.
    int done;
    uint32_t connectStarted;
};

void releaseSearch(void* data) {
    auto* r = static_cast<PresenceSearchRecord*>(data);
    if (!r) return;
    if (r->socket != InvalidOnlineSocket) close(r->socket);
    PresenceTextFree(&r->input);
    PresenceTextFree(&r->output);
    OnlineFree(r);
}

PresenceSearchRecord* recordOf(PresenceOperation* op) { return static_cast<PresenceSearchRecord*>(op->data); }

bool hasCriteria(const SearchCriteria& c) {
    return c.nick[0] || c.uniqueNick[0] || c.email[0] || c.firstName[0] || c.lastName[0] || c.icqNumber != 0;
}

// Returns 0 once the connect is under way, not once it is done; runSearch learns the outcome by
// polling. A failure leaves the socket in the record, where releaseSearch closes it.
int connectSearch(PresenceSession* s, PresenceSearchRecord* r) {
    r->socket = PresenceTcpSocket();
    if (r->socket == InvalidOnlineSocket) {
        return PresenceFail(s, PresenceErrorNetwork, "There was an error creating a socket.", PresenceNetworkError,
                            true);
    }
    if (!SetSockBlocking(r->socket, 0)) {
        return PresenceFail(s, PresenceErrorNetwork, "There was an error making a socket non-blocking.",
                            PresenceNetworkError, true);
    }
    const OnlineEndpoints endpoints = OnlineCurrentEndpoints();
    const uint32_t address = ResolveEndpointAddress(endpoints.searchHost.c_str());
    if (address == INADDR_NONE || address == 0) {
        return PresenceFail(s, PresenceErrorNetwork, "Could not resolve search mananger host name.",
                            PresenceNetworkError, true);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(endpoints.searchPort);
    if (connect(r->socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS &&
        errno != EAGAIN && errno != ETIMEDOUT) {
        return PresenceFail(s, PresenceErrorNetwork, "There was an error connecting a socket.", PresenceNetworkError,
                            true);
    }
    r->connectStarted = OnlineTicks();
    return 0;
}

// Starts a search; its operation id, or 0 with the failure in *result.
int startSearch(PresenceSession* s, const SearchCriteria& criteria, int blocking, PresenceCallback callback, void* user,
                int* result) {
    *result = PresenceNoError;
    if (!hasCriteria(criteria)) {
        PresenceSetErrorText(s, "No search criteria.");
        *result = PresenceParameterError;
        return 0;
    }
    auto* r = static_cast<PresenceSearchRecord*>(OnlineAlloc(sizeof(PresenceSearchRecord)));
    if (!r) {
        PresenceSetErrorText(s, "Out of memory.");
        *result = PresenceMemoryError;
        return 0;
    }
    std::memset(r, 0, sizeof *r);
    r->kind = 1;
    // Zero is a valid descriptor, so the cleared field must be marked invalid or releaseSearch
    // could close a descriptor that is not ours.
    r->socket = InvalidOnlineSocket;
    r->criteria = criteria;
    PresenceOperation* op =
        PresenceAddOperation(s, PresenceSearchOperation, r, &releaseSearch, blocking, callback, user);
    if (!op) {
        releaseSearch(r);
        *result = PresenceMemoryError;
        return 0;
    }
    ++s->runningSearches;
    op->state = SearchConnecting;
    // A failed connect still returns an id: with op->result set, PresenceRunSearches skips the
    // operation and PresenceProcess turns it into a failure reply.
    if (int failed = connectSearch(s, r)) {
        op->result = failed;
        *result = failed;
    }
    return op->id;
}

// Writes the criteria that are set into the record's own output, not the session's; sendRequest
// sends it on the next turn of the loop in runSearch.
void queueRequest(PresenceSession* s, PresenceSearchRecord* r) {
    const SearchCriteria& c = r->criteria;
    PresenceText* out = &r->output;
    PresenceWriteKey(out, "search");
    PresenceWritePairInt(out, "sesskey", s->sessionKey);
    PresenceWritePairInt(out, "profileid", s->profileId);
    PresenceWritePairInt(out, "namespaceid", s->namespaceId);
    PresenceWritePairInt(out, "partnerid", s->partnerId);
    if (c.nick[0]) PresenceWritePair(out, "nick", c.nick);
    if (c.uniqueNick[0]) PresenceWritePair(out, "uniquenick", c.uniqueNick);
    if (c.email[0]) PresenceWritePair(out, "email", c.email);
    if (c.firstName[0]) PresenceWritePair(out, "firstname", c.firstName);
    if (c.lastName[0]) PresenceWritePair(out, "lastname", c.lastName);
    if (c.icqNumber != 0) PresenceWritePairInt(out, "icquin", c.icqNumber);
    if (c.skip > 0) PresenceWritePairInt(out, "skip", c.skip);
    PresenceWritePair(out, "gamename", OnlineCurrentGameName());
    PresenceWriteFinal(out);
}

// False means a real socket error. A full socket buffer counts as success, with the rest left for
// a later call, and an empty output returns true at once, so runSearch may call this before the
// connection stands.
bool sendRequest(PresenceSearchRecord* r) {
    while (r->sent < r->output.length) {
        const ssize_t n = send(r->socket, r->output.data + r->sent, static_cast<size_t>(r->output.length - r->sent),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        r->sent += static_cast<int>(n);
    }
    return true;
}

// -1 on an error or a server that closed before its reply was complete; 0 otherwise.
int readReply(PresenceSearchRecord* r) {
    char chunk[searchBuffer];
    // Drains what has arrived; the usual way out is EAGAIN, which gives 0 whether or not the reply
    // is complete, so the caller looks for the end itself.
    for (;;) {
        const ssize_t n = recv(r->socket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
        if (n == 0) return PresenceFindEnd(r->input.data, r->input.length) >= 0 ? 0 : -1;
        if (!PresenceTextAppend(&r->input, chunk, static_cast<int>(n), searchBuffer)) return -1;
    }
}

void setMatchField(ProfileMatch& m, const char* key, const char* value) {
    if (!std::strcmp(key, "nick")) CopyTextBounded(m.nick, value, sizeof m.nick);
    if (!std::strcmp(key, "uniquenick")) CopyTextBounded(m.uniqueNick, value, sizeof m.uniqueNick);
    if (!std::strcmp(key, "namespaceid")) m.namespaceId = PresenceToInt(value);
    if (!std::strcmp(key, "firstname")) CopyTextBounded(m.firstName, value, sizeof m.firstName);
    if (!std::strcmp(key, "lastname")) CopyTextBounded(m.lastName, value, sizeof m.lastName);
    if (!std::strcmp(key, "email")) CopyTextBounded(m.email, value, sizeof m.email);
}

// Reads "bsr" matches up to "bsrdone" and its "more". False when the reply is of
// another shape.
bool parseReply(const char* reply, std::vector<ProfileMatch>& matches, int* more) {
    *more = PresenceSearchDone;
    int offset = 0;
    char key[PresenceMaxPairText + 1];
    char value[PresenceMaxPairText + 1];
    int got = PresenceNextPair(reply, &offset, key, value);
    while (got == 1 && std::strcmp(key, "bsr") == 0) {
        ProfileMatch m{};
        m.profile = PresenceToInt(value);
        // Reads one pair ahead: the pair that ends a match is the next "bsr" or "bsrdone" and
        // stays in key and value for the outer loop. The pairs bsr 12, nick Ann, bsr 15, bsrdone,
        // more 1 give matches 12 and 15 and PresenceMoreMatches.
        while ((got = PresenceNextPair(reply, &offset, key, value)) == 1 && std::strcmp(key, "bsr") != 0 &&
               std::strcmp(key, "bsrdone") != 0) {
            setMatchField(m, key, value);
        }
        matches.push_back(m);
    }
    if (got != 1 || std::strcmp(key, "bsrdone") != 0) return false;
    if (PresenceNextPair(reply, &offset, key, value) == 1 && std::strcmp(key, "more") == 0 &&
        std::strcmp(value, "0") != 0) {
        *more = PresenceMoreMatches;
    }
    return true;
}

// Takes a search as far as it can go: a non-blocking one returns 0 when it would have to wait, a
// blocking one sleeps and tries again. A failure with done set is left to the error callback alone
// and the operation is removed; without done, PresenceProcess also sends a failure reply.
int runSearch(PresenceSession* s, PresenceOperation* op) {
    PresenceSearchRecord* r = recordOf(op);
    if (!op->blocking && OnlineTicks() - r->connectStarted > searchTimeoutMs) {
        r->done = 1;
        return PresenceFail(s, PresenceErrorSearchTimeout, "The search timed out", PresenceNetworkError, false);
    }
    for (;;) {
        if (!sendRequest(r)) {
            return PresenceFail(s, PresenceErrorNetwork, "There was an error sending on a socket.",
                                PresenceNetworkError, false);
        }
        if (op->state == SearchConnecting) {
            int writable = 0;
            int failed = 0;
            if (PollSocketState(r->socket, nullptr, &writable, &failed) < 0 || failed) {
                return PresenceFail(s, PresenceErrorSearchConnect, "Could not connect to the search manager.",
                                    PresenceServerError, false);
            }
            // The state change makes sure that the request is written once; continue then sends it
            // without a sleep.
            if (writable) {
                queueRequest(s, r);
                op->state = SearchWaiting;
                continue;
            }
        }
        if (op->state == SearchWaiting) {
            if (readReply(r) < 0) {
                return PresenceFail(s, PresenceErrorSearchConnect, "There was an error reading from the server.",
                                    PresenceNetworkError, false);
            }
            if (op->blocking && OnlineTicks() - r->connectStarted > searchTimeoutMs) {
                r->done = 1;
                return PresenceFail(s, PresenceErrorSearchTimeout, "The search timed out", PresenceNetworkError, false);
            }
            if (PresenceFindEnd(r->input.data, r->input.length) >= 0) break;
        }
        if (!op->blocking) return 0;
        OnlineSleep(10);
    }
    op->state = SearchComplete;
    const int end = PresenceFindEnd(r->input.data, r->input.length);
    // Ends the input where the marker was found, so the parsers see one C string.
    r->input.data[end] = '\0';
    const char* reply = r->input.data;
    if (PresenceCheckError(s, reply)) {
        r->done = 1;
        return PresenceFail(s, PresenceErrorSearchConnect,
                            "There was an error reading from the profile database. Online sessions are not available.",
                            PresenceNetworkError, false);
    }
    std::vector<ProfileMatch> matches;
    int more = PresenceSearchDone;
    if (!parseReply(reply, matches, &more)) {
        return PresenceFail(s, PresenceErrorParse, "Error reading from the search server.", PresenceNetworkError, true);
    }
    // The callback may start operations of its own and process the session, so
    // everything it needs afterwards is taken first.
    const int id = op->id;
    const int blocking = op->blocking;
    const PresenceCallback callback = op->callback;
    void* user = op->user;
    SearchCriteria next = r->criteria;
    // Skip adds up over the pages: after 30 and then 20 matches the next request carries 50. A
    // page that says "more" but is empty, or a skip above maxSkip, ends the chain, and the
    // callback is told PresenceSearchDone.
    next.skip += static_cast<int>(matches.size());
    // Followed only while the pages move on.
    if (more == PresenceMoreMatches && (matches.empty() || next.skip > maxSkip)) more = PresenceSearchDone;
    if (callback) {
        // matches is local, so the callback must copy what it wants to keep.
        ProfileSearchReply result{PresenceNoError, static_cast<int>(matches.size()), more, matches.data()};
        callback(s->handle, &result, user);
    }
    if (more == PresenceMoreMatches) {
        int started = 0;
        s->continuationSearch = startSearch(s, next, blocking, callback, user, &started);
    }
    // op and r may be gone after the callback, so the operation is looked up by id.
    if (PresenceOperation* still = PresenceFindOperation(s, id)) recordOf(still)->done = 1;
    return 0;
}

}  // namespace

// Works on a list of ids, since callbacks may add or remove operations while searches run. A
// search started during the pass, such as the next page, waits for a later one. Returns the first
// error, though the remaining searches still run.
int PresenceRunSearches(PresenceSession* s) {
    std::vector<int> ids;
    for (PresenceOperation* op = s->operations; op; op = op->next) {
        if (op->type == PresenceSearchOperation && op->state != SearchComplete && !recordOf(op)->inProgress &&
            !op->result) {
            ids.push_back(op->id);
        }
    }
    int first = 0;
    for (int id : ids) {
        PresenceOperation* op = PresenceFindOperation(s, id);
        if (!op || op->state == SearchComplete) continue;
        recordOf(op)->inProgress = 1;
        const int result = runSearch(s, op);
        if ((op = PresenceFindOperation(s, id))) {
            recordOf(op)->inProgress = 0;
            if (result) op->result = result;
            if (result && recordOf(op)->done) {
                // Reported already through the error callback: no result callback.
                --s->runningSearches;
                PresenceRemoveOperation(s, op);
            }
        }
        if (!first) first = result;
    }
    for (int id : ids) {
        PresenceOperation* op = PresenceFindOperation(s, id);
        if (op && recordOf(op)->done && !op->result) {
            --s->runningSearches;
            PresenceRemoveOperation(s, op);
        }
    }
    return first;
}

int PresenceSearchProfiles(PresenceHandle handle, const char* nick, const char* uniqueNick, const char* email,
                           const char* firstName, const char* lastName, int icqNumber, int blocking,
                           PresenceCallback callback, void* user) {
    PresenceSession* s = PresenceOf(handle);
    if (!s) return PresenceParameterError;
    if (!callback) {
        PresenceSetErrorText(s, "No callback.");
        return PresenceParameterError;
    }
    SearchCriteria c{};
    CopyTextBounded(c.nick, nick ? nick : "", sizeof c.nick);
    CopyTextBounded(c.uniqueNick, uniqueNick ? uniqueNick : "", sizeof c.uniqueNick);
    CopyTextBounded(c.email, email ? email : "", sizeof c.email);
    // tolower needs a value in unsigned char range, or a byte above 127 could be passed as a
    // negative number.
    for (char* p = c.email; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    CopyTextBounded(c.firstName, firstName ? firstName : "", sizeof c.firstName);
    CopyTextBounded(c.lastName, lastName ? lastName : "", sizeof c.lastName);
    c.icqNumber = icqNumber;
    int started = PresenceNoError;
    // Cleared so that the loop below cannot follow an id left by an earlier search.
    s->continuationSearch = 0;
    int id = startSearch(s, c, blocking, callback, user, &started);
    if (!id || !blocking) return started;
    // Each page that says "more" starts the search of the next; they are run one after
    // the other here, not one inside the other.
    int result = PresenceNoError;
    // runSearch stores the next page's id during PresenceProcess. It is read and cleared on each
    // turn, so a page that starts no further search ends the loop, as does an error.
    while (id) {
        result = PresenceProcess(handle, id);
        id = s->continuationSearch;
        s->continuationSearch = 0;
        if (result != PresenceNoError) break;
    }
    // A failed start outranks what PresenceProcess returned; that call was still needed to deliver
    // the failure reply.
    return started ? started : result;
}

}  // namespace mv2::online
