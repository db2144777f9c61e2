/*
 * Carries one HTTP GET from its URL to a complete reply body over a non-blocking IPv4 socket.
 * HttpStep loops over r->state: a state that has finished its work falls back into the loop, and
 * one that must wait returns false so that it is called again later. Progress is kept in the
 * HttpRequest, so a send, a header or a chunk may stop at any byte and go on in the next call. A
 * redirect clears the reply fields and starts again at HttpParsing. The HTTP status is not turned
 * into an error here: a 404 with a whole body ends as HttpSuccess, with 404 in r->status.
 */
#include "online/http/http_request.h"

#include "online/core/debug_log.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/core/text_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {

namespace {

// Growth steps for append: a buffer gains whole steps until the text and its terminator fit.
constexpr int64_t headerStep = 2048;
constexpr int64_t bodyStep = 2048;
constexpr int64_t sendStep = 4096;
// A reply larger than these is refused (result 2): the service's pages are small, and
// a server that sends without end must not take all the memory.
constexpr int64_t maxHeaderBytes = 64 * 1024;
constexpr int64_t maxBodyBytes = 4 * 1024 * 1024;
// The longest stretch one call of readBody keeps reading before it hands control back.
constexpr uint32_t bodyStepMs = 500;
// A request that moves no byte for this long has lost its server.
constexpr uint32_t stallMs = 30000;
// Ten redirects make eleven requests at most; a further redirect reply ends the request with
// HttpNotFound.
constexpr int maxRedirects = 10;

// Negative, so that they cannot be mistaken for a byte count or for 0, which recv gives when the
// peer has closed.
enum Received : int64_t { WouldBlock = -1, ReceiveFailed = -2 };

// Adds n bytes and keeps a '\0' behind them that length does not count, which lets parseStatusLine
// read the header as a C string. The capacity therefore has to cover length + n + 1: 2048 bytes
// into an empty buffer with step 2048 allocate 4096. On failure, data and length stay as they
// were.
bool append(HttpBuffer* b, const char* data, int64_t n, int64_t step, int64_t limit) {
    if (b->length + n > limit) return false;
    if (b->length + n + 1 > b->capacity) {
        int64_t capacity = b->capacity ? b->capacity : step;
        while (capacity < b->length + n + 1) capacity += step;
        auto* grown = static_cast<char*>(OnlineRealloc(b->data, static_cast<size_t>(capacity)));
        if (!grown) return false;
        b->data = grown;
        b->capacity = capacity;
    }
    if (n > 0) std::memcpy(b->data + b->length, data, static_cast<size_t>(n));
    b->length += n;
    b->data[b->length] = '\0';
    return true;
}

bool appendText(HttpBuffer* b, const std::string& text) {
    // Half of INT64_MAX is no real limit but keeps the sums in append from overflowing, so a
    // failure here means memory ran out.
    return append(b, text.data(), static_cast<int64_t>(text.size()), sendStep, INT64_MAX / 2);
}

// The one place that sets done. It returns true so that a state can end the request and tell
// HttpStep's caller in one statement. Socket and look-up stay open until HttpReleaseTransport.
bool finish(HttpRequest* r, int result) {
    r->result = result;
    r->done = 1;
    return true;
}

void moved(HttpRequest* r) { r->lastProgress = OnlineTicks(); }

// Waiting: false, unless the server has been silent too long.
bool waiting(HttpRequest* r) {
    // Measured from the last moved() call, not from the start, so a slow reply that keeps arriving
    // is not given up.
    if (OnlineTicks() - r->lastProgress <= stallMs) return false;
    OnlineLog(LogHttp, LogNetwork, LogLevelWarning, "HTTP: %s gave up after %u ms without an answer\r\n", r->url,
              stallMs);
    // The order of the HttpState values matters here: up to HttpConnecting (3) no connection
    // existed, so the result is HttpConnectFailed; from HttpSending (5) on it is HttpSocketError.
    return finish(r, r->state <= HttpConnecting ? HttpConnectFailed : HttpSocketError);
}

// Returns the bytes read, 0 once the server has closed, or a Received value. An interrupted call
// is simply repeated.
int64_t receive(HttpRequest* r, char* into, size_t size) {
    for (;;) {
        const ssize_t n = recv(r->socket, into, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        r->lastError = errno;
        return errno == EAGAIN || errno == EWOULDBLOCK ? WouldBlock : ReceiveFailed;
    }
}

// Before the first append data is still null, hence the test ahead of memchr.
bool hasLineEnd(const HttpBuffer& b) { return b.data && std::memchr(b.data, '\n', static_cast<size_t>(b.length)); }

// "HTTP/major.minor status" with a major version above 0 and a status of 100 to 599.
bool parseStatusLine(HttpRequest* r) {
    // Walks "HTTP/1.1 200 OK" as major 1, minor 1, status 200; the reason text is not looked at.
    // The terminator that append wrote stops the walk on a short line.
    const char* p = r->header.data;
    if (std::strncmp(p, "HTTP/", 5) != 0) return false;
    p += 5;
    // Reads at most the given number of digits, which keeps value small, and fails when there is
    // none.
    auto number = [&](int* out, int digits) {
        int value = 0, n = 0;
        while (*p >= '0' && *p <= '9' && n < digits) value = value * 10 + (*p++ - '0'), ++n;
        *out = value;
        return n > 0;
    };
    int major = 0, minor = 0, status = 0;
    if (!number(&major, 3) || *p++ != '.' || !number(&minor, 3) || *p++ != ' ') return false;
    while (*p == ' ') ++p;
    if (!number(&status, 3) || major < 1 || status < 100 || status > 599) return false;
    r->httpMajor = major;
    r->httpMinor = minor;
    r->status = status;
    return true;
}

// Offset of the body after the header block, or -1 while the block is incomplete.
int64_t headerBlockEnd(const HttpBuffer& b) {
    const std::string_view text(b.data, static_cast<size_t>(b.length));
    const size_t crlf = text.find("\r\n\r\n");
    const size_t lf = text.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos) return -1;
    // Servers may end lines with CRLF or a bare LF, and the body may hold the other kind of blank
    // line, so the earlier match wins. The offset skips the blank line itself: 4 bytes for CRLF, 2
    // for LF.
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) {
        return static_cast<int64_t>(crlf + 4);
    }
    return static_cast<int64_t>(lf + 2);
}

// A header's value (case-insensitive name), leading spaces skipped, up to its line end.
bool headerValue(const HttpBuffer& b, int64_t end, const char* name, std::string& value) {
    // Cut off at end, so that body text which looks like a header is never matched.
    const std::string_view block(b.data, static_cast<size_t>(end));
    const size_t nameLength = std::strlen(name);
    // Starts behind the first line end, which leaves out the status line; the first matching
    // header wins.
    for (size_t line = block.find('\n'); line != std::string_view::npos; line = block.find('\n', line + 1)) {
        const std::string_view rest = block.substr(line + 1);
        // The colon must follow the name directly, so a longer header name with the same beginning
        // does not match. The size test also keeps the comparison within the block.
        if (rest.size() <= nameLength || rest[nameLength] != ':') continue;
        if (strncasecmp(rest.data(), name, nameLength) != 0) continue;
        size_t start = nameLength + 1;
        while (start < rest.size() && (rest[start] == ' ' || rest[start] == '\t')) ++start;
        size_t stop = rest.find_first_of("\r\n", start);
        value.assign(rest.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
        return true;
    }
    return false;
}

void deliver(HttpRequest* r, const char* data, int64_t n) {
    // Bytes beyond the announced length are dropped: with a length of 3, "abcdef" delivers "abc"
    // and the request is done.
    if (!r->chunked && r->contentLength >= 0) n = std::min(n, r->contentLength - r->received);
    r->received += n;
    if (!append(&r->body, data, n, bodyStep, maxBodyBytes)) {
        // A failed append leaves length unchanged, so the same sum tells whether the limit or the
        // allocation stopped it.
        finish(r, r->body.length + n > maxBodyBytes ? HttpBufferFull : HttpOutOfMemory);
        return;
    }
    if (!r->chunked && r->contentLength >= 0 && r->received >= r->contentLength) finish(r, HttpSuccess);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes a chunked body apart in pieces of any size; chunkStep, chunkLeft and the size text carry
// over between calls. "4\r\nabcd\r\n0\r\n\r\n" sets chunkLeft to 4, delivers "abcd", skips the
// line end, then meets size 0 and finishes. The loop also stops when deliver ends the request.
void decodeChunks(HttpRequest* r, const char* data, int64_t n) {
    for (int64_t i = 0; i < n && !r->done;) {
        switch (r->chunkStep) {
            case ChunkSize: {
                const char c = data[i++];
                if (c != '\n') {
                    // Ten characters plus the terminator fill chunkSizeText; the rest of the line,
                    // such as a long extension, is dropped. Ten hex digits are 40 bits, so size
                    // cannot overflow.
                    if (c != '\r' && r->chunkSizeLength < 10) r->chunkSizeText[r->chunkSizeLength++] = c;
                    break;
                }
                r->chunkSizeText[r->chunkSizeLength] = '\0';
                int64_t size = 0;
                int digits = 0;
                // Stops at the first character that is no hex digit: "3;x=y" gives 3, while "zz"
                // gives no digits and a bad reply.
                for (const char* p = r->chunkSizeText; hexDigit(*p) >= 0; ++p, ++digits)
                    size = size * 16 + hexDigit(*p);
                r->chunkSizeLength = 0;
                if (digits == 0) {
                    finish(r, HttpBadReply);
                    break;
                }
                if (size == 0) {
                    r->chunkStep = ChunkDone;
                    finish(r, HttpSuccess);
                    break;
                }
                r->chunkLeft = size;
                r->chunkStep = ChunkData;
                break;
            }
            case ChunkData: {
                const int64_t take = std::min(r->chunkLeft, n - i);
                deliver(r, data + i, take);
                i += take;
                r->chunkLeft -= take;
                if (r->chunkLeft == 0) r->chunkStep = ChunkLineEnd;
                break;
            }
            case ChunkLineEnd:
                // Skips the line end behind the chunk's data, which is not part of the body.
                if (data[i++] == '\n') r->chunkStep = ChunkSize;
                break;
            default: i = n; break;
        }
    }
}

void handleBody(HttpRequest* r, const char* data, int64_t n) {
    if (r->chunked) {
        decodeChunks(r, data, n);
    } else {
        deliver(r, data, n);
    }
}

// 19 digits or fewer, and below 9223372036854775807; -1 when too large, -2 when no number.
int64_t contentLength(const std::string& text) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // A space may follow the digits; "ten" or "12x" is no number.
    if (digits == 0 || (digits < text.size() && text[digits] != ' ')) return -2;
    const std::string number = text.substr(0, digits);
    // For two texts of 19 digits, text order is number order, so the test needs no conversion that
    // could overflow; std::stoll then only sees values that fit.
    if (number.size() > 19 || (number.size() == 19 && number >= "9223372036854775807")) return -1;
    return std::stoll(number);
}

// Clears what belonged to the old reply but keeps the buffers' memory for the next one.
// send.length 0 makes HttpSending build a new request, and redirects is counted up, not cleared,
// so that the limit holds over the whole chain.
void resetForRedirect(HttpRequest* r, const std::string& url) {
    HttpReleaseTransport(r);
    r->header.length = 0;
    r->body.length = 0;
    r->send.length = 0;
    r->sent = 0;
    r->status = 0;
    r->contentLength = -1;
    r->received = 0;
    r->chunked = 0;
    r->chunkStep = ChunkSize;
    r->chunkSizeLength = 0;
    if (char* copy = OnlineStrDup(url.c_str())) {
        OnlineFree(r->url);
        r->url = copy;
    }
    ++r->redirects;
    r->state = HttpParsing;
}

// Returns true only when the request has ended. A connect still in progress counts as started, and
// HttpConnecting polls for its outcome.
bool startConnect(HttpRequest* r) {
    r->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (r->socket < 0) {
        r->socket = InvalidOnlineSocket;
        return finish(r, HttpSocketError);
    }
    if (!SetSockBlocking(r->socket, 0)) return finish(r, HttpSocketError);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = r->address;
    to.sin_port = htons(r->port);
    if (connect(r->socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS &&
        errno != EAGAIN && errno != ETIMEDOUT) {
        r->lastError = errno;
        return finish(r, HttpConnectFailed);
    }
    return false;
}

// Names the port in Host only when it is not 80. "Connection: close" makes the server close after
// its reply, which is what ends a body without a length.
bool buildRequest(HttpRequest* r) {
    std::string host = r->host;
    if (r->port != 80) host += ":" + std::to_string(r->port);
    return appendText(&r->send, std::string("GET ") + r->path + " HTTP/1.1\r\n" + "Host: " + host + "\r\n" +
                                    "User-Agent: GameSpyHTTP/1.0\r\n" + "Connection: close\r\n" + "\r\n");
}

// The header block has arrived: the next state, or done.
bool evaluateHeaders(HttpRequest* r, int64_t end) {
    // The bytes behind the interim block may already hold the start of the real reply, so they
    // move to the front instead of being dropped.
    if (r->status < 200) {  // an interim reply: read the next one
        std::memmove(r->header.data, r->header.data + end, static_cast<size_t>(r->header.length - end));
        r->header.length -= end;
        r->header.data[r->header.length] = '\0';
        r->state = HttpReadingStatus;
        return false;
    }
    std::string value;
    if (r->status >= 300 && r->status < 400) {
        if (r->redirects >= maxRedirects) return finish(r, HttpNotFound);
        if (headerValue(r->header, end, "Location", value)) {
            std::string location = value.substr(0, value.find_first_of(" \t"));
            if (!location.empty() && location[0] == '/') {
                location = "http://" + std::string(r->host) + ":" + std::to_string(r->port) + location;
            }
            resetForRedirect(r, location);
            return false;
        }
    }
    // A 3xx reply without a Location also gets here and is read like a page.
    if (headerValue(r->header, end, "Content-Length", value)) {
        const int64_t length = contentLength(value);
        if (length == -1) return finish(r, HttpLengthTooLarge);
        if (length == -2) return finish(r, HttpBadReply);
        r->contentLength = length;
    }
    if (headerValue(r->header, end, "Transfer-Encoding", value) && strncasecmp(value.c_str(), "chunked", 7) == 0) {
        r->chunked = 1;
    }
    // No body byte will come to trigger the end in deliver, so the request ends here instead of
    // waiting for the server to close.
    if (r->contentLength == 0 && !r->chunked) return finish(r, HttpSuccess);
    r->state = HttpReadingBody;
    // The last header read may have taken in the beginning of the body; recv will not return those
    // bytes again.
    if (r->header.length > end) handleBody(r, r->header.data + end, r->header.length - end);
    return r->done;
}

// Reads into the header buffer; true when the request ended (closed: result given).
bool readHeader(HttpRequest* r, size_t piece, int closedResult, bool* wouldBlock) {
    char chunk[4096];
    const int64_t n = receive(r, chunk, std::min(piece, sizeof chunk));
    *wouldBlock = n == WouldBlock;
    // False means both "nothing yet" and "bytes added"; wouldBlock tells the caller whether to
    // wait or to look at the buffer again.
    if (n == WouldBlock) return false;
    if (n == ReceiveFailed) return finish(r, HttpSocketError);
    if (n == 0) return finish(r, closedResult);
    moved(r);
    if (!append(&r->header, chunk, n, headerStep, maxHeaderBytes)) return finish(r, HttpBufferFull);
    return false;
}

bool readBody(HttpRequest* r) {
    const uint32_t start = OnlineTicks();
    char chunk[8192];
    while (!r->done) {
        if (OnlineTicks() - start > bodyStepMs) return false;  // the rest in the next step
        const int64_t n = receive(r, chunk, sizeof chunk);
        if (n == WouldBlock) return waiting(r);
        if (n == ReceiveFailed) return finish(r, HttpSocketError);
        if (n == 0) {
            // A close completes a body of unknown length, but not one short of its Content-Length
            // or without its final chunk: 6 bytes of 10 give HttpBodyCut, and the 6 stay in the
            // body.
            const bool cut =
                r->chunked ? r->chunkStep != ChunkDone : r->contentLength >= 0 && r->received < r->contentLength;
            return finish(r, cut ? HttpBodyCut : HttpSuccess);
        }
        moved(r);
        handleBody(r, chunk, n);
    }
    return true;
}

}  // namespace

// The zeroed buffer is the state append starts from, so it can be filled again.
void HttpBufferFree(HttpBuffer* buffer) {
    OnlineFree(buffer->data);
    *buffer = HttpBuffer{};
}

// Resets each handle after releasing it, so a repeated call finds nothing to do. After a redirect,
// the invalid socket is what makes HttpConnecting open a new one.
void HttpReleaseTransport(HttpRequest* r) {
    if (r->socket != InvalidOnlineSocket) {
        shutdown(r->socket, SHUT_RDWR);
        close(r->socket);
        r->socket = InvalidOnlineSocket;
    }
    if (r->lookup) {
        CancelHostLookup(r->lookup);
        r->lookup = nullptr;
    }
}

bool HttpStep(HttpRequest* r) {
    for (;;) {
        if (r->done) return true;
        switch (r->state) {
            case HttpParsing: {
                OnlineSocketsStartup();
                HttpUrl parts;
                // Any result but HttpSuccess counts as a refusal, which relies on HttpSuccess
                // being 0.
                if (int refused = HttpParseUrl(r->url, &parts)) {
                    if (refused == HttpSecureRefused) {
                        OnlineLog(LogHttp, LogMisc, LogLevelWarning,
                                  "HTTP: %s refused: https needs an SSL layer, which this client does not have\r\n",
                                  r->url);
                    }
                    return finish(r, refused);
                }
                char* host = OnlineStrDup(parts.host.c_str());
                char* path = OnlineStrDup(parts.path.c_str());
                if (!host || !path) {
                    OnlineFree(host);
                    OnlineFree(path);
                    return finish(r, HttpOutOfMemory);
                }
                // After a redirect these still hold the previous host and path; they are replaced
                // only once both copies exist.
                OnlineFree(r->host);
                OnlineFree(r->path);
                r->host = host;
                r->path = path;
                r->port = parts.port;
                r->state = HttpResolving;
                // Starts the stall clock that waiting() reads.
                moved(r);
                break;
            }
            case HttpResolving: {
                in_addr dotted{};
                // A dotted address needs no look-up and goes straight to the connect.
                if (inet_pton(AF_INET, r->host, &dotted) == 1) {
                    r->address = dotted.s_addr;
                    r->state = HttpConnecting;
                } else if (StartHostLookup(r->host, &r->lookup) != 0) {
                    return finish(r, HttpLookupFailed);
                } else {
                    r->state = HttpAwaitingLookup;
                }
                break;
            }
            case HttpAwaitingLookup: {
                const uint32_t address = FinishHostLookup(r->lookup);
                if (address == 0) return waiting(r);
                // Left set, the pointer would be cancelled a second time by HttpReleaseTransport.
                r->lookup = nullptr;  // released by the finished look-up
                if (address == INADDR_NONE) return finish(r, HttpLookupFailed);
                r->address = address;
                r->state = HttpConnecting;
                moved(r);
                break;
            }
            case HttpConnecting: {
                // The socket is opened on the first pass only; later steps just poll it until it
                // is writable, which means the connect is complete.
                if (r->socket == InvalidOnlineSocket && startConnect(r)) return true;
                int writable = 0;
                int failed = 0;
                if (PollSocketState(r->socket, nullptr, &writable, &failed) < 0 || failed) {
                    return finish(r, HttpConnectFailed);
                }
                if (!writable) return waiting(r);
                r->state = HttpSending;
                moved(r);
                break;
            }
            case HttpSending: {
                if (r->send.length == 0 && !buildRequest(r)) return finish(r, HttpOutOfMemory);
                while (r->sent < r->send.length) {
                    // send may take only part of the request; sent marks where the next try goes
                    // on. MSG_NOSIGNAL turns a closed connection into an error instead of a
                    // SIGPIPE that would end the process.
                    const ssize_t n =
                        ::send(r->socket, r->send.data + r->sent, static_cast<size_t>(r->send.length - r->sent),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return waiting(r);
                    if (n < 0) return finish(r, HttpSocketError);
                    r->sent += n;
                    moved(r);
                }
                r->state = HttpAwaitingReply;
                break;
            }
            case HttpAwaitingReply: {
                int readable = 0;
                int failed = 0;
                if (PollSocketState(r->socket, &readable, nullptr, &failed) < 0 || failed) {
                    return finish(r, HttpSocketError);
                }
                if (!readable) return waiting(r);
                r->state = HttpReadingStatus;
                break;
            }
            case HttpReadingStatus: {
                bool wouldBlock = false;
                // Looks at the buffer before reading, since after an interim reply the next status
                // line may already be there.
                while (!hasLineEnd(r->header)) {
                    if (readHeader(r, 1024, HttpBadReply, &wouldBlock)) return true;
                    if (wouldBlock) return waiting(r);
                }
                if (!parseStatusLine(r)) return finish(r, HttpBadReply);
                r->state = HttpReadingHeaders;
                break;
            }
            case HttpReadingHeaders: {
                int64_t end;
                bool wouldBlock = false;
                while ((end = headerBlockEnd(r->header)) < 0) {
                    if (readHeader(r, 4096, HttpBadReply, &wouldBlock)) return true;
                    if (wouldBlock) return waiting(r);
                }
                if (evaluateHeaders(r, end)) return true;
                break;
            }
            case HttpReadingBody: return readBody(r);
            default: return finish(r, HttpBadReply);
        }
    }
}

}  // namespace mv2::online
