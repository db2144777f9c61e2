// The peer transport's receive path: datagrams from the connection's peer and from
// strangers, with time passing between them. An input is a run of records: a byte
// (bit 0: from a stranger; bit 1: a tick after it; bits 2-7: tenths of a second that
// pass first), a little-endian length of two bytes, and the datagram.
#include "fuzz/datagrams.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/loopback.h"
#include "online/core/online_clock.h"
#include "online/core/os_random.h"
#include "online/peer/peer_challenge.h"
#include "online/peer/peer_internal.h"
#include "online/peer/peer_wire.h"
#include "testing/fake_clock.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

using namespace mv2::online;

// Every random byte is 0, so the transport's challenges, and the seeds' answers to
// them, are the same in every run.
int zeros(void* buffer, size_t length) {
    std::memset(buffer, 0, length);
    return 0;
}

void accept(GTI2Socket*, GTI2Connection* connection, uint32_t, uint16_t, int, const unsigned char*, int) {
    static const PeerConnectionCallbacks none{};
    PeerAccept(connection, &none);
}

mv2::fuzz::Bytes reliable(int type, uint16_t serial, uint16_t ack, const std::string& data) {
    mv2::fuzz::Bytes d{0xFE, 0xFE, static_cast<uint8_t>(type), 0, 0, 0, 0};
    PeerWriteU16(d.data() + 3, serial);
    PeerWriteU16(d.data() + 5, ack);
    d.insert(d.end(), data.begin(), data.end());
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static mv2::testing::FakeClock clock(1000);
    // Bound sockets nobody reads: the addresses the datagrams claim to come from, so
    // the transport's answers go somewhere harmless.
    static const uint16_t peerPort = ntohs(mv2::fuzz::boundAddress(mv2::fuzz::loopbackUdpSocket()).sin_port);
    static const uint16_t strangerPort = ntohs(mv2::fuzz::boundAddress(mv2::fuzz::loopbackUdpSocket()).sin_port);
    OnlineSetClock(&clock);
    OnlineSetSecureRandomSource(&zeros);
    GTI2Socket* socket = nullptr;
    if (PeerSocketCreate(&socket, "127.0.0.1:0", 0, 0, nullptr) != PeerSuccess) return 0;
    PeerSocketListen(socket, &accept);
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    for (const mv2::fuzz::DatagramRecord& r : mv2::fuzz::datagramRecords(data, size)) {
        if (!socket || PeerSocketGoing(socket)) break;
        clock.advanceMs(100u * (r.flags >> 2));
        PeerHandleDatagram(socket, loopback, r.flags & 1 ? strangerPort : peerPort, r.bytes.data(),
                           static_cast<int>(r.bytes.size()));
        if (r.flags & 2) PeerSocketThink(socket);
    }
    PeerSocketClose(socket);
    OnlineSetSecureRandomSource(nullptr);
    OnlineSetClock(nullptr);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // The handshake as the transport on the other side would make it, then traffic.
    OnlineSetSecureRandomSource(&zeros);
    char challenge[PeerTokenLength], acceptorChallenge[PeerTokenLength], response[PeerTokenLength];
    PeerMakeChallenge(challenge);
    PeerMakeChallenge(acceptorChallenge);  // what the socket under test will ask
    PeerMakeResponse(acceptorChallenge, response);
    OnlineSetSecureRandomSource(nullptr);
    const Bytes open = datagramRecord(2, reliable(PeerMsgChallenge, 0, 0, std::string(challenge, PeerTokenLength)));
    const Bytes answer =
        datagramRecord(2, reliable(PeerMsgResponseInitial, 1, 1, std::string(response, PeerTokenLength) + "hello"));
    std::vector<Bytes> traffic = {
        datagramRecord(0, reliable(PeerMsgData, 2, 2, "hi")),
        datagramRecord(0, reliable(PeerMsgData, 4, 2, "ahead")),
        datagramRecord(2, reliable(PeerMsgData, 3, 2, "gap")),
        datagramRecord(0, {0xFE, 0xFE, 0xFE, 0xFE, 0x41}),
        datagramRecord(0, bytesOf("plain")),
        datagramRecord(0, {0xFE, 0xFE, PeerMsgAck, 0, 2}),
        datagramRecord(0, {0xFE, 0xFE, PeerMsgNak, 0, 0, 0, 1}),
        datagramRecord(0, {0xFE, 0xFE, PeerMsgPing, 't', 'i', 'm', 'e', 1, 2, 3, 4}),
        datagramRecord(0, {0xFE, 0xFE, PeerMsgPong, 't', 'i', 'm', 'e', 1, 2, 3, 4}),
        datagramRecord(0x2a, reliable(PeerMsgKeepAlive, 5, 2, "")),
        datagramRecord(1, reliable(PeerMsgData, 0, 0, "stranger")),
        datagramRecord(0, {0xFE, 0xFE, PeerMsgClosed}),
    };
    Bytes session = open;
    session.insert(session.end(), answer.begin(), answer.end());
    std::vector<Bytes> seeds{open, session};
    for (const Bytes& t : traffic) {
        session.insert(session.end(), t.begin(), t.end());
        Bytes one = open;
        one.insert(one.end(), answer.begin(), answer.end());
        one.insert(one.end(), t.begin(), t.end());
        seeds.push_back(one);
    }
    seeds.push_back(session);
    return seeds;
}
