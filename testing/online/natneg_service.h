#pragma once

#include "platform/clock/clock.h"
#include "testing/online/udp_endpoint.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv2::testing {

// The service's three NAT-negotiation servers, from the service's side. They
// listen on 127.0.0.2, 127.0.0.3 and 127.0.0.4 on one port and pair the two sides
// of a cookie as docs/online.md describes:
// - PREINIT (server 1) is answered with the side's state, 1 alone or 2 once both
//   sides are there; the side that came first is told 2 when the second arrives.
// - Every INIT copy is acknowledged by the server it went to. Once a side's INITs
//   are all in, server 2 sends it an ERT.
// - Once both sides' INITs are in, server 1 sends each a CONNECT with the other's
//   public address: that of its GP copy when it negotiates on its game socket,
//   else that of its NN1 copy.
// - A side whose INITs are in while the other's are not after partnerWaitMs gets
//   a CONNECT with finish code 1 (the partner never came).
// - REPORT (server 1) is acknowledged.
// It runs when pumped, on the test's thread, and reads time from the given clock.
class NatNegService {
public:
    static constexpr uint32_t partnerWaitMs = 30000;

    struct Init {
        UdpAddress from;
        std::vector<uint8_t> bytes;
        bool usesGameSocket = false;
        uint32_t localIp = 0;  // network order
        uint16_t localPort = 0;
        std::string gameName;
    };
    struct Report {
        bool success = false;
        uint32_t natType = 0;
        uint32_t mappingScheme = 0;
        std::string gameName;
    };
    struct Side {
        bool present = false;
        UdpAddress preinitFrom;
        std::vector<uint8_t> preinitBytes;
        uint32_t clientId = 0;
        std::array<std::optional<Init>, 4> init;  // GP, NN1..NN3
        uint32_t initsCompleteAtMs = 0;
        bool connectSent = false;
        int connectAcks = 0;
        int ertEchoes = 0;
        std::vector<Report> reports;
    };
    struct Received {
        int server;  // 1..3
        uint32_t atMs;
        Datagram datagram;
    };

    explicit NatNegService(Clock& clock);
    bool ok() const;
    uint16_t port() const { return port_; }
    UdpAddress serverAddress(int number) const { return servers_[number - 1]->address(); }

    // Silent servers read everything and answer nothing.
    void setSilent(bool silent) { silent_ = silent; }
    // Holds back the CONNECT that pairs two sides.
    void setHoldConnect(bool hold) { holdConnect_ = hold; }

    void pump();

    // A CONNECT from server 1 to a side, with the given verdict and partner.
    void sendConnect(uint32_t cookie, int side, uint8_t finishCode, const UdpAddress& partner);
    // Any datagram from one of the servers.
    void sendRaw(int server, const UdpAddress& to, const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> header(uint8_t type, uint32_t cookie);

    const Side& side(uint32_t cookie, int index) { return sessions_[cookie][index & 1]; }
    const std::vector<Received>& received() const { return received_; }
    int countOfType(uint8_t type) const;
    // Datagrams that were not well-formed negotiation packets.
    int malformed() const { return malformed_; }

private:
    using Session = std::array<Side, 2>;
    void handle(int server, const Datagram& d);
    void onPreinit(const Datagram& d);
    void onInit(int server, const Datagram& d);
    void onReport(const Datagram& d);
    bool initsComplete(const Side& s) const;
    UdpAddress publicAddress(const Side& s) const;
    void checkPairing(uint32_t cookie);
    void checkTimeouts();

    Clock& clock_;
    std::array<std::unique_ptr<UdpEndpoint>, 3> servers_;
    uint16_t port_ = 0;
    bool silent_ = false;
    bool holdConnect_ = false;
    std::map<uint32_t, Session> sessions_;
    std::vector<Received> received_;
    int malformed_ = 0;
};

}  // namespace mv2::testing
