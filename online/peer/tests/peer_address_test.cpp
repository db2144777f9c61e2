/*
 * Checks the two directions of address text: formatting an address and port, and parsing text back
 * into them. Both run from tables of cases, and expected addresses go through inet_addr so they
 * are in network byte order. Parsing replaces the process-wide host resolver with a stub, so no
 * name leaves the machine, and the stub must be removed again at the end.
 */
#include "online/core/host_lookup.h"
#include "online/peer/peer_transport.h"

#include <gtest/gtest.h>

#include <string>

#include <arpa/inet.h>

namespace mv2::online {
namespace {

TEST(PeerAddressText, WritesWhatIsKnown) {
    const struct {
        const char* address;
        uint16_t port;
        const char* text;
    } cases[] = {{"10.1.2.3", 27900, "10.1.2.3:27900"},
                 {"10.1.2.3", 0, "10.1.2.3"},
                 {"0.0.0.0", 80, ":80"},
                 {"0.0.0.0", 0, ""},
                 {"255.255.255.255", 65535, "255.255.255.255:65535"}};
    for (const auto& c : cases) {
        // The longest case needs the whole buffer: 15 characters of address, a colon, 5 digits and
        // the terminating null make 22.
        char buffer[PeerAddressTextSize];
        EXPECT_STREQ(PeerAddressText(inet_addr(c.address), c.port, buffer), c.text) << c.address;
    }
}

// A third call without a buffer would overwrite the first result.
TEST(PeerAddressText, TwoResultsWithoutABufferCanBeHeldAtOnce) {
    const char* a = PeerAddressText(inet_addr("1.1.1.1"), 1, nullptr);
    const char* b = PeerAddressText(inet_addr("2.2.2.2"), 2, nullptr);
    EXPECT_STREQ(a, "1.1.1.1:1");
    EXPECT_STREQ(b, "2.2.2.2:2");
}

TEST(ParsePeerAddress, ReadsHostsAndPorts) {
    SetHostResolver(
        [](const char* name) { return std::string(name) == "peer.example" ? inet_addr("10.9.8.7") : INADDR_NONE; });
    const struct {
        const char* text;
        int ok;
        const char* address;
        uint16_t port;
    } cases[] = {
        {nullptr, 1, "0.0.0.0", 0},
        {"", 1, "0.0.0.0", 0},
        {"127.0.0.1", 1, "127.0.0.1", 0},
        {"127.0.0.1:6500", 1, "127.0.0.1", 6500},
        {":6500", 1, "0.0.0.0", 6500},
        {"peer.example:65535", 1, "10.9.8.7", 65535},
        {"nowhere.example:1", 0, nullptr, 0},
        {"127.0.0.1:65536", 0, nullptr, 0},
        {"127.0.0.1:99999999999", 0, nullptr, 0},
        {"127.0.0.1:12a", 0, nullptr, 0},
        {"127.0.0.1:-1", 0, nullptr, 0},
        {"127.0.0.1:", 0, nullptr, 0},
        {"127.0.0.1:80:81", 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Both start nonzero, so a parse that succeeds without writing its results fails the rows
        // expecting 0.
        uint32_t address = 1;
        uint16_t port = 1;
        EXPECT_EQ(ParsePeerAddress(c.text, &address, &port), c.ok);
        // Failing rows hold a null address, which must not reach inet_addr.
        if (c.ok) {
            EXPECT_EQ(address, inet_addr(c.address));
            EXPECT_EQ(port, c.port);
        }
    }
    uint32_t address = 0;
    uint16_t port = 0;
    EXPECT_EQ(ParsePeerAddress((std::string(256, 'a') + ":1").c_str(), &address, &port), 0) << "hosts up to 255";
    SetHostResolver(nullptr);
}

}  // namespace
}  // namespace mv2::online
