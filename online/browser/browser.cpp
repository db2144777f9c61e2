/*
 * Joins a master server link, which delivers the list of servers, with a query engine that asks
 * the servers themselves, and reports both to one callback. Events from the two halves arrive in
 * onListEvent and onEngineEvent, which translate them and pass new servers on to the engine.
 * Nothing moves unless the session is ticked: asynchronous callers do it through BrowserThink,
 * blocking calls in their own loop. The callback therefore runs inside those calls. The engine's
 * lists run through server records the list owns, so queries are dropped before servers are freed.
 */
#include "online/browser/browser.h"

#include "online/availability/availability.h"
#include "online/browser/string_pool.h"
#include "online/core/key_names.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/core/os_random.h"
#include "online/natneg/natneg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <arpa/inet.h>

namespace mv2::online {

namespace {

constexpr uint32_t blockingStepMs = 10;
constexpr size_t keyTextLimit = 256;  // the key text stays below this
// Cookies span 0x80000001 .. 0xFFFFFFFE.
constexpr uint32_t cookieBase = 0x80000001u;
// The remainder runs from 0 to 0x7FFFFFFD, so the highest cookie is 0x80000001 + 0x7FFFFFFD =
// 0xFFFFFFFE.
constexpr uint32_t cookieSpan = 0x7FFFFFFEu;

void emit(BrowserSession* browser, int event, ServerRec* server) {
    if (browser->callback) browser->callback(browser, event, server, browser->user);
}

// Zeroing both fields is the signal that ends the wait in BrowserRefreshServer. The server is
// matched by address and port, not by pointer, and events without a server change nothing.
void clearAwaited(BrowserSession* browser, const ServerRec* server) {
    if (server && server->publicAddress == browser->awaitedAddress && server->publicQueryPort == browser->awaitedPort) {
        browser->awaitedAddress = 0;
        browser->awaitedPort = 0;
    }
}

bool challengeFirst(const BrowserSession* browser) {
    return (browser->list.masterQueryFlags & ListNeedsChallenge) != 0;
}

// Queues the first query of a server just added to the list. It does nothing if keys and ping are
// both known, if a query is already running, or while a refresh has set busy.
void queueNewServer(BrowserSession* browser, ServerRec* server) {
    const uint8_t state = server->stateFlags;
    const bool hasData = (state & (ServerHasListKeys | ServerHasAllKeys)) && (state & ServerHasPing);
    if (hasData || (state & ServerQueryInProgress) || browser->busy) return;
    int kind = QueryFull;
    // A server that does not accept direct queries gets an ICMP query. Of the others, a server
    // from the master gets the short query if keys were requested; without requested keys, or in a
    // LAN search, it gets the full one.
    if (!(server->masterFlags & MasterAcceptsDirect)) {
        kind = QueryIcmp;
    } else if (browser->list.state != ListLanSearch && browser->engine.requestedKeyCount > 0) {
        kind = QueryShort;
    }
    QueueServerQuery(&browser->engine, server, 0, kind, challengeFirst(browser));
}

void onListEvent(MasterListLink* link, int event, ServerRec* server, void* user) {
    auto* browser = static_cast<BrowserSession*>(user);
    switch (event) {
        case ListServerAdded:
            // The callback hears of the server before any query is queued for it. The record is
            // read again afterwards, here and in clearAwaited, so it must still exist when the
            // callback returns.
            emit(browser, BrowserServerAdded, server);
            queueNewServer(browser, server);
            break;
        case ListServerUpdated: {
            // A single kind of data is enough here, while queueNewServer wants keys and ping
            // together before it skips the query.
            const bool hasData = server->stateFlags & (ServerHasListKeys | ServerHasAllKeys | ServerHasPing);
            emit(browser, hasData ? BrowserServerUpdated : BrowserUpdateFailed, server);
            break;
        }
        case ListServerRemoved:
            // The engine has to let go of the server first, because its lists run through the
            // record.
            if (server->stateFlags & ServerQueryInProgress) QueryEngineRemove(&browser->engine, server);
            emit(browser, BrowserServerRemoved, server);
            break;
        case ListComplete:
            if (browser->disconnectOnComplete) ListLinkDisconnect(&browser->list);
            // With servers listed and queries still in flight, the end is not reported here but by
            // the engine's own completion event, which maps to the same browser event.
            if (DynArrayCount(browser->list.servers) == 0 || browser->engine.inFlight.count == 0) {
                emit(browser, BrowserUpdateComplete, nullptr);
            }
            break;
        case ListErrorEvent: emit(browser, BrowserError, nullptr); break;
        case ListPublicAddressKnown: QueryEngineSetPublicAddress(&browser->engine, link->publicAddress); break;
        default: break;
    }
    clearAwaited(browser, server);
}

void onEngineEvent(ServerQueryEngine*, int event, ServerRec* server, void* user) {
    auto* browser = static_cast<BrowserSession*>(user);
    // Indexed by the engine's event number, so the order must follow the engine's events, and the
    // bound below must change together with the table.
    static constexpr int browserEvents[] = {BrowserServerUpdated, BrowserUpdateFailed, BrowserUpdateComplete,
                                            BrowserChallengeReceived};
    if (event < 0 || event > QueryEngineChallengeResent) return;
    emit(browser, browserEvents[event], server);
    // A resent challenge is a step within a query and not its end, so a blocking refresh goes on
    // waiting.
    if (event != QueryEngineChallengeResent) clearAwaited(browser, server);
}

// Negotiations are moved on here as well, so they progress during blocking calls too. The result
// is that of the list link alone.
int tick(BrowserSession* browser) {
    NNUpdate();
    QueryEngineThink(&browser->engine);
    return ListLinkThink(&browser->list);
}

bool queriesPending(const BrowserSession* browser) { return BrowserPendingQueries(browser) > 0; }

// The loop of the blocking calls: ticks with short sleeps while the condition
// holds, at most limitMs.
template <typename Waiting>
int blockWhile(BrowserSession* browser, Waiting waiting, uint32_t limitMs) {
    // The condition is tested before the first sleep, so a call with nothing to wait for returns
    // at once. The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    const uint32_t start = OnlineTicks();
    int error = BrowserNoError;
    while (waiting()) {
        if (OnlineTicks() - start > limitMs) return BrowserConnectionError;
        OnlineSleep(blockingStepMs);
        error = tick(browser);
        if (error) break;
    }
    return error;
}

// The user callback is looked up when the negotiation ends, not when it starts, which lets
// BrowserReachServer store it last. It receives 0 with the socket and partner on success, or 1
// with neither.
void onNegotiated(int result, OnlineSocket socket, const sockaddr_in* partner, void* user) {
    auto* browser = static_cast<BrowserSession*>(user);
    if (!browser->connectCallback) return;
    if (result == NNResultSuccess) {
        browser->connectCallback(browser, 0, socket, partner, browser->user);
    } else {
        browser->connectCallback(browser, 1, InvalidOnlineSocket, nullptr, browser->user);
    }
}

void ignoreProgress(int, void*) {}

// Writes address and port as text, cut to the buffer's size. The port comes from the server's
// hostport key, or is the default if the server has none.
void writeAddress(char* buffer, size_t size, uint32_t address, const ServerRec* server) {
    in_addr a{};
    a.s_addr = address;
    std::snprintf(buffer, size, "%s:%d", inet_ntoa(a), ServerRecInt(server, "hostport", BrowserDefaultHostPort));
}

}  // namespace

BrowserSession* BrowserCreate(const char* firstGameName, const char* secondGameName, const char* secretKey,
                              uint32_t gameVersion, int maxConcurrentQueries, int queryVersion, int lanOnly,
                              BrowserCallback callback, void* user) {
    // An Internet session needs an availability check that has already ended with
    // AvailabilityAvailable; a LAN session skips this gate.
    if (!lanOnly && AvailabilityCheckResult() != AvailabilityAvailable) return nullptr;
    void* memory = OnlineAlloc(sizeof(BrowserSession));
    if (!memory) return nullptr;
    auto* browser = new (memory) BrowserSession{};
    browser->callback = callback;
    browser->user = user;
    // Both halves keep the session's address as their user pointer, so a session must stay where
    // it was allocated.
    if (!ListLinkInit(&browser->list, firstGameName, secondGameName, secretKey, gameVersion, &onListEvent, browser)) {
        OnlineFree(browser);
        return nullptr;
    }
    if (!QueryEngineInit(&browser->engine, maxConcurrentQueries, queryVersion, lanOnly, &onEngineEvent, browser)) {
        // The list link was already set up, so it is undone before the memory goes.
        ListLinkFree(&browser->list);
        OnlineFree(browser);
        return nullptr;
    }
    return browser;
}

void BrowserDestroy(BrowserSession* browser) {
    if (!browser) return;
    // The engine's lists run through the servers, so they go before the servers do.
    QueryEngineClose(&browser->engine);
    ListLinkFree(&browser->list);
    // Negotiations hold the session as their user pointer, so they are dropped before it is freed.
    // The flag is set once BrowserReachServer has got past its plain public address case without
    // an error.
    if (browser->connectCallbackStored) NNFreeNegotiateList();
    PoolDropIfEmpty();
    // Only the memory is released and no destructor is called, so BrowserSession should not gain
    // members that rely on one.
    OnlineFree(browser);
}

int BrowserThink(BrowserSession* browser) { return tick(browser); }

int BrowserRequestListEx(BrowserSession* browser, int async, int disconnectOnComplete, const uint8_t* keyIds,
                         int keyCount, const char* filter, uint32_t options, int /*resultLimit*/) {
    if (keyCount > BrowserMaxKeys || keyCount < 0 || (keyCount > 0 && !keyIds)) return BrowserArgumentError;
    // Ids 254 and 255 name no key: the key table ends before them.
    if (std::any_of(keyIds, keyIds + keyCount, [](uint8_t id) { return id >= KeyNameCount; }))
        return BrowserArgumentError;
    std::string keyText;
    // Reset after the arguments are checked, so a refused call leaves the earlier keys in place.
    browser->engine.requestedKeyCount = 0;
    for (int i = 0; i < keyCount; ++i) {
        const char* name = KeyNameTable[keyIds[i]];
        const std::string next = std::string("\\") + (name ? name : "");
        // The text holds at most 255 characters. The first key that does not fit ends the loop,
        // and the count covers just the keys in the text, so the engine and the master work from
        // the same set.
        if (keyText.size() + next.size() >= keyTextLimit) break;
        keyText += next;
        browser->engine.requestedKeys[browser->engine.requestedKeyCount++] = keyIds[i];
    }
    browser->disconnectOnComplete = disconnectOnComplete != 0;
    const int error = ListLinkRequestList(&browser->list, keyText.c_str(), filter, options);
    if (error || async) return error;
    // Waits for the list and then for the queries its servers set off, both waiting and in flight.
    return blockWhile(
        browser, [browser] { return browser->list.state == ListAwaitingList || queriesPending(browser); },
        BrowserBlockingLimitMs);
}

int BrowserRequestList(BrowserSession* browser, int async, int disconnectOnComplete, const uint8_t* keyIds,
                       int keyCount, const char* filter) {
    return BrowserRequestListEx(browser, async, disconnectOnComplete, keyIds, keyCount, filter, ListOptionServerList,
                                0);
}

int BrowserSearchLan(BrowserSession* browser, int async, uint16_t startPort, uint16_t endPort) {
    // The old connection and its queries are dropped first, so that the wait below covers just
    // this search.
    ListLinkDisconnect(&browser->list);
    QueryEngineClear(&browser->engine);
    const int error = ListLinkSearchLan(&browser->list, startPort, endPort, browser->engine.queryVersion);
    if (error || async) return error;
    return blockWhile(
        browser, [browser] { return browser->list.state == ListLanSearch || queriesPending(browser); },
        BrowserBlockingLimitMs);
}

int BrowserRefreshServer(BrowserSession* browser, ServerRec* server, int async, int full) {
    if (!server) return BrowserArgumentError;
    // While this is set, queueNewServer queues nothing, so list events during a blocking refresh
    // start no extra queries.
    browser->busy = true;
    const bool direct = (server->masterFlags & MasterAcceptsDirect) != 0;
    int error = BrowserNoError;
    if (direct) {
        // An earlier query of the same server is taken out first, so that the server is not in the
        // engine's lists twice.
        QueryEngineRemove(&browser->engine, server);
        QueueServerQuery(&browser->engine, server, 1, full ? QueryFull : QueryShort, challengeFirst(browser));
    } else {
        error = ListLinkRequestServer(&browser->list, server);
    }
    if (async || error) {
        // An asynchronous refresh clears the flag right away; just the blocking one holds it until
        // the end.
        browser->busy = false;
        return error;
    }
    browser->awaitedAddress = server->publicAddress;
    browser->awaitedPort = server->publicQueryPort;
    error = blockWhile(
        browser,
        [browser, direct] {
            // clearAwaited zeroes both fields once an event about this server arrives. A refresh
            // through the master also stops waiting when the link turns to a LAN search.
            const bool awaited = browser->awaitedAddress != 0 || browser->awaitedPort != 0;
            return awaited && (direct || browser->list.state != ListLanSearch);
        },
        direct ? BrowserBlockingLimitMs : BrowserMasterRefreshLimitMs);
    // Also needed after a timeout or an error, when no event has cleared the fields.
    browser->awaitedAddress = 0;
    browser->awaitedPort = 0;
    browser->busy = false;
    return error;
}

int BrowserReachServer(BrowserSession* browser, ServerRec* server, BrowserConnectCallback callback, char* addressBuffer,
                       size_t bufferSize, OnlineSocket gameSocket) {
    if (!browser || !server || !callback || !addressBuffer || bufferSize == 0) return BrowserArgumentError;
    // Without a private address the public one is enough. The text is ready on return and the
    // callback is neither stored nor called.
    if (!(server->masterFlags & MasterPrivateAddress)) {
        writeAddress(addressBuffer, bufferSize, server->publicAddress, server);
        return BrowserNoError;
    }
    // The same public address on both sides means the server sits behind the same router, so its
    // private address is used.
    if (server->publicAddress == browser->list.publicAddress) {
        writeAddress(addressBuffer, bufferSize, server->privateAddress, server);
    } else if (server->masterFlags & MasterAcceptsDirect) {
        writeAddress(addressBuffer, bufferSize, server->publicAddress, server);
    } else {
        // Anyone who could guess the cookie could take the negotiation over, so it
        // comes from the system's random source.
        uint32_t random = 0;
        if (OnlineSecureRandomU32(&random) != 0) return BrowserConnectionError;
        const uint32_t cookie = cookieBase + random % cookieSpan;
        in_addr a{};
        a.s_addr = server->publicAddress;
        // The server must learn the cookie through the master before the negotiation starts here,
        // since both sides are matched by it. If it cannot be sent, no negotiation begins.
        if (const int error = BrowserSendNatCookie(browser, inet_ntoa(a), ServerRecPublicQueryPort(server), cookie)) {
            return error;
        }
        // A game socket passed in is used for the negotiation; otherwise the negotiation opens its
        // own.
        const int started =
            gameSocket != InvalidOnlineSocket
                ? NNBeginNegotiationWithSocket(gameSocket, cookie, 0, &ignoreProgress, &onNegotiated, browser)
                : NNBeginNegotiationOwnSocket(cookie, 0, &ignoreProgress, &onNegotiated, browser);
        if (started != NNStarted) return BrowserConnectionError;
    }
    // Stored just after success, so a failed call leaves an earlier callback in place. If an
    // address was written above, that text is the answer and no negotiation calls back.
    browser->connectCallback = callback;
    browser->connectCallbackStored = true;
    return BrowserNoError;
}

int BrowserSendNatCookie(BrowserSession* browser, const char* serverAddress, uint16_t port, uint32_t cookie) {
    in_addr address{};
    // inet_pton takes just dotted IPv4 text, so a host name is refused here and not looked up.
    if (!browser || !serverAddress || inet_pton(AF_INET, serverAddress, &address) != 1) return BrowserArgumentError;
    uint8_t data[10] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};
    // The cookie follows the six fixed bytes with its highest byte first: 0x80000001 becomes 80 00
    // 00 01.
    for (int i = 0; i < 4; ++i) data[6 + i] = static_cast<uint8_t>(cookie >> (24 - 8 * i));
    return ListLinkForward(&browser->list, address.s_addr, htons(port), data, sizeof data);
}

void BrowserStop(BrowserSession* browser) {
    ListLinkDisconnect(&browser->list);
    QueryEngineClear(&browser->engine);
}

void BrowserClearList(BrowserSession* browser) {
    // Stopping first empties the engine, whose lists would otherwise still run through the freed
    // servers.
    BrowserStop(browser);
    ListLinkFreeServers(&browser->list);
}

// The order decides when several states hold: listing hides running queries, and these hide a mere
// connection. Queries that wait but are not yet in flight do not count here, though
// BrowserPendingQueries includes them.
int BrowserGetState(const BrowserSession* browser) {
    if (browser->list.state == ListAwaitingList || browser->list.state == ListLanSearch) return BrowserListing;
    if (browser->engine.inFlight.count > 0) return BrowserQuerying;
    if (browser->list.state == ListConnected) return BrowserConnected;
    return BrowserDisconnected;
}

int BrowserPendingQueries(const BrowserSession* browser) {
    return browser->engine.waiting.count + browser->engine.inFlight.count;
}

int BrowserServerCount(const BrowserSession* browser) { return DynArrayCount(browser->list.servers); }

ServerRec* BrowserServerAt(const BrowserSession* browser, int index) {
    void* element = DynArrayAt(browser->list.servers, index);
    // The array stores pointers, so the element found is the address of a pointer and needs one
    // more step to reach the server.
    return element ? *static_cast<ServerRec**>(element) : nullptr;
}

uint32_t BrowserMyPublicAddress(const BrowserSession* browser) { return browser->list.publicAddress; }

const char* BrowserErrorText(const BrowserSession* browser) { return browser->list.errorText; }

void BrowserSortList(BrowserSession* browser, int ascending, const char* keyName, int mode) {
    SortServerList(browser->list.servers, &browser->list.sort, ascending, keyName, mode);
}

}  // namespace mv2::online
