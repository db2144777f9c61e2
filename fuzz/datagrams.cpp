/*
 * Cuts a fuzzer's input into flagged datagrams and builds the same layout for seeds, so records
 * joined here read back in the same order.
 */
#include "fuzz/datagrams.h"

#include <algorithm>

namespace mv2::fuzz {

std::vector<DatagramRecord> datagramRecords(const std::uint8_t* data, std::size_t size) {
    std::vector<DatagramRecord> records;
    for (std::size_t at = 0; at + 3 <= size;) {
        // Length bytes 2C 01 mean 300; with 10 bytes left, the record takes those 10.
        const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        // The span points into the input, which must outlive the records.
        records.push_back({data[at], std::span(data + at + 3, length)});
        at += 3 + length;
    }
    return records;
}

Bytes datagramRecord(std::uint8_t flags, const Bytes& datagram) {
    Bytes record{flags, static_cast<std::uint8_t>(datagram.size()), static_cast<std::uint8_t>(datagram.size() >> 8)};
    record.insert(record.end(), datagram.begin(), datagram.end());
    return record;
}

Bytes joined(const std::vector<Bytes>& records) {
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

}  // namespace mv2::fuzz
