/*
 * Holds a session together: its creation, reset and end, the list of open operations, the callback
 * queue and the error state. PresenceProcess drives it: it finishes the connect, runs the link,
 * the peers and the searches, turns operations that carry a result into failure replies, and then
 * delivers the queue. Replies, events and errors that pass through here are queued rather than
 * called on the spot, so handlers run late in the pass. A fatal error resets the session after
 * that delivery, not where it was found.
 */
#include "online/presence/presence_session.h"
#include "online/availability/availability.h"
#include "online/core/debug_log.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/core/text_copy.h"

#include <climits>
#include <cstring>
#include <ctime>

namespace mv2::online {

namespace {

constexpr int profileBuckets = 32;
constexpr uint32_t blockingWaitMs = 60000;
// A callback that keeps queueing callbacks for its own operation must not hold the
// pass for ever.
constexpr int maxDeliveryRounds = 1000;

// Elements are pointers to profile pointers, as the table stores pointers. With 32 buckets profile
// 70 goes to bucket 6.
int32_t profileHash(const void* element, int32_t buckets) {
    return (*static_cast<PresenceProfile* const*>(element))->profile % buckets;
}

int profileCompare(const void* a, const void* b) {
    return (*static_cast<PresenceProfile* const*>(a))->profile == (*static_cast<PresenceProfile* const*>(b))->profile
               ? 0
               : 1;
}

void freeProfileElement(void* element) {
    PresenceProfile* p = *static_cast<PresenceProfile**>(element);
    PresenceReleaseBuddyData(p);
    PresenceFreeProfileInfo(p->info);
    OnlineFree(p);
}

void freeKeyElement(void* element) {
    auto* key = static_cast<PresenceKey*>(element);
    OnlineFree(key->name);
    OnlineFree(key->value);
}

// A null release stands for a plain block from OnlineAlloc; releaseOperation follows the same
// rule.
void releaseEntry(PresenceCallbackEntry* entry) {
    if (entry->release) {
        entry->release(entry->data);
    } else {
        OnlineFree(entry->data);
    }
    OnlineFree(entry);
}

void releaseOperation(PresenceOperation* op) {
    if (op->releaseData) {
        op->releaseData(op->data);
    } else {
        OnlineFree(op->data);
    }
    OnlineFree(op);
}

// Drops the operations without queueing a reply. The head moves on before the release, so the list
// stays whole.
void removeAllOperations(PresenceSession* s) {
    while (PresenceOperation* op = s->operations) {
        s->operations = op->next;
        releaseOperation(op);
    }
}

// Types without a case get the size of the search reply, so a new reply type needs its own case
// before PresenceFailOperation can use it.
size_t replySize(int type) {
    switch (type) {
        case PresenceLoginOperation: return sizeof(PresenceLoginReply);
        case PresenceInfoOperation: return sizeof(ProfileInfoReply);
        default: return sizeof(ProfileSearchReply);
    }
}

bool deliverable(const PresenceCallbackEntry* e, int operationId) {
    return operationId == 0 || e->error || e->operationId == operationId;
}

// Delivers the queued callbacks in order: all of them for id 0, else those of the
// operation and every error callback. The others stay, behind whatever the delivered
// ones queued.
void deliverCallbacks(PresenceSession* s, int operationId) {
    for (int round = 0; round < maxDeliveryRounds; ++round) {
        // The whole queue is taken off the session first, so a callback can queue more without
        // disturbing this walk. With id 5 and entries A for 5 and B for 7, where A queues C for 5:
        // A is delivered, B is kept, the queue becomes C, B, and a second round delivers C.
        PresenceCallbackEntry* pending = s->queueFirst;
        s->queueFirst = s->queueLast = nullptr;
        PresenceCallbackEntry* keptFirst = nullptr;
        PresenceCallbackEntry* keptLast = nullptr;
        bool delivered = false;
        while (PresenceCallbackEntry* e = pending) {
            pending = e->next;
            e->next = nullptr;
            if (!deliverable(e, operationId)) {
                (keptLast ? keptLast->next : keptFirst) = e;
                keptLast = e;
                continue;
            }
            delivered = true;
            // data is released with the entry right after the call, so a callback must copy what
            // it keeps.
            if (e->callback) e->callback(s->handle, e->data, e->user);
            releaseEntry(e);
        }
        if (keptFirst) {
            (s->queueLast ? s->queueLast->next : s->queueFirst) = keptFirst;
            s->queueLast = keptLast;
        }
        bool more = false;
        for (PresenceCallbackEntry* e = s->queueFirst; e && !more; e = e->next) more = deliverable(e, operationId);
        if (!delivered || !more) return;
    }
}

void failOperationsWithResults(PresenceSession* s) {
    for (PresenceOperation* op = s->operations; op;) {
        // Read before PresenceFailOperation frees op. Replies are only queued there, so no handler
        // can change the list during the walk.
        PresenceOperation* next = op->next;
        if (op->result != 0) PresenceFailOperation(s, op, op->result);
        op = next;
    }
}

}  // namespace

// The handle is the address of the caller's session pointer; a null handle and an empty one both
// give null.
PresenceSession* PresenceOf(PresenceHandle handle) { return handle ? *handle : nullptr; }

uint32_t PresenceNowSeconds() {
    // Wall-clock seconds at the start, then the client's clock, so that a test's clock
    // moves dates and idle deadlines too.
    static const long long start =
        static_cast<long long>(std::time(nullptr)) - static_cast<long long>(OnlineMicroseconds() / 1000000);
    // If the clock read 40 at wall time 1000, start is 960, and a clock of 100 gives 1060.
    return static_cast<uint32_t>(start + static_cast<long long>(OnlineMicroseconds() / 1000000));
}

void PresenceSetErrorText(PresenceSession* s, const char* text) {
    CopyTextBounded(s->errorText, text ? text : "", sizeof s->errorText);
}

void PresenceSetError(PresenceSession* s, int code, const char* text) {
    s->errorCode = code;
    PresenceSetErrorText(s, text);
}

// Reports the code and text already in the session, so PresenceSetError comes first. The fatal
// flags are set before the handler test: PresenceProcess resets the session even if nobody
// listens.
void PresenceQueueError(PresenceSession* s, int result, bool fatal) {
    if (fatal) {
        s->fatal = 1;
        s->fatalQueued = 1;
    }
    OnlineLog(LogPresence, LogMisc, LogLevelWarning, "Presence error %d (%s)%s\r\n", s->errorCode, s->errorText,
              fatal ? ", fatal" : "");
    if (!PresenceSlotSet(s, PresenceSlotError)) return;
    auto* arg = static_cast<PresenceErrorArg*>(OnlineAlloc(sizeof(PresenceErrorArg)));
    if (!arg) return;
    *arg = PresenceErrorArg{result, s->errorCode, s->errorText, fatal ? 1 : 0};
    if (!PresenceQueueCallback(s, s->slots[PresenceSlotError].callback, s->slots[PresenceSlotError].user, arg, nullptr,
                               0)) {
        return;
    }
    // queueLast is the entry just added. The error mark gets it past deliverable during a blocking
    // call for one operation, which its id of 0 would not.
    s->queueLast->error = 1;
    s->queueLast->fatal = fatal ? 1 : 0;
}

int PresenceFail(PresenceSession* s, int code, const char* text, int result, bool fatal) {
    PresenceSetError(s, code, text);
    PresenceQueueError(s, result, fatal);
    return result;
}

int PresenceUnexpectedData(PresenceSession* s) {
    return PresenceFail(s, PresenceErrorParse, "Unexpected data was received from the server.", PresenceNetworkError,
                        true);
}

bool PresenceReadServerError(PresenceSession* s, const char* message) {
    if (!PresenceBeginsWith(message, "error")) return false;
    char text[PresenceTextSize];
    PresenceValueOf(message, "errmsg", text, sizeof text);
    PresenceSetError(s, static_cast<int>(PresenceIntOf(message, "err", 0)), text);
    return true;
}

int PresenceCheckError(PresenceSession* s, const char* message) {
    if (!PresenceReadServerError(s, message)) return 0;
    PresenceQueueError(s, PresenceServerError, PresenceHasKey(message, "fatal"));
    return PresenceServerError;
}

// Takes over data in both outcomes: on false it has been released, and the caller must not touch
// it.
bool PresenceQueueCallback(PresenceSession* s, PresenceCallback callback, void* user, void* data,
                           PresenceRelease release, int operationId) {
    auto* e = static_cast<PresenceCallbackEntry*>(OnlineAlloc(sizeof(PresenceCallbackEntry)));
    if (!e) {
        if (release) {
            release(data);
        } else {
            OnlineFree(data);
        }
        return false;
    }
    *e = PresenceCallbackEntry{callback, user, data, release, operationId, 0, 0, nullptr};
    (s->queueLast ? s->queueLast->next : s->queueFirst) = e;
    s->queueLast = e;
    return true;
}

bool PresenceSlotSet(const PresenceSession* s, int slot) { return s->slots[slot].callback != nullptr; }

// Owns data just as PresenceQueueCallback does, and releases it when no handler is set. Events
// carry operation id 0, so a blocking call for one operation leaves them queued.
bool PresenceQueueEvent(PresenceSession* s, int slot, void* data, PresenceRelease release) {
    if (!PresenceSlotSet(s, slot)) {
        if (release) {
            release(data);
        } else {
            OnlineFree(data);
        }
        return false;
    }
    return PresenceQueueCallback(s, s->slots[slot].callback, s->slots[slot].user, data, release, 0);
}

// An id of 0 asks for the next number. Numbers run from 2 and wrap from INT_MAX back to 2, because
// PresenceProcess looks up the login under 1. On null, data still belongs to the caller.
PresenceOperation* PresenceAddOperation(PresenceSession* s, int type, void* data, PresenceRelease release, int blocking,
                                        PresenceCallback callback, void* user, int id) {
    auto* op = static_cast<PresenceOperation*>(OnlineAlloc(sizeof(PresenceOperation)));
    if (!op) {
        PresenceSetErrorText(s, "Out of memory.");
        return nullptr;
    }
    if (id == 0) {
        id = s->nextOperationId;
        s->nextOperationId = s->nextOperationId == INT_MAX ? 2 : s->nextOperationId + 1;
    }
    *op = PresenceOperation{type, data, release, blocking, callback, user, 0, id, 0, OnlineTicks(), s->operations};
    s->operations = op;
    return op;
}

PresenceOperation* PresenceFindOperation(PresenceSession* s, int id) {
    for (PresenceOperation* op = s->operations; op; op = op->next)
        if (op->id == id) return op;
    return nullptr;
}

void PresenceRemoveOperation(PresenceSession* s, PresenceOperation* operation) {
    // Walking the links rather than the nodes treats the head like any other entry. An operation
    // that is not in the list is left alone.
    for (PresenceOperation** link = &s->operations; *link; link = &(*link)->next) {
        if (*link == operation) {
            *link = operation->next;
            releaseOperation(operation);
            return;
        }
    }
}

// Takes over reply and frees op. The queued entry keeps the id, so a blocking PresenceProcess can
// still pick out the reply after the operation is gone.
void PresenceCompleteOperation(PresenceSession* s, PresenceOperation* op, void* reply, PresenceRelease release) {
    if (op->callback) {
        PresenceQueueCallback(s, op->callback, op->user, reply, release, op->id);
    } else if (release) {
        release(reply);
    } else {
        OnlineFree(reply);
    }
    PresenceRemoveOperation(s, op);
}

void PresenceFailOperation(PresenceSession* s, PresenceOperation* op, int result) {
    void* reply = OnlineAlloc(replySize(op->type));
    if (!reply) {
        PresenceRemoveOperation(s, op);
        return;
    }
    // The result is written through an int pointer, so the reply types must start with their int
    // result.
    std::memset(reply, 0, replySize(op->type));
    *static_cast<int*>(reply) = result;
    // A refused login names the profile it tried.
    if (op->type == PresenceLoginOperation && s->errorCode == PresenceErrorBadLogin) {
        static_cast<PresenceLoginReply*>(reply)->profile = s->profileId;
        s->profileId = 0;
    }
    PresenceCompleteOperation(s, op, reply);
}

// Marks the first blocking operation found past its wait and raises a fatal error. Searches keep
// their own time limit, and an operation with a result is already failing.
bool PresenceBlockingExpired(PresenceSession* s) {
    for (PresenceOperation* op = s->operations; op; op = op->next) {
        if (!op->blocking || op->type == PresenceSearchOperation || op->result) continue;
        if (OnlineTicks() - op->started <= blockingWaitMs) continue;
        op->result = PresenceNetworkError;
        PresenceFail(s, PresenceErrorNetwork, "The server did not answer in time.", PresenceNetworkError, true);
        return true;
    }
    return false;
}

void PresenceForgetPassword(PresenceSession* s) {
    // volatile keeps the compiler from dropping writes to memory that is not read again.
    volatile char* p = s->password;
    for (size_t i = 0; i < sizeof s->password; ++i) p[i] = 0;
}

// Returns the session to its disconnected state, both at creation and after a fatal error.
// Handlers, the cache setting and profile records with their info survive; operations go without a
// reply, so failures must have been queued before.
int PresenceReset(PresenceSession* s) {
    s->nick[0] = s->uniqueNick[0] = s->email[0] = '\0';
    PresenceForgetPassword(s);
    if (s->socket != InvalidOnlineSocket) PresenceCloseLink(s, false);
    s->socket = InvalidOnlineSocket;
    s->linkState = PresenceDisconnected;
    PresenceTextFree(&s->input);
    PresenceTextFree(&s->message);
    PresenceTextFree(&s->output);
    DynArrayDestroy(s->ownKeys);
    s->ownKeys = DynArrayCreate(sizeof(PresenceKey), 4, &freeKeyElement);
    s->nextOperationId = 2;
    removeAllOperations(s);
    s->buddyCount = 0;
    s->blockedCount = 0;
    BucketTableEach(
        s->profiles, [](void* element, void*) { PresenceReleaseBuddyData(*static_cast<PresenceProfile**>(element)); },
        nullptr);
    s->sessionKey = s->userId = s->profileId = 0;
    s->runningSearches = 0;
    s->fatal = 0;
    PresenceFreePeers(s);
    s->lastStatus = -1;
    s->statusText[0] = s->locationText[0] = '\0';
    s->lastTraffic = 0;
    return s->ownKeys ? PresenceNoError : PresenceMemoryError;
}

// *handle stays null until the session is complete, so a failed creation leaves nothing to
// destroy.
int PresenceCreateSession(PresenceHandle handle, int productId, int namespaceId, int partnerId) {
    if (!handle || AvailabilityCheckResult() != AvailabilityAvailable) return PresenceParameterError;
    *handle = nullptr;
    auto* s = static_cast<PresenceSession*>(OnlineAlloc(sizeof(PresenceSession)));
    if (!s) return PresenceMemoryError;
    std::memset(s, 0, sizeof *s);
    // PresenceReset closes a socket that is not marked invalid, and zero would look like an open
    // one.
    s->socket = InvalidOnlineSocket;
    s->cacheEnabled = 1;
    s->productId = productId;
    s->namespaceId = namespaceId;
    s->partnerId = partnerId;
    s->handle = handle;
    s->profiles =
        BucketTableCreate(sizeof(PresenceProfile*), profileBuckets, &profileHash, &profileCompare, &freeProfileElement);
    s->transfers = DynArrayCreate(sizeof(FileTransfer*), 4, nullptr);
    if (!s->profiles || !s->transfers || PresenceReset(s) != PresenceNoError) {
        BucketTableDestroy(s->profiles);
        DynArrayDestroy(s->transfers);
        DynArrayDestroy(s->ownKeys);
        OnlineFree(s);
        return PresenceMemoryError;
    }
    OnlineSocketsStartup();
    PresenceReadCache(s);
    *handle = s;
    return PresenceNoError;
}

// A null handle or one already destroyed is ignored, since the caller's pointer is cleared at the
// end.
void PresenceDestroySession(PresenceHandle handle) {
    PresenceSession* s = PresenceOf(handle);
    if (!s) return;
    PresenceCloseLink(s, true);
    DynArrayDestroy(s->ownKeys);
    if (s->cacheEnabled && s->linkState != PresenceDisconnected) PresenceWriteCache(s);
    // Undelivered events first: releasing one may still change a profile (a revocation
    // drops its buddy).
    while (PresenceCallbackEntry* e = s->queueFirst) {
        s->queueFirst = e->next;
        releaseEntry(e);
    }
    PresenceFreeTransfers(s);
    DynArrayDestroy(s->transfers);
    BucketTableDestroy(s->profiles);
    PresenceForgetPassword(s);
    OnlineFree(s);
    *handle = nullptr;
    OnlineSocketsCleanup();
}

int PresenceSetHandler(PresenceHandle handle, int slot, PresenceCallback callback, void* user) {
    PresenceSession* s = PresenceOf(handle);
    if (!s) return PresenceParameterError;
    if (slot < 0 || slot >= PresenceSlotCount) {
        PresenceSetErrorText(s, "Invalid func.");
        return PresenceParameterError;
    }
    // A null callback clears the slot. Events already queued keep the handler they were queued
    // with.
    s->slots[slot] = PresenceCallbackSlot{callback, user};
    return PresenceNoError;
}

// The pointer leads into the session: the next error overwrites the text, and destroying the
// session ends it.
const char* PresenceErrorText(PresenceHandle handle) {
    PresenceSession* s = PresenceOf(handle);
    return s ? s->errorText : "";
}

int PresenceErrorCodeOf(PresenceHandle handle) {
    PresenceSession* s = PresenceOf(handle);
    return s ? s->errorCode : 0;
}

// With 0 this makes one pass and delivers the whole queue; with an operation id it waits out the
// connect and delivers that operation's callbacks and the errors. An error skips the later stages,
// but failure replies and callbacks still go out.
int PresenceProcess(PresenceHandle handle, int blockingOperation) {
    PresenceSession* s = PresenceOf(handle);
    if (!s) return PresenceParameterError;
    s->fatalQueued = 0;
    int result = PresenceNoError;
    while (s->linkState == PresenceConnecting) {
        int writable = 0;
        int failed = 0;
        const int polled = PollSocketState(s->socket, nullptr, &writable, &failed);
        PresenceOperation* login = PresenceFindOperation(s, 1);
        if (polled < 0 || failed) {
            result = polled < 0 ? PresenceFail(s, PresenceErrorNetwork,
                                               "There was an error checking for a completed connection.",
                                               PresenceNetworkError, true)
                                : PresenceFail(s, PresenceErrorConnectRefused, "The server has refused the connection.",
                                               PresenceServerError, true);
            // The login carries a result now, so failOperationsWithResults answers it in this same
            // pass.
            if (login) login->result = PresenceServerError;
            break;
        }
        if (writable) {
            s->linkState = PresenceLoggingIn;
            break;
        }
        if (!blockingOperation) break;
        if (PresenceBlockingExpired(s)) {
            result = PresenceNetworkError;
            break;
        }
        OnlineSleep(10);
    }
    if (!result && (s->linkState == PresenceLoggingIn || s->linkState == PresenceLoggedIn)) {
        result = PresenceLinkRun(s);
        if (!result) result = PresenceRunPeers(s);
    }
    if (!result) result = PresenceRunSearches(s);
    failOperationsWithResults(s);
    deliverCallbacks(s, blockingOperation);
    // Comes last so that handlers get the error and the failure replies before PresenceReset
    // clears the connection state.
    if (s->fatalQueued) {
        PresenceCloseLink(s, false);
        PresenceReset(s);
    }
    return result;
}

}  // namespace mv2::online
