#pragma once

#include "testing/online/udp_endpoint.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mv2::testing {

// The service's master of the first reporting version, from the service's side,
// on UDP on loopback. Game servers send it heartbeats, plain text of backslash
// pairs ("\heartbeat\27520\gamename\movantris\statechanged\2"); it queries game
// servers the way docs/server-setup.md gives: a first query padded with an empty
// challenge, the server's "\challenge\<value>" quoted back in the same query, then
// the reply packets, each ending in "\queryid\<id>.<packet>" and the last one
// holding "\final\". It runs when pumped, on the test's thread.
class Qrv1MasterService {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    struct Heartbeat {
        uint32_t atMs = 0;
        UdpAddress from;
        std::string text;
        Pairs pairs;
        std::string value(const std::string& key) const;
        bool has(const std::string& key) const;
    };

    Qrv1MasterService();
    bool ok() const { return socket_.ok(); }
    UdpAddress address() const { return socket_.address(); }

    // Asks a game server; the challenge exchange runs in later pumps. A query with
    // `proveAddress` false never quotes the challenge back.
    void query(const UdpAddress& server, const std::string& text, bool proveAddress = true);
    void sendRaw(const UdpAddress& to, const std::string& text) {
        socket_.sendTo(to, std::vector<uint8_t>(text.begin(), text.end()));
    }

    void pump(uint32_t nowMs);

    const std::vector<Heartbeat>& heartbeats() const { return heartbeats_; }
    // The reply packets of queries, as they came.
    const std::vector<std::string>& replies() const { return replies_; }
    // Challenges the servers sent, whole datagrams.
    const std::vector<std::string>& challenges() const { return challenges_; }
    int malformed() const { return malformed_; }

    static Pairs parsePairs(const std::string& text);
    // The "\validate\" value a server must give for a secure challenge: the
    // challenge under RC4 keyed by the secret key (none for an empty key), zero-filled
    // to whole groups of three and written in standard Base64 without fill characters.
    static std::string expectedValidate(const std::string& challenge, const std::string& secretKey);

private:
    struct Pending {
        UdpAddress server;
        std::string text;
        bool proveAddress;
    };

    UdpEndpoint socket_;
    std::vector<Pending> pending_;
    std::vector<Heartbeat> heartbeats_;
    std::vector<std::string> replies_;
    std::vector<std::string> challenges_;
    int malformed_ = 0;
};

}  // namespace mv2::testing
