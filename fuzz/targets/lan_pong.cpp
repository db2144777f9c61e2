// Answers to the LAN search: the unconnected pong as it arrives, then the host-list
// entry the client reads from the pong its peer hands over.
#include "engine/mp/lan_pong.h"
#include "fuzz/fuzz_target.h"
#include "platform/net/offline_ping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto pong = mv2::net::ParseOfflinePong(data, size)) mv2::mp::ReadLanPong(pong->data(), pong->size());
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::mp;
    MV2HostInfo info{};
    info.players = 3;
    info.maxPlayers = 8;
    CopyText(info.address, "192.168.1.20");
    CopyText(info.name, "Evening race");
    const auto* block = reinterpret_cast<const uint8_t*>(&info);
    return {mv2::net::EncodeOfflinePong(4711, Bytes(block, block + sizeof info))};
}
