// The peer transport's receive path: datagrams from the connection's peer and from
// strangers, with time passing between them. An input is a run of records: a byte
// (bit 0: from a stranger; bit 1: a tick after it; bits 2-7: tenths of a second that
// pass first), a little-endian length of two bytes, and the datagram.
#include "fuzz/fuzz_target.h"
#include "online/core/online_clock.h"
#include "online/core/os_random.h"
#include "online/peer/peer_challenge.h"
#include "online/peer/peer_internal.h"
#include "online/peer/peer_wire.h"
#include "testing/fake_clock.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A bound socket nobody reads: the address the datagrams claim to come from, so the
// transport's answers go somewhere harmless.
uint16_t sinkPort(int* fd) {
    *fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

mv2::fuzz::Bytes record(uint8_t flags, const mv2::fuzz::Bytes& datagram) {
    mv2::fuzz::Bytes r{flags, static_cast<uint8_t>(datagram.size()), static_cast<uint8_t>(datagram.size() >> 8)};
    r.insert(r.end(), datagram.begin(), datagram.end());
    return r;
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
    static int peerFd = -1, strangerFd = -1;
    static const uint16_t peerPort = sinkPort(&peerFd);
    static const uint16_t strangerPort = sinkPort(&strangerFd);
    OnlineSetClock(&clock);
    OnlineSetSecureRandomSource(&zeros);
    GTI2Socket* socket = nullptr;
    if (PeerSocketCreate(&socket, "127.0.0.1:0", 0, 0, nullptr) != PeerSuccess) return 0;
    PeerSocketListen(socket, &accept);
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    for (size_t at = 0; at + 3 <= size && socket && !PeerSocketGoing(socket);) {
        const uint8_t flags = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        clock.advanceMs(100u * (flags >> 2));
        PeerHandleDatagram(socket, loopback, flags & 1 ? strangerPort : peerPort, data + at + 3,
                           static_cast<int>(length));
        if (flags & 2) PeerSocketThink(socket);
        at += 3 + length;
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
    const Bytes open = record(2, reliable(PeerMsgChallenge, 0, 0, std::string(challenge, PeerTokenLength)));
    const Bytes answer =
        record(2, reliable(PeerMsgResponseInitial, 1, 1, std::string(response, PeerTokenLength) + "hello"));
    std::vector<Bytes> traffic = {
        record(0, reliable(PeerMsgData, 2, 2, "hi")),
        record(0, reliable(PeerMsgData, 4, 2, "ahead")),
        record(2, reliable(PeerMsgData, 3, 2, "gap")),
        record(0, {0xFE, 0xFE, 0xFE, 0xFE, 0x41}),
        record(0, bytesOf("plain")),
        record(0, {0xFE, 0xFE, PeerMsgAck, 0, 2}),
        record(0, {0xFE, 0xFE, PeerMsgNak, 0, 0, 0, 1}),
        record(0, {0xFE, 0xFE, PeerMsgPing, 't', 'i', 'm', 'e', 1, 2, 3, 4}),
        record(0, {0xFE, 0xFE, PeerMsgPong, 't', 'i', 'm', 'e', 1, 2, 3, 4}),
        record(0x2a, reliable(PeerMsgKeepAlive, 5, 2, "")),
        record(1, reliable(PeerMsgData, 0, 0, "stranger")),
        record(0, {0xFE, 0xFE, PeerMsgClosed}),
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
