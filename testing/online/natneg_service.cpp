/*
 * Answers NAT-negotiation datagrams on three UDP sockets and keeps, for each cookie, what its two
 * sides have sent. pump() drains the sockets, records each datagram and passes it to handle(),
 * which checks the common 12-byte header and picks the handler for the type. The handlers write
 * into the cookie's entry in sessions_, which is created on first use, and an accepted INIT ends
 * in checkPairing(), which may send the CONNECTs. No packet or timeout is acted on between pumps,
 * so a test has to keep pumping while it moves the clock.
 */
#include "testing/online/natneg_service.h"

#include <cstring>

namespace mv2::testing {

namespace {

constexpr uint8_t magic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};

enum : uint8_t {
    kInit = 0,
    kInitAck = 1,
    kErt = 2,
    kErtEcho = 3,
    kConnect = 5,
    kConnectAck = 6,
    kReport = 13,
    kReportAck = 14,
    kPreinit = 15,
    kPreinitAck = 16
};

uint32_t bigEndian32(const uint8_t* at) {
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}

uint32_t littleEndian32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// A NUL-terminated text inside [at, end), or nothing when no NUL ends it there.
std::optional<std::string> textWithin(const uint8_t* at, const uint8_t* end) {
    const void* nul = std::memchr(at, 0, static_cast<size_t>(end - at));
    if (!nul) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(at), static_cast<const uint8_t*>(nul) - at);
}

}  // namespace

// If even the first address gives no socket, the constructor stops at once. Callers learn of that,
// or of 20 failed attempts, only through ok(), so it should be checked before any use of the
// servers.
NatNegService::NatNegService(Clock& clock) : clock_(clock) {
    // One port on three addresses: take a free port on the first, then the same
    // port on the other two (another port again if one of them has it taken).
    for (int attempt = 0; attempt < 20 && !ok(); ++attempt) {
        servers_[0] = std::make_unique<UdpEndpoint>("127.0.0.2", 0);
        if (!servers_[0]->ok()) return;
        port_ = servers_[0]->address().port;
        servers_[1] = std::make_unique<UdpEndpoint>("127.0.0.3", port_);
        servers_[2] = std::make_unique<UdpEndpoint>("127.0.0.4", port_);
    }
}

bool NatNegService::ok() const {
    for (const auto& s : servers_) {
        if (!s || !s->ok()) return false;
    }
    return true;
}

// Builds the 12 bytes that every packet starts with: magic, version 4, type, then the cookie with
// its high byte first. Cookie 0x01020304 goes out as 01 02 03 04, which bigEndian32() reads back
// at offset 8.
std::vector<uint8_t> NatNegService::header(uint8_t type, uint32_t cookie) {
    std::vector<uint8_t> h(magic, magic + 6);
    h.push_back(4);
    h.push_back(type);
    for (int shift = 24; shift >= 0; shift -= 8) h.push_back(uint8_t(cookie >> shift));
    return h;
}

void NatNegService::pump() {
    for (int server = 1; server <= 3; ++server) {
        while (auto d = servers_[server - 1]->receive()) {
            // Recorded before the silent check, so a test can still see what clients sent while
            // the servers answer nothing. Server numbers run from 1 to 3, the array from 0.
            received_.push_back(Received{server, clock_.milliseconds(), *d});
            if (!silent_) handle(server, *d);
        }
    }
    // Comes after the sockets are drained, so that a partner's INIT already waiting there counts
    // before the partner is given up.
    if (!silent_) checkTimeouts();
}

// Looks only at length, magic and type, so it also counts packets that handle() rejects as
// malformed.
int NatNegService::countOfType(uint8_t type) const {
    int count = 0;
    for (const Received& r : received_) {
        const auto& b = r.datagram.bytes;
        if (b.size() >= 12 && std::memcmp(b.data(), magic, 6) == 0 && b[7] == type) ++count;
    }
    return count;
}

// A known type that is too short or reached the wrong server breaks out of the switch and counts
// as malformed, as an unknown type does. Handled cases return before that line.
void NatNegService::handle(int server, const Datagram& d) {
    const auto& b = d.bytes;
    if (b.size() < 12 || std::memcmp(b.data(), magic, 6) != 0 || b[6] != 4) {
        ++malformed_;
        return;
    }
    const uint32_t cookie = bigEndian32(&b[8]);
    switch (b[7]) {
        case kPreinit:
            if (server == 1) return onPreinit(d);
            break;
        case kInit: return onInit(server, d);
        case kConnectAck:
            if (b.size() >= 21 && server == 1 && b[13] <= 1) {
                ++sessions_[cookie][b[13]].connectAcks;
                return;
            }
            break;
        case kErtEcho:
            if (b.size() >= 21 && server == 2) {
                // The echo names no side; it counts for the side whose NN1 address sent it.
                for (Side& s : sessions_[cookie]) {
                    if (s.init[1] && s.init[1]->from == d.from) ++s.ertEchoes;
                }
                return;
            }
            break;
        case kReport:
            if (server == 1) return onReport(d);
            break;
        default: break;
    }
    ++malformed_;
}

void NatNegService::onPreinit(const Datagram& d) {
    const auto& b = d.bytes;
    if (b.size() != 18 || b[12] > 1 || b[13] != 0) {
        ++malformed_;
        return;
    }
    const uint32_t cookie = bigEndian32(&b[8]);
    Session& session = sessions_[cookie];
    const int index = b[12];
    Side& self = session[index];
    Side& other = session[1 - index];
    // Taken before present is set: only a side's first PREINIT makes the waiting partner hear
    // state 2. Repeats refresh the address and id and are answered to the sender alone.
    const bool arriving = !self.present;
    self.present = true;
    self.preinitFrom = d.from;
    self.preinitBytes = b;
    self.clientId = littleEndian32(&b[14]);

    auto ack = [&](const Side& to, int toIndex, uint8_t state) {
        std::vector<uint8_t> packet = header(kPreinitAck, cookie);
        packet.push_back(uint8_t(toIndex));
        packet.push_back(state);
        // Low byte first, as littleEndian32() read it, so the side gets its own four id bytes back
        // unchanged.
        for (int i = 0; i < 4; ++i) packet.push_back(uint8_t(to.clientId >> (8 * i)));
        servers_[0]->sendTo(to.preinitFrom, packet);
    };
    const bool both = other.present;
    ack(self, index, both ? 2 : 1);
    if (both && arriving) ack(other, 1 - index, 2);
}

void NatNegService::onInit(int server, const Datagram& d) {
    const auto& b = d.bytes;
    // The fixed fields fill bytes 0 to 20, so 22 is the shortest INIT: an empty game name still
    // needs its NUL.
    if (b.size() < 22 || b[13] > 1) {
        ++malformed_;
        return;
    }
    const int portType = b[12];
    // GP goes to server 1 through the game socket; NN1..NN3 to servers 1..3.
    if (!(portType == 0 ? server == 1 : portType == server)) {
        ++malformed_;
        return;
    }
    const auto name = textWithin(&b[21], b.data() + b.size());
    if (!name) {
        ++malformed_;
        return;
    }
    const uint32_t cookie = bigEndian32(&b[8]);
    const int index = b[13];
    Side& self = sessions_[cookie][index];
    Init init;
    init.from = d.from;
    init.bytes = b;
    init.usesGameSocket = b[14] == 1;
    std::memcpy(&init.localIp, &b[15], 4);
    // High byte first: 0x1F and 0x90 give 0x1F90, port 8080.
    init.localPort = uint16_t((b[19] << 8) | b[20]);
    init.gameName = *name;
    // Read before the new copy is stored, to catch the one INIT that completes the side. A
    // repeated INIT then neither sends another ERT nor restarts the wait for the partner.
    const bool wasComplete = initsComplete(self);
    self.init[portType] = init;

    std::vector<uint8_t> ack = header(kInitAck, cookie);
    ack.push_back(uint8_t(portType));
    ack.push_back(uint8_t(index));
    ack.resize(21, 0);
    servers_[server - 1]->sendTo(d.from, ack);

    if (!wasComplete && initsComplete(self)) {
        self.initsCompleteAtMs = clock_.milliseconds();
        std::vector<uint8_t> ert = header(kErt, cookie);
        ert.resize(21, 0);
        servers_[1]->sendTo(self.init[1]->from, ert);
    }
    // Runs after every accepted INIT, since either side's may be the last one missing. It is the
    // only call, so lifting the hold on CONNECT sends nothing until another INIT arrives.
    checkPairing(cookie);
}

void NatNegService::onReport(const Datagram& d) {
    const auto& b = d.bytes;
    // The name field takes bytes 23 to 72, 50 in all, which fixes the size at 73. A name without a
    // NUL there is stored as empty, and the report is still kept and acknowledged.
    if (b.size() != 73 || b[13] > 1) {
        ++malformed_;
        return;
    }
    const uint32_t cookie = bigEndian32(&b[8]);
    NatNegService::Report report;
    report.success = b[14] == 1;
    report.natType = littleEndian32(&b[15]);
    report.mappingScheme = littleEndian32(&b[19]);
    const auto name = textWithin(&b[23], &b[73]);
    report.gameName = name ? *name : std::string();
    sessions_[cookie][b[13]].reports.push_back(report);
    std::vector<uint8_t> ack = header(kReportAck, cookie);
    ack.resize(21, 0);
    servers_[0]->sendTo(d.from, ack);
}

// The NN1 copy decides whether a GP copy is needed too, so it has to be present before its flag is
// read.
bool NatNegService::initsComplete(const Side& s) const {
    if (!s.init[1] || !s.init[2] || !s.init[3]) return false;
    return !s.init[1]->usesGameSocket || s.init[0].has_value();
}

// Call only when initsComplete() holds for the side; otherwise the optionals read here may be
// empty.
UdpAddress NatNegService::publicAddress(const Side& s) const {
    return s.init[1]->usesGameSocket ? s.init[0]->from : s.init[1]->from;
}

void NatNegService::checkPairing(uint32_t cookie) {
    Session& session = sessions_[cookie];
    if (holdConnect_ || !initsComplete(session[0]) || !initsComplete(session[1])) return;
    for (int index = 0; index < 2; ++index) {
        // Keeps repeated INITs from sending CONNECT again. A side already told that its partner
        // never came is skipped too, while the late partner still gets its CONNECT.
        if (session[index].connectSent) continue;
        sendConnect(cookie, index, 0, publicAddress(session[1 - index]));
    }
}

void NatNegService::checkTimeouts() {
    const uint32_t now = clock_.milliseconds();
    for (auto& [cookie, session] : sessions_) {
        for (int index = 0; index < 2; ++index) {
            Side& s = session[index];
            if (s.connectSent || !initsComplete(s) || initsComplete(session[1 - index])) continue;
            // The unsigned difference stays right when the millisecond counter wraps past zero.
            // The limit itself does not count: 30000 ms still waits, 30001 ms sends.
            if (now - s.initsCompleteAtMs > partnerWaitMs) sendConnect(cookie, index, 1, UdpAddress{});
        }
    }
}

void NatNegService::sendConnect(uint32_t cookie, int index, uint8_t finishCode, const UdpAddress& partner) {
    Side& s = sessions_[cookie][index & 1];
    // Set here rather than by the callers, so a CONNECT that a test sends itself also stops the
    // automatic one for that side.
    s.connectSent = true;
    std::vector<uint8_t> packet = header(kConnect, cookie);
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&partner.ip);
    // The address goes out as it lies in memory, already in network order, while the port is split
    // by hand with its high byte first.
    packet.insert(packet.end(), ip, ip + 4);
    packet.push_back(uint8_t(partner.port >> 8));
    packet.push_back(uint8_t(partner.port));
    packet.push_back(0);
    packet.push_back(finishCode);
    // A CONNECT goes to the address the NN1 copy came from. Before any such copy, only the PREINIT
    // address is known.
    const UdpAddress to = s.init[1] ? s.init[1]->from : s.preinitFrom;
    servers_[0]->sendTo(to, packet);
}

void NatNegService::sendRaw(int server, const UdpAddress& to, const std::vector<uint8_t>& bytes) {
    servers_[server - 1]->sendTo(to, bytes);
}

}  // namespace mv2::testing
