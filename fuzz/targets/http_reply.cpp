// Replies to the HTTP client: status line, headers, interim replies, redirects,
// Content-Length and chunked bodies, read from a connection that ends with the input.
#include "fuzz/fuzz_target.h"
#include "online/core/host_lookup.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/core/text_copy.h"
#include "online/http/http_request.h"
#include "testing/fake_clock.h"

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mv2::online;
    static mv2::testing::FakeClock clock(1000);
    OnlineSetClock(&clock);
    // A redirect elsewhere goes nowhere: no name resolves and port 1 answers nothing.
    // The resolver is set once and never put back: a look-up thread that outlives its
    // request would otherwise reach the system's resolver, and the network, after the
    // input ended.
    static const bool noNames = (SetHostResolver([](const char*) { return uint32_t(0xFFFFFFFF); }), true);
    (void)noNames;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    const int big = 1 << 20;
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    if (size > 0 && write(ends[1], data, size) < 0) {
        close(ends[0]);
        close(ends[1]);
        return 0;
    }
    shutdown(ends[1], SHUT_WR);

    auto* r = static_cast<HttpRequest*>(OnlineAlloc(sizeof(HttpRequest)));
    std::memset(r, 0, sizeof *r);
    r->url = OnlineStrDup("http://127.0.0.1:1/page");
    r->host = OnlineStrDup("127.0.0.1");
    r->path = OnlineStrDup("/page");
    r->port = 1;
    r->socket = ends[0];
    SetSockBlocking(ends[0], 0);
    r->contentLength = -1;
    r->state = HttpAwaitingReply;
    for (int step = 0; step < 64 && !HttpStep(r); ++step) clock.advanceMs(1000);
    HttpReleaseTransport(r);
    HttpBufferFree(&r->send);
    HttpBufferFree(&r->header);
    HttpBufferFree(&r->body);
    OnlineFree(r->url);
    OnlineFree(r->host);
    OnlineFree(r->path);
    OnlineFree(r);
    close(ends[1]);
    OnlineSetClock(nullptr);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    return {
        bytesOf("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nwelcome"),
        bytesOf("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3;x=y\r\nefg\r\n0\r\n\r\n"),
        bytesOf("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
        bytesOf("HTTP/1.0 404 Not Found\n\nmissing"),
        bytesOf("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"),
        bytesOf("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nsix by"),
    };
}
