// Datagrams to a reporting host's socket, handed to query and reporting as the
// program hands them: clients' address checks, queries and echoes, the master's
// challenges, errors and client messages (which may start a NAT negotiation, whose
// packets follow the same road), with the host's tick between them. An input is
// datagram records (fuzz/datagrams.h) whose byte says who sends it (bit 0: the
// master, else a client), whether the host ticks after it (bit 1) and how many
// tenths of a second pass first (bits 2-7). Every random byte is 0, so the
// record's instance key and the address challenges a client is given are zeros.
#include "fuzz/datagrams.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/loopback.h"
#include "fuzz/natneg_sandbox.h"
#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/key_names.h"
#include "online/core/online_clock.h"
#include "online/core/os_random.h"
#include "online/natneg/natneg.h"
#include "online/qr2/qr2.h"
#include "testing/fake_clock.h"

#include <cstring>

#include <arpa/inet.h>

namespace {

using namespace mv2;
using namespace mv2::online;
using fuzz::Bytes;

int zeros(void* buffer, size_t length) {
    std::memset(buffer, 0, length);
    return 0;
}

// A race of two riders, described as the multiplayer engine's reporting describes it.
void serverKey(int key, QR2ReplyBuffer* b, void*) {
    if (key == 1) qr2_reply_add_string(b, "Harbour Sprint");
    if (key == 8) qr2_reply_add_int(b, 2);
    if (key == 50) qr2_reply_add_string(b, "openplaying");
}
void playerKey(int key, int index, QR2ReplyBuffer* b, void*) {
    if (key == 1) qr2_reply_add_string(b, index == 0 ? "Ana" : "Ben");
    if (key == 51) qr2_reply_add_int(b, 1000 + index);
}
void keyList(int section, QR2KeyList* list, void*) {
    if (section == 0)
        for (int key : {1, 8, 50}) qr2_keylist_append(list, key);
    if (section == 1)
        for (int key : {1, 51}) qr2_keylist_append(list, key);
}
int count(int section, void*) { return section == 1 ? 2 : 0; }
void addError(int, const char*, void*) {}
void clientConnected(OnlineSocket, const sockaddr_in*, void*) {}
void clientMessage(const uint8_t*, int, void*) {}
void publicAddress(uint32_t, uint16_t, void*) {}

struct Setting {
    fuzz::NatNegSandbox sandbox;
    int host = fuzz::loopbackUdpSocket();
    sockaddr_in master{};
    sockaddr_in client = fuzz::boundAddress(fuzz::loopbackUdpSocket());
    Setting() {
        master = fuzz::boundAddress(fuzz::loopbackUdpSocket());
        OnlineEndpoints e = OnlineCurrentEndpoints();
        e.masterHost = "127.0.0.1";
        e.masterPort = ntohs(master.sin_port);
        OnlineSetEndpoints(e);
        qr2_register_keyA(50, "gamemode");
        qr2_register_keyA(51, "time_");
    }
};

Bytes packet(uint8_t type, const Bytes& body) {
    Bytes p{0xFE, 0xFD, type, 0, 0, 0, 0};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing::FakeClock clock(1000);
    static const Setting setting;
    OnlineSetClock(&clock);
    OnlineSetSecureRandomSource(&zeros);
    qr2_record* record = nullptr;
    if (qr2_init_socket(&record, setting.host, ntohs(fuzz::boundAddress(setting.host).sin_port), "mv2ktrow", "Xy7pQ2",
                        1, 1, &serverKey, &playerKey, nullptr, &keyList, &count, &addError, nullptr) == QR2Started) {
        qr2_register_clientconnected_callback(record, &clientConnected);
        qr2_register_clientmessage_callback(record, &clientMessage);
        qr2_register_publicaddress_callback(record, &publicAddress);
        for (const fuzz::DatagramRecord& r : fuzz::datagramRecords(data, size)) {
            clock.advanceMs(100u * (r.flags >> 2));
            const Bytes datagram = setting.sandbox.confined(r.bytes);
            qr2_parse_queryA(record, datagram.data(), static_cast<int>(datagram.size()),
                             r.flags & 1 ? &setting.master : &setting.client);
            if (r.flags & 2) qr2_poll(record);
        }
        qr2_shutdown(record);
    }
    NNFreeNegotiateList();
    OnlineSetSecureRandomSource(nullptr);
    OnlineSetClock(nullptr);
    return 0;
}

std::vector<Bytes> mv2::fuzz::seeds() {
    const Bytes verify = datagramRecord(0, packet(9, {}));
    // The quoted challenge (0), then the server, player and team key lists.
    const Bytes listed = datagramRecord(0, packet(0, {0, 0, 0, 0, 3, 1, 8, 50, 2, 1, 51, 0}));
    const Bytes all = datagramRecord(0, packet(0, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF}));
    const Bytes split = datagramRecord(0, packet(0, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 1}));
    // A challenge text whose last 14 characters carry the options and our public address.
    const Bytes challenge = datagramRecord(3, packet(1, bytesOf(std::string("XyzAbc007F0000011A2B\0", 21))));
    Bytes negotiate = {0, 0, 0, 1, 0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 0x0B, 0xAD, 0xCA, 0xFE};
    return {
        joined({verify, listed}),
        joined({verify, all}),
        joined({verify, split}),
        joined({challenge, datagramRecord(2, packet(2, bytesOf("echo")))}),
        joined(
            {datagramRecord(1, packet(4, bytesOf(std::string("\x01") + "Bad key"))), datagramRecord(3, packet(8, {}))}),
        datagramRecord(1, packet(6, negotiate)),
        datagramRecord(1, packet(6, {0, 0, 0, 2, 'h', 'i'})),
    };
}
