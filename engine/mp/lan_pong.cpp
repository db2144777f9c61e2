/*
 * Turns a LAN search answer into a host-list entry, copying the record out first because offset 9
 * gives no alignment for reading it in place.
 */
#include "engine/mp/lan_pong.h"

#include <cstring>

namespace mv2::mp {

std::optional<MV2HostListEntry> ReadLanPong(const uint8_t* bytes, size_t length) {
    if (!bytes || length < kLanPongHeaderBytes + sizeof(MV2HostListEntry)) return std::nullopt;
    MV2HostListEntry entry;
    std::memcpy(&entry, bytes + kLanPongHeaderBytes, sizeof entry);
    if (!Terminated(entry.address) || !Terminated(entry.name) || entry.address[0] == '\0') return std::nullopt;
    // Overwrites whatever time the sender put in the record.
    entry.arrivalTime = 0;
    return entry;
}

}  // namespace mv2::mp
