// What a buddy's client sends to a signed-in session over the UDP message layer:
// its authentication, then buddy messages, pings, key requests and replies and
// file-transfer offers and their follow-ups, each cut by the session's message
// reader. The buddy is a peer-transport socket on loopback connected to the layer;
// an input is datagram records (fuzz/datagrams.h), each sent as the buddy sends a
// message (the layer's header in front, in pieces of at most 1024 bytes), whose
// byte says whether it goes unreliably (bit 0) and how many seconds pass first
// (bits 1-7). The session signs in at a connection manager that never answers, so
// it stays signed in as profile 100 with the password "secret"; the seeds sign as
// profile 200 with MD5("secret" "100" "200").
#include "fuzz/datagrams.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/loopback.h"
#include "online/availability/availability.h"
#include "online/core/crypto/md5.h"
#include "online/core/endpoints.h"
#include "online/core/online_clock.h"
#include "online/peer/peer_transport.h"
#include "online/presence/presence_session.h"
#include "online/udplayer/udp_layer.h"
#include "testing/fake_clock.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

using namespace mv2;
using namespace mv2::online;
using fuzz::Bytes;

const std::string kLayerHeader = std::string("gamespygp") + std::string(7, '\0');
constexpr size_t kPiece = 1024;

struct ConnectionManager {
    int listener = fuzz::loopbackListener();
    ConnectionManager() {
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.presenceHost = "127.0.0.1";
        e.presencePort = ntohs(fuzz::boundAddress(listener).sin_port);
        OnlineSetEndpoints(e);
        AvailabilitySetAvailable("mv2ktrow");
        PresenceSetCacheFile(fuzz::writeScratchFile("peers.info", {}).c_str());
    }
    int accepted() const {
        pollfd p{listener, POLLIN, 0};
        return poll(&p, 1, 1000) == 1 ? accept(listener, nullptr, nullptr) : -1;
    }
};

void touch(PresenceHandle, void*, void*) {}
void buddyMessage(PresenceHandle, void* data, void*) {
    volatile size_t read = std::strlen(static_cast<PresenceBuddyMessageArg*>(data)->message);
    (void)read;
}
// An offer is read and refused, as a rider who does not take it.
void transfer(PresenceHandle handle, void* data, void*) {
    const auto* e = static_cast<TransferEvent*>(data);
    if (e->text) {
        volatile size_t read = std::strlen(e->text);
        (void)read;
    }
    FileTransfer* t = PresenceFindTransfer(handle, e->transfer);
    if (e->type == TransferFilesOffered && t)
        PresenceReplyToTransfer(handle, PresenceTransferKey(t), PresenceTransferPeer(t), 1, "no thanks");
}

const PeerConnectionCallbacks kBuddyCallbacks{};

// Runs both sides a few times: the buddy's socket and the session's processing.
void run(PresenceSession*& session, GTI2Socket* buddy, int passes) {
    for (int i = 0; i < passes; ++i) {
        PeerSocketThink(buddy);
        PresenceProcess(&session, 0);
    }
}

void sendMessage(GTI2Connection* connection, std::span<const uint8_t> bytes, bool reliable) {
    for (size_t at = 0; at == 0 || at < bytes.size(); at += kPiece) {
        std::string piece = kLayerHeader;
        piece.append(reinterpret_cast<const char*>(bytes.data()) + at, std::min(kPiece, bytes.size() - at));
        PeerSend(connection, reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()),
                 reliable ? 1 : 0);
    }
}

// Signs the session in at the manager that never answers: false when it could not start.
bool signIn(PresenceSession*& session) {
    if (PresenceCreateSession(&session, 12350, 1, 0) != PresenceNoError) return false;
    PresenceSetHandler(&session, PresenceSlotError, &touch, nullptr);
    PresenceSetHandler(&session, PresenceSlotBuddyMessage, &buddyMessage, nullptr);
    PresenceSetHandler(&session, PresenceSlotShortMessage, &buddyMessage, nullptr);
    PresenceSetHandler(&session, PresenceSlotFileTransfer, &transfer, nullptr);
    if (PresenceLogin(&session, "Sculler", "sculler@example.org", "secret", 0, 0, &touch, nullptr) != PresenceNoError)
        return false;
    session->profileId = 100;
    return true;
}

// Connects the buddy to the session's layer; false when it did not connect.
bool connectBuddy(PresenceSession*& session, GTI2Socket*& buddy, GTI2Connection*& connection) {
    if (PeerSocketCreate(&buddy, "127.0.0.1:0", 0, 0, nullptr) != PeerSuccess) return false;
    const std::string layer = "127.0.0.1:" + std::to_string(UdpLayerLocalPort());
    if (PeerConnect(buddy, &connection, layer.c_str(), reinterpret_cast<const unsigned char*>(kLayerHeader.data()),
                    static_cast<int>(kLayerHeader.size()), 0, &kBuddyCallbacks, 0) != PeerSuccess)
        return false;
    for (int i = 0; i < 10 && PeerConnectionState(connection) == PeerConnecting; ++i) run(session, buddy, 1);
    return PeerConnectionState(connection) == PeerConnected;
}

Bytes message(int type, const std::string& text, const std::string& extraHeader = "") {
    return mv2::fuzz::bytesOf("\\m\\" + std::to_string(type) + extraHeader + "\\len\\" + std::to_string(text.size()) +
                              "\\msg\\\n" + text + std::string(1, '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing::FakeClock clock(1000);
    static const ConnectionManager manager;
    OnlineSetClock(&clock);
    // The layer on a port of the system's choice, so that no fixed port of the program's is held.
    if (UdpLayerStart(0, 0, 0, nullptr, nullptr) == UdpLayerSuccess) {
        PresenceSession* session = nullptr;
        GTI2Socket* buddy = nullptr;
        GTI2Connection* connection = nullptr;
        const bool signedIn = signIn(session);
        const int managerSide = signedIn ? manager.accepted() : -1;
        if (managerSide >= 0 && connectBuddy(session, buddy, connection)) {
            for (const fuzz::DatagramRecord& r : fuzz::datagramRecords(data, size)) {
                clock.advanceMs(1000u * (r.flags >> 1));
                if (PeerConnectionState(connection) != PeerConnected) break;
                sendMessage(connection, r.bytes, !(r.flags & 1));
                run(session, buddy, 3);
            }
        }
        if (buddy) PeerSocketClose(buddy);
        if (session) PresenceDestroySession(&session);
        if (managerSide >= 0) fuzz::closeWithReset(managerSide);
        UdpLayerShutdown();
    }
    OnlineSetClock(nullptr);
    return 0;
}

std::vector<Bytes> mv2::fuzz::seeds() {
    char signature[Md5HexBytes];
    const std::string signed100 = "secret100200";
    Md5HexOfBuffer(reinterpret_cast<const uint8_t*>(signed100.data()), static_cast<uint32_t>(signed100.size()),
                   signature);
    const Bytes auth =
        datagramRecord(0, bytesOf("\\auth\\\\pid\\200\\nick\\Buddy\\sig\\" + std::string(signature) + "\\final\\"));
    const auto with = [&](std::vector<Bytes> records) {
        records.insert(records.begin(), auth);
        return joined(records);
    };
    const std::string offer =
        "\\xfer\\7 8 9\\version\\1\\num\\2\\name0\\course.txt\\size0\\120\\mtime0\\1700000000"
        "\\name1\\rides/\\size1\\0\\mtime1\\1700000000";
    return {
        with({}),
        with({datagramRecord(0, message(1, "Row with me?")), datagramRecord(0, message(5, "short"))}),
        with({datagramRecord(0, message(102, "1")), datagramRecord(0, message(104, "")),
              datagramRecord(0, message(105, "\\keys\\1\\a2V5\\dmFsdWU="))}),
        with({datagramRecord(0, message(200, "Two files for you", offer)),
              datagramRecord(0, message(206, "", "\\xfer\\7 8 9\\rate\\4096")),
              datagramRecord(0, message(205, "", "\\xfer\\7 8 9\\file\\1\\reason\\2")),
              datagramRecord(0, message(207, "", "\\xfer\\7 8 9"))}),
        with({datagramRecord(0, message(1, std::string(3000, 'x')))}),
        with({datagramRecord(1, message(1, "split ")), datagramRecord(0x14, message(1, "later"))}),
    };
}
