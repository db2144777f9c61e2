// HLDXGetCommPorts: the serial ports the menus may offer.

#include "Ergolink/Ergolink.h"

#include "platform/serial/port_probe.h"

#include <cstddef>

namespace {
constexpr int kProbedPorts = 16;
}

// The probe opens every port of its own, so an open session's hPort is never touched;
// the array keeps the caller's zeros after the ports found.
MV2_EXPORT int HLDXGetCommPorts(int* ports) {
    if (!ports) return 0;
    const auto found = mv2::serial::probeComPorts(kProbedPorts);
    for (size_t i = 0; i < found.size(); ++i) ports[i] = found[i];
    return int(found.size());
}
