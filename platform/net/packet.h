#pragma once

#include "platform/net/system_address.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mv2::net {

// One message as the program receives it, with the address of its sender.
struct Packet {
    SystemAddress systemAddress;
    std::vector<uint8_t> data;

    const uint8_t* bytes() const { return data.data(); }
    size_t length() const { return data.size(); }
};

using PacketPtr = std::unique_ptr<Packet>;

}  // namespace mv2::net
