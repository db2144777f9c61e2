#pragma once

#include "testing/online/udp_endpoint.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mv2::testing {

// The service's availability endpoint, from the service's side: it reads
// "09 00 00 00 00 <game name> 00" and answers "FE FD 09" with a 32-bit value in
// network order whose lowest byte is the status of that game's backend (bit 0
// down, bit 1 down for a while). It runs when pumped, on the test's thread.
class AvailabilityService {
public:
    enum class Reply {
        Normal,
        Silent,         // reads requests, answers none
        FromOtherPort,  // answers from a second socket
        SixBytes,       // answers a datagram one byte short
        WrongHeader,    // answers FE FD 08 ...
    };

    AvailabilityService();
    bool ok() const { return socket_.ok() && other_.ok(); }
    UdpAddress address() const { return socket_.address(); }

    void setStatus(const std::string& gameName, uint8_t status) { status_[gameName] = status; }
    void setReply(Reply reply) { reply_ = reply; }

    // Answers every waiting request.
    void pump();

    // The well-formed requests read so far, by game name; malformed ones are counted apart.
    const std::vector<std::string>& requests() const { return requests_; }
    const std::vector<std::vector<uint8_t>>& rawRequests() const { return raw_; }
    int malformed() const { return malformed_; }

private:
    UdpEndpoint socket_;
    UdpEndpoint other_;
    std::map<std::string, uint8_t> status_;
    Reply reply_ = Reply::Normal;
    std::vector<std::string> requests_;
    std::vector<std::vector<uint8_t>> raw_;
    int malformed_ = 0;
};

}  // namespace mv2::testing
