/*
 * Splits a plain http URL into host, port and path for the request line, and escapes text for use
 * as a query value.
 */
#include "online/http/http_client.h"

#include <cstring>

namespace mv2::online {

int HttpParseUrl(const char* url, HttpUrl* parts) {
    if (!url || !parts) return HttpBadUrl;
    std::string text = url;
    if (text.rfind("https://", 0) == 0) return HttpSecureRefused;
    if (text.rfind("http://", 0) != 0) return HttpBadUrl;
    // Control characters would end the request line and start lines of their own.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return HttpBadUrl;
    const std::string rest = text.substr(7);
    const size_t hostEnd = rest.find_first_of(":/");
    parts->host = rest.substr(0, hostEnd);
    if (parts->host.empty()) return HttpBadUrl;
    parts->port = 80;
    size_t pathStart = hostEnd;
    if (hostEnd != std::string::npos && rest[hostEnd] == ':') {
        const size_t portEnd = rest.find('/', hostEnd + 1);
        const std::string digits =
            rest.substr(hostEnd + 1, portEnd == std::string::npos ? std::string::npos : portEnd - hostEnd - 1);
        // Five digits at most keep std::stoul from overflowing; 65536 passes here and fails the
        // range test below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return HttpBadUrl;
        }
        const unsigned long port = std::stoul(digits);
        if (port == 0 || port > 65535) return HttpBadUrl;
        parts->port = static_cast<uint16_t>(port);
        pathStart = portEnd;
    }
    parts->path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    // A space would end the path early in the request line.
    for (char& c : parts->path)
        if (c == ' ') c = '+';
    return HttpSuccess;
}

std::string HttpQueryValue(const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // c is never 0 here, which matters because strchr would also match the terminator.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-._~", c)) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            // High and low half of the byte: '&' is 0x26 and becomes "%26".
            out += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return out;
}

}  // namespace mv2::online
