/*
 * Sorts a datagram by its first bytes without changing it.
 */
#include "engine/mp/service_datagrams.h"

#include "online/natneg/natneg.h"

namespace mv2::mp {

ServiceDatagram ClassifyServiceDatagram(const uint8_t* data, size_t length) {
    // The two-byte minimum also covers the reads of data[0] and data[1] below.
    if (!data || length < 2) return ServiceDatagram::Transport;
    if (online::NNIsNegotiationPacket(data, length)) return ServiceDatagram::NatNegotiation;
    if (data[0] == 0xFE && data[1] == 0xFD) return ServiceDatagram::QueryReporting;
    return ServiceDatagram::Transport;
}

}  // namespace mv2::mp
