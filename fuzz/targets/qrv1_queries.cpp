// Queries to the server launcher's first-version reporting, from two askers, with
// time passing between them: datagram records (fuzz/datagrams.h) whose byte says
// who asks (bit 0: the second asker) and how many tenths of a second pass first
// (bits 2-7). Each query is read as the launcher reads it (at most 255 bytes, a
// NUL after them). Every random byte is 0, so the address challenge an asker is
// given is "00000000" in every run and the seeds can quote it back.
#include "fuzz/datagrams.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/loopback.h"
#include "online/core/endpoints.h"
#include "online/core/online_clock.h"
#include "online/core/os_random.h"
#include "testing/fake_clock.h"
#include "tools/serversetup/gqueryreporting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <arpa/inet.h>

namespace {

using namespace mv2;

int zeros(void* buffer, size_t length) {
    std::memset(buffer, 0, length);
    return 0;
}

void basic(char* out, int capacity, void*) { std::snprintf(out, capacity, "\\gamename\\movantris\\gamever\\2.00"); }
void info(char* out, int capacity, void*) {
    std::snprintf(out, capacity, "\\hostname\\Port Test\\hostport\\27520\\mapname\\no course\\numplayers\\2");
}
void rules(char* out, int capacity, void*) {
    if (capacity > 0) out[0] = '\0';
}
void players(char* out, int capacity, void*) { std::snprintf(out, capacity, "\\player_0\\Ana\\player_1\\Ben"); }

// The two askers and the master: sockets nobody reads, so answers go somewhere harmless.
struct Askers {
    sockaddr_in first = fuzz::boundAddress(fuzz::loopbackUdpSocket());
    sockaddr_in second = fuzz::boundAddress(fuzz::loopbackUdpSocket());
    int querySocket = fuzz::loopbackUdpSocket();
    Askers() {
        online::OnlineEndpoints e = online::OnlineDefaultEndpoints();
        e.launcherMasterHost = "127.0.0.1";
        e.launcherMasterPort = ntohs(fuzz::boundAddress(fuzz::loopbackUdpSocket()).sin_port);
        online::OnlineSetEndpoints(e);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing::FakeClock clock(1000);
    static const Askers askers;
    online::OnlineSetClock(&clock);
    online::OnlineSetSecureRandomSource(&zeros);
    qrv1::qrv1_record* record = nullptr;
    if (qrv1::qrv1_start_on_socket(&record, askers.querySocket, "movantris", "", &basic, &info, &rules, &players,
                                   nullptr) == qrv1::Qrv1Started) {
        for (const fuzz::DatagramRecord& r : fuzz::datagramRecords(data, size)) {
            clock.advanceMs(100u * (r.flags >> 2));
            char query[qrv1::kQueryReadLimit + 1] = {};
            const size_t length = std::min<size_t>(r.bytes.size(), qrv1::kQueryReadLimit);
            std::memcpy(query, r.bytes.data(), length);
            qrv1::qrv1_dispatch_query(record, query, static_cast<int>(length),
                                      r.flags & 1 ? &askers.second : &askers.first);
        }
        qrv1::qrv1_stop(record);
    }
    online::OnlineSetSecureRandomSource(nullptr);
    online::OnlineSetClock(nullptr);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    const Bytes ask = datagramRecord(0, bytesOf("\\status\\\\secure\\abcdef"));
    const auto quoting = [](const char* query) {
        return datagramRecord(0, bytesOf(std::string(query) + "\\challenge\\00000000"));
    };
    return {
        ask,
        joined({ask, quoting("\\status\\\\secure\\abcdef")}),
        joined({ask, quoting("\\packets\\\\echo\\ping")}),
        joined({ask, quoting("\\basic\\\\info\\"), datagramRecord(1, bytesOf("\\players\\\\challenge\\00000000"))}),
        joined({ask, datagramRecord(0x50, bytesOf("\\rules\\\\challenge\\00000000"))}),
        datagramRecord(0, bytesOf(";raw query")),
    };
}
