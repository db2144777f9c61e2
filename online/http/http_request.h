#pragma once

#include "online/core/host_lookup.h"
#include "online/core/sockets.h"
#include "online/http/http_client.h"

#include <cstdint>

// One request's record and its state machine (http_request.cpp); the slots and the
// interface are in http_client.cpp.

namespace mv2::online {

struct HttpBuffer {
    char* data;
    int64_t length;
    int64_t capacity;
};

enum HttpState {
    HttpParsing = 0,
    HttpResolving = 1,
    HttpAwaitingLookup = 2,
    HttpConnecting = 3,
    HttpSending = 5,
    HttpAwaitingReply = 7,
    HttpReadingStatus = 8,
    HttpReadingHeaders = 9,
    HttpReadingBody = 10,
};

enum HttpChunkStep { ChunkSize = 0, ChunkData = 1, ChunkLineEnd = 2, ChunkDone = 3 };

struct HttpRequest {
    int id;
    int number;
    char* url;
    char* host;
    char* path;
    uint16_t port;
    int blocking;
    int state;
    int done;
    int result;
    int lastError;
    uint32_t address;
    HostLookup* lookup;
    OnlineSocket socket;
    HttpBuffer send;
    int64_t sent;
    HttpBuffer header;
    HttpBuffer body;
    int httpMajor;
    int httpMinor;
    int status;
    int64_t contentLength;  // -1 when the reply gives none
    int64_t received;
    int chunked;
    char chunkSizeText[11];
    int chunkSizeLength;
    int64_t chunkLeft;
    int chunkStep;
    int redirects;
    HttpCompletion completion;
    void* user;
    uint32_t lastProgress;  // tick count of the last step that moved the request on
};

// Runs the request as far as it can go now; true once it is done (result set).
bool HttpStep(HttpRequest* request);
// Closes the socket, cancels a look-up and frees what the request holds but the body
// and the record.
void HttpReleaseTransport(HttpRequest* request);
void HttpBufferFree(HttpBuffer* buffer);

}  // namespace mv2::online
