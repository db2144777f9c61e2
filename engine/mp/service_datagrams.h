#pragma once

#include <cstddef>
#include <cstdint>

namespace mv2::mp {

// Who a datagram on the race transport's socket belongs to, by its first bytes:
// NAT negotiation (at least six bytes of its magic), query and reporting (0xFE
// 0xFD), or the transport itself (everything else, shorter ones included).
enum class ServiceDatagram { Transport, NatNegotiation, QueryReporting };

ServiceDatagram ClassifyServiceDatagram(const uint8_t* data, size_t length);

}  // namespace mv2::mp
