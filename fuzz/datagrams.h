#pragma once

// Inputs of targets that take a run of datagrams: each record is a byte that the
// target reads as it says (who sends it, what happens first), a little-endian
// length of two bytes and the datagram. A length past the input's end takes what
// is left.

#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mv2::fuzz {

struct DatagramRecord {
    std::uint8_t flags;
    std::span<const std::uint8_t> bytes;
};

std::vector<DatagramRecord> datagramRecords(const std::uint8_t* data, std::size_t size);
// One record of a seed.
Bytes datagramRecord(std::uint8_t flags, const Bytes& datagram);
// Records one after the other.
Bytes joined(const std::vector<Bytes>& records);

}  // namespace mv2::fuzz
