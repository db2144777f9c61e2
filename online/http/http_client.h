#pragma once

#include <cstdint>
#include <string>

namespace mv2::online {

// A small HTTP/1.1 client: GET requests into memory, each a non-blocking state machine
// (host-name look-up on a thread, connect, request, status line, headers, a body by
// Content-Length, chunks or the end of the connection, redirects) in a numbered slot.
// Requests are run by HttpProcessRequest (or all at once by HttpThink) from the
// owner's tick, or to their end by a blocking HttpGet. "https" URLs are refused: this
// client has no SSL layer.

enum HttpResult {
    HttpSuccess = 0,
    HttpOutOfMemory = 1,
    HttpBufferFull = 2,  // the reply is larger than the client keeps
    HttpBadUrl = 3,
    HttpLookupFailed = 4,
    HttpSocketError = 5,  // also: the server stopped answering
    HttpConnectFailed = 6,
    HttpBadReply = 7,
    HttpRejected = 8,  // 4xx other than those below
    HttpUnauthorized = 9,
    HttpForbidden = 10,
    HttpNotFound = 11,  // 404, 410, or more than 10 redirects
    HttpServerError = 12,
    HttpBodyCut = 15,
    HttpLengthTooLarge = 16,
    HttpSecureRefused = 17,  // an "https" URL
};

// Called once per request at its end. Returning 0 hands the body to the callee, who
// frees it with OnlineFree; any other value lets the client free it.
using HttpCompletion = int (*)(int request, int result, char* body, uint32_t lengthLow, uint32_t lengthHigh,
                               void* user);

// The request's id, -1 for an empty URL or no memory; a blocking request runs to its
// end (its completion called) and gives 0.
int HttpGet(const char* url, int blocking, HttpCompletion completion, void* user);
// One step of the request; 1 once it is done (completion called, request freed), also
// for an id that is no live request.
int HttpProcessRequest(int request);
// One step of every live request.
void HttpThink();
int HttpLiveRequests();
// Frees every request and the client once as many shutdowns as starts have come.
void HttpShutdown();

// Usage tracking: one GET to the service's message-of-the-day page naming the user,
// the product, its version text, the distribution, the machine id and the game. Sent
// only while the availability check says the service is up and with a version text;
// 1 when the request was made.
int ReportUsage(int userId, int productId, const char* versionText, int distributionId, int blocking);

// Parts of an http URL ("http://host[:port][/path]"): 0 and the parts, or the result
// that refuses it. Spaces in the path become "+".
struct HttpUrl {
    std::string host;
    uint16_t port;
    std::string path;
};
int HttpParseUrl(const char* url, HttpUrl* parts);
// A query value as it may stand in a URL: letters, digits and "-._~" as they are,
// spaces as "+", every other byte as "%XX".
std::string HttpQueryValue(const char* text);

}  // namespace mv2::online
