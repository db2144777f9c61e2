#pragma once

#include "online/browser/server_rec.h"
#include "online/core/sockets.h"

#include <cstdint>

namespace mv2::online {

// Asks game servers for their keys and measures their pings: one query datagram
// per server, at most a fixed number in flight, the rest waiting in a queue.

enum QueryKind { QueryShort = 0, QueryFull = 1, QueryIcmp = 2 };

enum QueryEngineEvent {
    QueryEngineAnswered = 0,
    QueryEngineTimedOut = 1,
    QueryEngineIdle = 2,            // nothing is in flight any more
    QueryEngineChallengeResent = 3  // a challenge arrived and the query went out again
};

constexpr int QueryMaxKeys = 40;
constexpr uint32_t QueryTimeoutMs = 2500;

struct ServerQueryEngine;
using QueryEngineCallback = void (*)(ServerQueryEngine* engine, int event, ServerRec* server, void* user);

// A singly linked list through the servers' queue links, in send order.
struct ServerQueue {
    ServerRec* head;
    ServerRec* tail;
    int count;
};

struct ServerQueryEngine {
    int queryVersion;  // 1 binary, 0 text
    int maxInFlight;
    ServerQueue inFlight;
    ServerQueue waiting;
    OnlineSocket udpSocket;
    OnlineSocket icmpSocket;  // raw; invalid without the right to open one (echoes then time out)
    uint32_t publicAddress;   // ours, as the master saw it (network order); 0 until known
    uint8_t requestedKeys[QueryMaxKeys];
    int requestedKeyCount;
    QueryEngineCallback callback;
    void* user;
};

// Opens the sockets and empties the lists. Unless lanOnly, nothing is opened while
// the availability check has not answered "available" (false then).
bool QueryEngineInit(ServerQueryEngine* engine, int maxInFlight, int queryVersion, int lanOnly,
                     QueryEngineCallback callback, void* user);
void QueryEngineSetPublicAddress(ServerQueryEngine* engine, uint32_t address);
// Queues a query of the server (a server already queued or in flight is moved). Any
// other kind leaves the server idle.
void QueueServerQuery(ServerQueryEngine* engine, ServerRec* server, int front, int kind, int challenge);
// Receives replies, times queries out and sends waiting ones.
void QueryEngineThink(ServerQueryEngine* engine);
// Takes the server out of the lists without an event.
void QueryEngineRemove(ServerQueryEngine* engine, ServerRec* server);
void QueryEngineClear(ServerQueryEngine* engine);
void QueryEngineClose(ServerQueryEngine* engine);

}  // namespace mv2::online
