/*
 * Keeps the live HTTP requests in a growing array of slots and drives each one to its completion.
 * HttpGet fills a slot whose index is the request's id, HttpProcessRequest steps it, and a
 * finished request is reported and then freed, which opens the slot for reuse. One shared state
 * holds the slots, the counts and the lock, and it is set up by the first HttpGet and torn down by
 * HttpShutdown.
 */
#include "online/http/http_client.h"

#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/core/text_copy.h"
#include "online/core/threads.h"
#include "online/http/http_request.h"

#include <cstring>
#include <new>

namespace mv2::online {

namespace {

constexpr int slotGrowth = 4;
constexpr uint32_t blockingSleepMs = 10;

struct HttpClientState {
    int startups;
    OnlineLock* lock;
    HttpRequest** slots;
    int slotCount;
    int live;
    int nextNumber;
};

HttpClientState client;

struct Guard {
    Guard() { OnlineLockEnter(client.lock); }
    ~Guard() { OnlineLockLeave(client.lock); }
};

bool start() {
    if (client.startups > 0) return true;
    auto* lock = static_cast<OnlineLock*>(OnlineAlloc(sizeof(OnlineLock)));
    if (!lock) return false;
    // The allocator gives raw memory, so the mutex inside has to be constructed in place.
    new (lock) OnlineLock();
    OnlineLockInit(lock);
    client = HttpClientState{1, lock, nullptr, 0, 0, 0};
    return true;
}

// A free slot's index, the slots grown by four when all are taken; -1 without memory.
int takeSlot() {
    for (int i = 0; i < client.slotCount; ++i)
        if (!client.slots[i]) return i;
    auto* grown = static_cast<HttpRequest**>(
        OnlineRealloc(client.slots, sizeof(HttpRequest*) * static_cast<size_t>(client.slotCount + slotGrowth)));
    if (!grown) return -1;
    for (int i = client.slotCount; i < client.slotCount + slotGrowth; ++i) grown[i] = nullptr;
    client.slots = grown;
    client.slotCount += slotGrowth;
    // The first of the new slots: growing from 4 to 8 returns 4.
    return client.slotCount - slotGrowth;
}

HttpRequest* requestAt(int id) { return id >= 0 && id < client.slotCount ? client.slots[id] : nullptr; }

void freeRequest(HttpRequest* r) {
    // HttpShutdown already holds the lock when it calls this, which works because the lock is
    // recursive.
    Guard guard;
    HttpReleaseTransport(r);
    HttpBufferFree(&r->send);
    HttpBufferFree(&r->header);
    HttpBufferFree(&r->body);
    OnlineFree(r->url);
    OnlineFree(r->host);
    OnlineFree(r->path);
    // The slot is cleared before the request is freed, since its index is read from the request.
    client.slots[r->id] = nullptr;
    --client.live;
    OnlineFree(r);
}

// An HTTP error status outranks the result of the transfer: 410 gives HttpNotFound and 422 gives
// HttpRejected even if the body arrived whole.
int resultOf(const HttpRequest* r) {
    if (r->status == 401) return HttpUnauthorized;
    if (r->status == 403) return HttpForbidden;
    if (r->status == 404 || r->status == 410) return HttpNotFound;
    if (r->status >= 400 && r->status < 500) return HttpRejected;
    if (r->status >= 500) return HttpServerError;
    return r->result;
}

void complete(HttpRequest* r) {
    const int result = resultOf(r);
    if (r->completion) {
        const auto length = static_cast<uint64_t>(r->body.length);
        if (r->completion(r->id, result, r->body.data, static_cast<uint32_t>(length),
                          static_cast<uint32_t>(length >> 32), r->user) == 0) {
            // Emptying the buffer keeps freeRequest below from freeing memory the callee now owns.
            r->body = HttpBuffer{};  // the caller has it now
        }
    }
    freeRequest(r);
}

}  // namespace

int HttpGet(const char* url, int blocking, HttpCompletion completion, void* user) {
    if (!url || !*url || !start()) return -1;
    HttpRequest* r = nullptr;
    {
        Guard guard;
        // The slot is not taken until the pointer is stored at the end of this block, so the early
        // returns leave it free.
        const int slot = takeSlot();
        if (slot < 0) return -1;
        r = static_cast<HttpRequest*>(OnlineAlloc(sizeof(HttpRequest)));
        char* copy = OnlineStrDup(url);
        if (!r || !copy) {
            OnlineFree(r);
            OnlineFree(copy);
            return -1;
        }
        // Zeroing gives the buffers and pointers their empty state, so only fields that start
        // otherwise are set below.
        std::memset(r, 0, sizeof *r);
        r->id = slot;
        r->number = client.nextNumber++;
        r->url = copy;
        r->blocking = blocking;
        r->socket = InvalidOnlineSocket;
        r->contentLength = -1;
        r->completion = completion;
        r->user = user;
        r->lastProgress = OnlineTicks();
        client.slots[slot] = r;
        ++client.live;
    }
    if (!blocking) return r->id;
    while (!HttpProcessRequest(r->id)) OnlineSleep(blockingSleepMs);
    // Also returned when the request failed; the outcome reaches the caller only through the
    // completion.
    return 0;
}

int HttpProcessRequest(int request) {
    if (client.startups == 0) return 1;
    HttpRequest* r = requestAt(request);
    if (!r) return 1;
    if (!HttpStep(r)) return 0;
    complete(r);
    return 1;
}

void HttpThink() {
    // The slot count is read again on each turn, because a completion may call HttpGet and grow
    // the array.
    for (int i = 0; client.startups > 0 && i < client.slotCount; ++i)
        if (client.slots[i]) HttpProcessRequest(i);
}

int HttpLiveRequests() { return client.startups > 0 ? client.live : 0; }

void HttpShutdown() {
    if (client.startups == 0) return;
    OnlineLock* lock = client.lock;
    {
        Guard guard;
        if (--client.startups > 0) return;
        for (int i = 0; i < client.slotCount; ++i)
            if (client.slots[i]) freeRequest(client.slots[i]);
        OnlineFree(client.slots);
        // The lock stays in the state because the guard's destructor still reads it from there to
        // unlock. Only after that block can it be destroyed and freed.
        client = HttpClientState{0, lock, nullptr, 0, 0, 0};
    }
    lock->~OnlineLock();
    OnlineFree(lock);
    client.lock = nullptr;
}

}  // namespace mv2::online
