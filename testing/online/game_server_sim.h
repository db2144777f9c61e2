#pragma once

#include "testing/online/udp_endpoint.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mv2::testing {

// A game server that answers the service's server queries as a reporting host
// does, from the host's side of the exchange:
// - FE FD 09: the IP-verify challenge, answered with its decimal text; a server
//   that asks for it then answers only queries that quote it, big-endian, first;
// - FE FD 00: a query of three key lists (server, players, teams) and an options
//   byte; answered with the values of the keys asked for, or with every key as
//   name and value pairs, or (when it splits) in packets marked "splitnum";
// - FE FD 02: the LAN probe, answered as an echo (05 and the key);
// - the text protocol's "\basic\\info\", "\status\" and "\echo\test", answered with
//   the text it was given.
// It runs when pumped, on the test's thread.
class GameServerSim {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    explicit GameServerSim(const char* address = "127.0.0.1", uint16_t port = 0);
    bool ok() const { return socket_.ok(); }
    UdpAddress address() const { return socket_.address(); }

    // Keys of the server section, in order.
    void setServerKeys(Pairs keys) { serverKeys_ = std::move(keys); }
    // One row per player; column names end in "_" ("player_", "ping_").
    void setPlayers(std::vector<Pairs> players) { players_ = std::move(players); }
    // 0: no verification. Else the challenge it hands out and then expects.
    void setChallenge(uint32_t challenge) { challenge_ = challenge; }
    // Full queries that allow it are answered in one packet per section (server,
    // players, teams), sent in the given order; extra packets numbered 9 go first.
    void setSplit(std::vector<int> order, int badPackets = 0) {
        splitOrder_ = std::move(order);
        badSplitPackets_ = badPackets;
    }
    void setText(std::string text) { text_ = std::move(text); }
    // Every binary query is answered with these bytes after the five-byte header.
    void setRawBody(std::vector<uint8_t> body) { rawBody_ = std::move(body); }
    void setSilent(bool silent) { silent_ = silent; }

    void pump();

    const std::vector<Datagram>& received() const { return received_; }
    int answered() const { return answered_; }

    // The names of the fixed key ids, as the query protocol numbers them.
    static const char* keyName(int id);

private:
    void onBinary(const Datagram& d);
    void onQuery(const Datagram& d, const uint8_t* data, size_t length);
    std::vector<uint8_t> replyHeader(uint8_t type, const Datagram& d) const;
    void appendSection(std::vector<uint8_t>& out, int section, int count, const uint8_t* ids) const;
    void sendSplit(const Datagram& d);

    UdpEndpoint socket_;
    Pairs serverKeys_;
    std::vector<Pairs> players_;
    uint32_t challenge_ = 0;
    std::vector<int> splitOrder_;
    int badSplitPackets_ = 0;
    std::string text_;
    std::vector<uint8_t> rawBody_;
    bool silent_ = false;
    std::vector<Datagram> received_;
    int answered_ = 0;
};

}  // namespace mv2::testing
