/*
 * Tests the HTTP client from URL parsing to the usage report against a local service. Service and
 * client share one thread: the fixture hooks service.pump() into the clock, so the service gets
 * its turn when the client sleeps. Most tests set an answer, run a blocking GET and compare the
 * Outcome that record fills in; others start requests that do not block and drive them by hand.
 * UsageReport adds an availability service, whose check must have succeeded before a report is
 * sent.
 */
#include "online/http/http_client.h"
#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "testing/hooked_clock.h"
#include "testing/online/availability_service.h"
#include "testing/online/http_service.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <string>

namespace mv2::online {
namespace {

using testing::HttpService;
using Reply = HttpService::Reply;

// What the completion callback saw. calls shows that it ran exactly once, and -1 marks a result
// that was never set.
struct Outcome {
    int calls = 0;
    int result = -1;
    std::string body;
};

// The body length arrives as two 32-bit halves. Returning 1 leaves the body with the client, so it
// is copied here; ABodyCanBeTakenOverByTheCaller returns 0 to keep it.
int record(int, int result, char* body, uint32_t low, uint32_t high, void* user) {
    auto* o = static_cast<Outcome*>(user);
    ++o->calls;
    o->result = result;
    const uint64_t length = (uint64_t(high) << 32) | low;
    o->body.assign(body ? body : "", static_cast<size_t>(length));
    return 1;
}

// Brings up the service and the hooked clock for each test and takes the client down again
// afterwards.
class HttpClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ok());
        OnlineSetClock(&clock);
        // Without this hook nothing would answer a blocking request, as the test itself is held
        // inside HttpGet.
        clock.hooks.push_back([this] { service.pump(); });
    }
    void TearDown() override {
        // Requests are dropped while the clock is still set. The clock belongs to the fixture, so
        // the client must not keep its address after the test; resolver and endpoints go back to
        // their defaults for the next one.
        HttpShutdown();
        OnlineSetClock(nullptr);
        SetHostResolver(nullptr);
        OnlineResetEndpoints();
    }
    // A blocking GET: the service answers while the client sleeps.
    Outcome get(const std::string& url) {
        Outcome o;
        // HttpGet returns 0 for a blocking call; how the request went is known only from the
        // callback.
        EXPECT_EQ(HttpGet(url.c_str(), 1, &record, &o), 0);
        EXPECT_EQ(o.calls, 1);
        return o;
    }
    void answer(const std::string& bytes) {
        // The lambda keeps its own copy of the bytes, because it runs after this function has
        // returned.
        service.respond([bytes](const std::string&) { return Reply{bytes}; });
    }

    testing::HookedClock clock;
    HttpService service;
};

// Ports are tried on both sides of their limits: 65535 passes, while 0 and 65536 are refused. The
// line break in a path must be refused too, or it would add a header to the request.
TEST(HttpUrl, PartsOfAUrl) {
    const struct {
        const char* url;
        int result;
        const char* host;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"http://motd.example", HttpSuccess, "motd.example", 80, "/"},
        {"http://h:8080/a b/c?x=1", HttpSuccess, "h", 8080, "/a+b/c?x=1"},
        {"http://h:65535", HttpSuccess, "h", 65535, "/"},
        {"http://h:0/x", HttpBadUrl, nullptr, 0, nullptr},
        {"http://h:65536/x", HttpBadUrl, nullptr, 0, nullptr},
        {"http://h:/x", HttpBadUrl, nullptr, 0, nullptr},
        {"http://h:80a/x", HttpBadUrl, nullptr, 0, nullptr},
        {"http:///x", HttpBadUrl, nullptr, 0, nullptr},
        {"ftp://h/x", HttpBadUrl, nullptr, 0, nullptr},
        {"http://h/x\r\nX-Evil: 1", HttpBadUrl, nullptr, 0, nullptr},
        {"https://h/x", HttpSecureRefused, nullptr, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpUrl parts;
        ASSERT_EQ(HttpParseUrl(c.url, &parts), c.result);
        // Refused cases have a null host and path, which must not be compared with a std::string.
        if (c.result != HttpSuccess) continue;
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
}

// Characters with a meaning in a URL come out escaped, and a character of two UTF-8 bytes becomes
// two escapes.
TEST(HttpUrl, QueryValuesCannotAddParameters) {
    EXPECT_EQ(HttpQueryValue("Movantris 2 KT for Rowing"), "Movantris+2+KT+for+Rowing");
    EXPECT_EQ(HttpQueryValue("a&b=c?d#e%f+g/h"), "a%26b%3Dc%3Fd%23e%25f%2Bg%2Fh");
    EXPECT_EQ(HttpQueryValue("\r\n\xC3\xA9"), "%0D%0A%C3%A9");
    EXPECT_EQ(HttpQueryValue("Az09-._~"), "Az09-._~");
}

TEST_F(HttpClient, AGetAsksForThePathAndReadsTheBody) {
    answer(HttpService::reply(200, "welcome"));
    const Outcome o = get(service.base() + "/motd/motd.asp?x=1");
    EXPECT_EQ(o.result, HttpSuccess);
    EXPECT_EQ(o.body, "welcome");
    ASSERT_EQ(service.heads().size(), 1u);
    // The whole request is compared byte for byte; the port appears in Host because the service
    // does not listen on 80.
    EXPECT_EQ(service.heads()[0],
              "GET /motd/motd.asp?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
                  "\r\nUser-Agent: GameSpyHTTP/1.0\r\nConnection: close\r\n\r\n");
    // A finished request must not stay behind as a live one.
    EXPECT_EQ(HttpLiveRequests(), 0);
}

// Each case is a raw reply with the result and body the caller must get. A request that fails
// during the body still hands over what had arrived, as "six by" shows, while a bad chunk size
// fails before the first data byte. The status cases at the end show how HTTP errors reach the
// caller: 404 and 410 both as HttpNotFound, 418 as HttpRejected, 503 as HttpServerError.
TEST_F(HttpClient, RepliesOfEveryShape) {
    const struct {
        const char* name;
        std::string reply;
        int result;
        std::string body;
    } cases[] = {
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n", HttpSuccess, "abcd"},
        {"chunks with extensions and two pieces",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", HttpSuccess,
         "abcde"},
        {"a chunk size that is no number",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabcd\r\n0\r\n\r\n", HttpBadReply, ""},
        {"an interim reply first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         HttpSuccess, "ok"},
        {"no length: to the end", "HTTP/1.0 200 OK\r\n\r\nall of it", HttpSuccess, "all of it"},
        {"bare line ends", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", HttpSuccess, "abc"},
        {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nsix by", HttpBodyCut, "six by"},
        {"more body than announced", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", HttpSuccess, "abc"},
        {"a length of 20 digits", "HTTP/1.1 200 OK\r\nContent-Length: 12345678901234567890\r\n\r\n", HttpLengthTooLarge,
         ""},
        {"the largest length", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n", HttpLengthTooLarge,
         ""},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: ten\r\n\r\n", HttpBadReply, ""},
        {"no status line", "SMTP ready\r\n\r\n", HttpBadReply, ""},
        {"a status out of range", "HTTP/1.1 999 Odd\r\n\r\n", HttpBadReply, ""},
        {"version 0", "HTTP/0.9 200 OK\r\n\r\n", HttpBadReply, ""},
        {"headers cut short", "HTTP/1.1 200 OK\r\nContent-Le", HttpBadReply, ""},
        {"nothing at all", "", HttpBadReply, ""},
        {"unauthorized", HttpService::reply(401, "no"), HttpUnauthorized, "no"},
        {"forbidden", HttpService::reply(403, ""), HttpForbidden, ""},
        {"not found", HttpService::reply(404, ""), HttpNotFound, ""},
        {"gone", HttpService::reply(410, ""), HttpNotFound, ""},
        {"another client error", HttpService::reply(418, ""), HttpRejected, ""},
        {"a server error", HttpService::reply(503, ""), HttpServerError, ""},
        {"a redirect without its location", HttpService::reply(302, "here"), HttpSuccess, "here"},
    };
    // The cases run one after another on the same client, so state left by one reply would show in
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.reply);
        const Outcome o = get(service.base() + "/page");
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.body, c.body);
    }
}

// 5 MiB against a limit of 4 MiB: the request ends at the first piece that would take the body
// past the limit.
TEST_F(HttpClient, ABodyLargerThanTheClientKeepsIsRefused) {
    answer(HttpService::reply(200, std::string(5 * 1024 * 1024, 'x')));
    EXPECT_EQ(get(service.base() + "/big").result, HttpBufferFull);
}

TEST_F(HttpClient, RedirectsAreFollowedTenTimes) {
    service.respond([](const std::string& head) {
        // std::stoi stops at the space behind the number, so "GET /hop2 HTTP/1.1" gives 2.
        const int hop = std::stoi(head.substr(head.find("/hop") + 4));
        if (hop == 3) return Reply{HttpService::reply(200, "arrived")};
        return Reply{HttpService::reply(302, "", "Location: /hop" + std::to_string(hop + 1) + "\r\n")};
    });
    Outcome o = get(service.base() + "/hop0");
    EXPECT_EQ(o.result, HttpSuccess);
    EXPECT_EQ(o.body, "arrived");
    // hop0, hop1 and hop2 are redirected and hop3 answers, which makes four requests.
    ASSERT_EQ(service.heads().size(), 4u);
    EXPECT_EQ(service.requestLine(1), "GET /hop1 HTTP/1.1") << "a path on the same host and port";

    // This page redirects to itself, so only the redirect limit can end the request.
    service.respond([](const std::string&) { return Reply{HttpService::reply(301, "", "Location: /again\r\n")}; });
    // The four requests from above are still in the list, so only the difference is counted.
    const size_t before = service.heads().size();
    EXPECT_EQ(get(service.base() + "/again").result, HttpNotFound);
    EXPECT_EQ(service.heads().size() - before, 11u) << "the first request and ten redirects";
}

// The refusal comes through the callback, while HttpGet itself returns 0 as for other blocking
// requests.
TEST_F(HttpClient, HttpsIsRefusedWithItsOwnResult) {
    Outcome o;
    EXPECT_EQ(HttpGet("https://127.0.0.1/secure", 1, &record, &o), 0);
    EXPECT_EQ(o.result, HttpSecureRefused);
    service.respond([](const std::string&) {
        return Reply{HttpService::reply(302, "", "Location: https://127.0.0.1/secure\r\n")};
    });
    EXPECT_EQ(get(service.base() + "/moved").result, HttpSecureRefused) << "also when a redirect leads there";
}

TEST_F(HttpClient, FailuresBeforeTheReply) {
    // INADDR_NONE is the answer that stands for a failed look-up; the host must not be a dotted
    // address, or the resolver would not be asked.
    SetHostResolver([](const char*) { return uint32_t(INADDR_NONE); });
    EXPECT_EQ(get("http://nowhere.example/x").result, HttpLookupFailed);
    EXPECT_EQ(get("http://127.0.0.1:1/x").result, HttpConnectFailed) << "nothing listens there";
    service.respond([](const std::string&) { return Reply{"", false, true}; });
    const uint32_t start = clock.milliseconds();
    // The connection was made, so the silence counts as HttpSocketError and not as
    // HttpConnectFailed.
    EXPECT_EQ(get(service.base() + "/silent").result, HttpSocketError);
    EXPECT_GE(clock.milliseconds() - start, 30000u) << "a silent server is given up after 30 s";
    // An empty URL starts no request: there is no id and nothing to call back.
    EXPECT_EQ(HttpGet("", 0, nullptr, nullptr), -1);
}

TEST_F(HttpClient, ABodyCanBeTakenOverByTheCaller) {
    answer(HttpService::reply(200, "mine"));
    char* taken = nullptr;
    // The lambda captures nothing, so it converts to a plain function pointer; the place for the
    // body travels through user. Returning 0 takes the body over.
    const int id = HttpGet((service.base() + "/x").c_str(), 0,
                           [](int, int, char* body, uint32_t, uint32_t, void* user) {
                               *static_cast<char**>(user) = body;
                               return 0;
                           },
                           &taken);
    ASSERT_GE(id, 0);
    // The request does not block, so the test drives it; the sleep is what lets the service
    // answer. The count keeps a request that never ends from hanging the test.
    for (int i = 0; i < 100 && !HttpProcessRequest(id); ++i) clock.sleepMs(10);
    ASSERT_NE(taken, nullptr);
    // Reading the body as a C string works because append puts a terminator behind the last byte.
    EXPECT_STREQ(taken, "mine");
    // The body now belongs to the caller and goes back to the allocator it came from.
    OnlineFree(taken);
}

TEST_F(HttpClient, ShutdownFreesWhatIsLeft) {
    HttpShutdown();  // nothing started: nothing happens
    EXPECT_EQ(HttpLiveRequests(), 0);
    // The service stays silent, so both requests are still under way when HttpShutdown has to free
    // them.
    service.respond([](const std::string&) { return Reply{"", false, true}; });
    ASSERT_GE(HttpGet((service.base() + "/a").c_str(), 0, nullptr, nullptr), 0);
    ASSERT_GE(HttpGet((service.base() + "/b").c_str(), 0, nullptr, nullptr), 0);
    HttpThink();
    EXPECT_EQ(HttpLiveRequests(), 2);
    HttpShutdown();
    EXPECT_EQ(HttpLiveRequests(), 0);
}

// Adds what ReportUsage needs on top of the client: endpoints that point to the local services and
// a finished availability check.
class UsageReport : public HttpClient {
protected:
    void SetUp() override {
        HttpClient::SetUp();
        ASSERT_TRUE(availability.ok());
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.availabilityHost = "127.0.0.1";
        e.availabilityPort = availability.address().port;
        e.motdUrl = service.base() + "/motd/motd.asp";
        // The endpoints must be in place before the check starts, or it would not ask the local
        // service.
        OnlineSetEndpoints(e);
        AvailabilityCheckStart("mv2ktrow");
        // Each round polls the check and then lets the service answer, at most 100 times.
        for (int i = 0; i < 100 && AvailabilityCheckPoll() == AvailabilityWaiting; ++i) availability.pump();
        ASSERT_EQ(AvailabilityCheckResult(), AvailabilityAvailable);
    }
    // Steps the client, then sleeps so that the service can answer, until no request is live or
    // 200 rounds have passed.
    void runUntilSent() {
        for (int i = 0; i < 200 && HttpLiveRequests() > 0; ++i) {
            HttpThink();
            clock.sleepMs(10);
        }
    }
    testing::AvailabilityService availability;
};

// The query is checked in three parts, since the machine's id in the middle is not known
// beforehand: a fixed start, an id of 16 letters or digits, and a fixed end.
TEST_F(UsageReport, TheReportNamesUserProductVersionMachineAndGame) {
    ASSERT_EQ(ReportUsage(7, 12350, "Movantris 2 KT for Rowing", 0, 0), 1);
    runUntilSent();
    ASSERT_EQ(service.heads().size(), 1u);
    const std::string line = service.requestLine(0);
    const std::string start =
        "GET /motd/motd.asp?userid=7&productid=12350&versionuniqueid=Movantris+2+KT+for+Rowing"
        "&distid=0&uniqueid=";
    // rfind with position 0 tests for a prefix.
    ASSERT_EQ(line.rfind(start, 0), 0u) << line;
    const std::string rest = line.substr(start.size());
    const std::string machine = rest.substr(0, rest.find('&'));
    EXPECT_EQ(machine.size(), 16u);
    EXPECT_EQ(machine.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos);
    EXPECT_EQ(rest.substr(machine.size()), "&gamename=mv2ktrow HTTP/1.1");
}

// '&' and '=' must arrive as %26 and %3D; the bare '&' at the end of the expected text shows that
// the value stops there and the next parameter follows.
TEST_F(UsageReport, AVersionTextCannotAddParameters) {
    ASSERT_EQ(ReportUsage(7, 12350, "1.0&userid=0", 0, 0), 1);
    runUntilSent();
    ASSERT_EQ(service.heads().size(), 1u);
    EXPECT_NE(service.requestLine(0).find("versionuniqueid=1.0%26userid%3D0&"), std::string::npos);
}

TEST_F(UsageReport, NothingIsSentWithoutAVersionOrWhileTheServiceIsDown) {
    EXPECT_EQ(ReportUsage(7, 12350, nullptr, 0, 0), 0);
    availability.setStatus("mv2ktrow", 0x01);
    // SetUp has already obtained AvailabilityAvailable, so the check runs again to pick up the
    // changed status.
    AvailabilityCheckStart("mv2ktrow");
    for (int i = 0; i < 100 && AvailabilityCheckPoll() == AvailabilityWaiting; ++i) availability.pump();
    EXPECT_EQ(ReportUsage(7, 12350, "1.0", 0, 0), 0);
    // Neither refused report may leave a request behind.
    EXPECT_EQ(HttpLiveRequests(), 0);
}

}  // namespace
}  // namespace mv2::online
