#pragma once

#include "engine/mp/records.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mv2::mp {

// A host's answer to a LAN search: the pong as the client's peer hands it over
// ([ID_PONG][u64 time of the ping]) and the host's MV2HostInfo behind it.
inline constexpr size_t kLanPongHeaderBytes = 9;

// The host-list entry the pong carries (its arrival time left 0), or none when the
// pong is too short for it, its address or name does not end inside its field, or
// its address is empty.
std::optional<MV2HostListEntry> ReadLanPong(const uint8_t* bytes, size_t length);

}  // namespace mv2::mp
