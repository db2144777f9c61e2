#pragma once

#include "testing/online/udp_endpoint.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mv2::testing {

// The service's master server for reporting hosts, from the service's side, on
// UDP on loopback. It reads heartbeats (type 3: the instance key, key/value pairs,
// then the player and team tables) and keepalives (8); it can answer a host's
// initial heartbeat with a challenge (type 1: challenge text, then the options and
// the host's public address in hex) and checks the response as docs/online.md
// defines it; and it sends client messages (6), error reports (4) and keepalives.
// It runs when pumped, on the test's thread.
class Qr2MasterService {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    struct Heartbeat {
        uint32_t atMs = 0;
        UdpAddress from;
        std::array<uint8_t, 4> instanceKey{};
        Pairs pairs;       // the report's own pairs, then the server's keys
        int players = -1;  // -1: no player table
        std::vector<std::string> playerKeys;
        std::vector<std::string> playerValues;
        int teams = -1;
        std::vector<uint8_t> bytes;
        std::string value(const std::string& key) const;
        bool has(const std::string& key) const;
    };

    Qr2MasterService(std::string secretKey);
    bool ok() const { return socket_.ok(); }
    UdpAddress address() const { return socket_.address(); }

    // Answer initial heartbeats (state change 3) with a challenge.
    void setChallenge(bool on, uint8_t options = 0x80, UdpAddress publicAddress = {}) {
        challenge_ = on;
        options_ = options;
        publicAddress_ = publicAddress;
    }

    void pump(uint32_t nowMs);

    void sendClientMessage(const UdpAddress& host, uint32_t messageKey, const std::vector<uint8_t>& message);
    void sendAddError(const UdpAddress& host, uint8_t code, const std::string& text, bool rightKey = true);
    void sendRaw(const UdpAddress& host, const std::vector<uint8_t>& bytes) { socket_.sendTo(host, bytes); }

    const std::vector<Heartbeat>& heartbeats() const { return heartbeats_; }
    int keepalives() const { return keepalives_; }
    // Acknowledged client-message keys, in arrival order.
    const std::vector<uint32_t>& acks() const { return acks_; }
    int challengesSent() const { return challengesSent_; }
    int responsesVerified() const { return verified_; }
    int responsesWrong() const { return wrong_; }
    int malformed() const { return malformed_; }
    std::array<uint8_t, 4> instanceKey() const { return key_; }

    // The response a host must give to a challenge text under the secret key.
    static std::string expectedResponse(const std::string& challenge, const std::string& secretKey);

private:
    void onHeartbeat(const Datagram& d, uint32_t nowMs);

    std::string secretKey_;
    UdpEndpoint socket_;
    bool challenge_ = false;
    uint8_t options_ = 0;
    UdpAddress publicAddress_;
    std::string lastChallenge_;
    std::vector<Heartbeat> heartbeats_;
    std::array<uint8_t, 4> key_{};
    int keepalives_ = 0;
    std::vector<uint32_t> acks_;
    int challengesSent_ = 0, verified_ = 0, wrong_ = 0, malformed_ = 0;
};

}  // namespace mv2::testing
