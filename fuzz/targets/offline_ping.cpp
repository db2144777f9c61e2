// Unconnected pings and their answers, which arrive as raw datagrams beside the connections.
#include "platform/net/offline_ping.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::net::ParseOfflinePing(data, size);
    mv2::net::ParseOfflinePong(data, size);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::net;
    return {EncodeOfflinePing(false, 77), EncodeOfflinePing(true, 78),
            EncodeOfflinePong(77, {'l', 'o', 'b', 'b', 'y'})};
}
