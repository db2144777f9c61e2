/*
 * Each pump accepts new connections, reads the open ones, and passes at most one complete request
 * head per connection to the responder, whose reply bytes go out unchanged.
 */
#include "testing/online/http_service.h"

namespace mv2::testing {

HttpService::HttpService() : server_("127.0.0.1", 0) {
    // A default answer lets pump() run before respond() is called; calling an empty std::function
    // would throw.
    responder_ = [](const std::string&) { return Reply{reply(200, "")}; };
}

std::string HttpService::reply(int status, const std::string& body, const std::string& headers) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n" + headers;
    // The search is case-sensitive, so "content-length" in the headers would not stop a second one
    // being added.
    if (headers.find("Content-Length") == std::string::npos && headers.find("chunked") == std::string::npos) {
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return text + "\r\n" + body;
}

void HttpService::pump() {
    server_.accept();
    for (auto& connection : server_.connections()) {
        if (!connection->open()) continue;
        connection->read();
        std::string& input = connection->input();
        const size_t end = input.find("\r\n\r\n");
        // An unfinished head stays in the input until a later pump.
        if (end == std::string::npos) continue;
        const std::string head = input.substr(0, end + 4);
        input.erase(0, end + 4);
        heads_.push_back(head);
        const Reply r = responder_(head);
        if (r.silent) continue;
        connection->send(r.bytes);
        if (r.close) connection->closeWhenSent();
    }
}

}  // namespace mv2::testing
