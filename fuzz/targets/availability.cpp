// Answers to the availability check, as datagrams on its socket: from the service's
// address or from a stranger, with time passing between them. An input is datagram
// records (fuzz/datagrams.h) whose byte says who sends it (bit 0: a stranger) and
// how many tenths of a second pass first (bits 1-7); the check polls once after each.
#include "online/availability/availability.h"
#include "fuzz/datagrams.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/loopback.h"
#include "online/core/endpoints.h"
#include "online/core/online_clock.h"
#include "testing/fake_clock.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace {

using namespace mv2;
using namespace mv2::online;
using fuzz::Bytes;

struct Sockets {
    int service = fuzz::loopbackUdpSocket();
    int stranger = fuzz::loopbackUdpSocket();
    Sockets() {
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.availabilityHost = "127.0.0.1";
        e.availabilityPort = ntohs(fuzz::boundAddress(service).sin_port);
        OnlineSetEndpoints(e);
    }
    // The check's address, from its request; the service's socket is left empty.
    bool takeRequest(sockaddr_in& check) const {
        bool got = false;
        unsigned char request[128];
        socklen_t length = sizeof check;
        while (recvfrom(service, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&check), &length) >= 0) {
            got = true;
            length = sizeof check;
        }
        return got;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing::FakeClock clock(1000);
    static const Sockets sockets;
    OnlineSetClock(&clock);
    AvailabilityCheckStart("mv2ktrow");
    sockaddr_in check{};
    if (sockets.takeRequest(check)) {
        for (const fuzz::DatagramRecord& r : fuzz::datagramRecords(data, size)) {
            clock.advanceMs(100u * (r.flags >> 1));
            sendto(r.flags & 1 ? sockets.stranger : sockets.service, r.bytes.data(), r.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&check), sizeof check);
            if (AvailabilityCheckPoll() != AvailabilityWaiting) break;
        }
        sockets.takeRequest(check);
    }
    OnlineSetClock(nullptr);
    return 0;
}

std::vector<Bytes> mv2::fuzz::seeds() {
    const auto answer = [](uint8_t flags) { return Bytes{0xFE, 0xFD, 0x09, 0, 0, 0, flags}; };
    return {
        datagramRecord(0, answer(0)),
        datagramRecord(0, answer(1)),
        joined({datagramRecord(1, answer(1)), datagramRecord(0, answer(2))}),
        joined({datagramRecord(0, Bytes{0xFE, 0xFD}), datagramRecord(42, answer(0))}),
    };
}
