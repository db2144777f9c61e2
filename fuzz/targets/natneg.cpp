// NAT negotiation's reading of the datagrams the caller's game socket hands over:
// the servers' acknowledgements, echo tests and CONNECT, the partner's pings and
// strangers' packets, with the negotiator's timers running between them. An input
// is datagram records (fuzz/datagrams.h) whose byte says who sends it (bits 0-1:
// the servers, the partner, a stranger), whether an update follows (bit 2) and how
// many tenths of a second pass first (bits 3-7). Each input starts one negotiation
// for cookie 0x0BADCAFE.
#include "online/natneg/natneg.h"
#include "fuzz/datagrams.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/loopback.h"
#include "fuzz/natneg_sandbox.h"
#include "online/availability/availability.h"
#include "online/core/online_clock.h"
#include "online/natneg/natneg_packets.h"
#include "testing/fake_clock.h"

#include <cstring>

#include <arpa/inet.h>

namespace {

using namespace mv2;
using namespace mv2::online;
using fuzz::Bytes;

constexpr uint32_t kCookie = 0x0BADCAFE;

struct Setting {
    fuzz::NatNegSandbox sandbox;
    sockaddr_in stranger = fuzz::boundAddress(fuzz::loopbackUdpSocket());
    int gameSocket = fuzz::loopbackUdpSocket();
    Setting() { AvailabilitySetAvailable("mv2ktrow"); }
    const sockaddr_in& sender(uint8_t flags) const {
        switch (flags & 3) {
            case 0: return sandbox.servers;
            case 1: return sandbox.partner;
            default: return stranger;
        }
    }
};

void progress(int, void*) {}
// A success hands over the game socket, which stays the target's.
void completed(int, OnlineSocket, const sockaddr_in*, void*) {}

Bytes serverPacket(natneg::PacketType type, size_t length, std::initializer_list<std::pair<size_t, uint8_t>> fields) {
    Bytes packet(length, 0);
    natneg::writeHeader(packet.data(), type, kCookie);
    for (const auto& [at, value] : fields) packet[at] = value;
    return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing::FakeClock clock(1000);
    static const Setting setting;
    OnlineSetClock(&clock);
    if (NNBeginNegotiationWithSocket(setting.gameSocket, kCookie, 0, &progress, &completed, nullptr) == NNStarted) {
        for (const fuzz::DatagramRecord& r : fuzz::datagramRecords(data, size)) {
            clock.advanceMs(100u * (r.flags >> 3));
            const Bytes datagram = setting.sandbox.confined(r.bytes);
            NNProcessData(datagram.data(), datagram.size(), &setting.sender(r.flags));
            if (r.flags & 4) NNUpdate();
        }
    }
    NNFreeNegotiateList();
    OnlineSetClock(nullptr);
    return 0;
}

std::vector<Bytes> mv2::fuzz::seeds() {
    using namespace natneg;
    const Bytes bothPresent = serverPacket(kPreinitAck, kPreinitAckMinimum, {{kPreinitAckServerState, 2}});
    std::vector<Bytes> initAcks;
    for (uint8_t portType = 0; portType < kPortTypeCount; ++portType)
        initAcks.push_back(datagramRecord(4, serverPacket(kInitAck, kOtherMinimum, {{kInitAckPortType, portType}})));
    const Bytes connect = serverPacket(kConnect, kConnectMinimum, {});
    uint8_t ping[kConnectPingLength];
    buildConnectPing(ping, kCookie, htonl(INADDR_LOOPBACK), 6500, true, true);
    const Bytes reportAck = serverPacket(kReportAck, kOtherMinimum, {});
    const Bytes ert = serverPacket(kErt, kErtEchoLength, {});

    std::vector<Bytes> negotiation = {datagramRecord(4, bothPresent)};
    negotiation.insert(negotiation.end(), initAcks.begin(), initAcks.end());
    negotiation.push_back(datagramRecord(4, ert));
    negotiation.push_back(datagramRecord(4, connect));
    negotiation.push_back(datagramRecord(5, Bytes(ping, ping + sizeof ping)));
    negotiation.push_back(datagramRecord(4, reportAck));
    return {
        datagramRecord(4, bothPresent),
        joined(negotiation),
        joined({datagramRecord(4, bothPresent), datagramRecord(0xFC, connect)}),
        joined({datagramRecord(0, serverPacket(kConnect, kConnectMinimum, {{kConnectFinish, 1}}))}),
        joined({datagramRecord(2, bothPresent), datagramRecord(5, Bytes(ping, ping + sizeof ping))}),
    };
}
