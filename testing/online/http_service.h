#pragma once

#include "testing/online/tcp_server.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv2::testing {

// A web server on loopback for the HTTP client's tests: it reads each request's head
// (up to the empty line), records it, and answers with what the responder gives for
// it (the status line, headers and body as raw bytes), then closes the connection
// unless the responder asks to keep quiet. It runs when pumped, on the test's thread.
class HttpService {
public:
    struct Reply {
        std::string bytes;
        bool close = true;    // close after the answer (the client asked for it)
        bool silent = false;  // answer nothing, keep the connection open
    };
    using Responder = std::function<Reply(const std::string& head)>;

    HttpService();
    bool ok() const { return server_.ok(); }
    uint16_t port() const { return server_.port(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }

    void respond(Responder responder) { responder_ = std::move(responder); }
    void pump();

    // Every request head as it came, and the request line of each.
    const std::vector<std::string>& heads() const { return heads_; }
    std::string requestLine(size_t i) const { return heads_.at(i).substr(0, heads_.at(i).find("\r\n")); }

    // A whole reply with this status, headers and body (a Content-Length is added
    // unless the headers name one or ask for chunks).
    static std::string reply(int status, const std::string& body, const std::string& headers = "");

private:
    TcpServer server_;
    Responder responder_;
    std::vector<std::string> heads_;
};

}  // namespace mv2::testing
