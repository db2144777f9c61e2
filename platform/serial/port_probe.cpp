/*
 * Tries COM numbers in turn, each on a fresh SerialPort.
 */
#include "platform/serial/port_probe.h"

#include "platform/serial/serial_port.h"
#include "platform/serial/win32_errors.h"

namespace mv2::serial {

std::vector<int> probeComPorts(int last) {
    std::vector<int> found;
    for (int n = 1; n <= last; ++n) {
        SerialPort port;
        // A missing device and a port locked elsewhere are skipped alike.
        if (port.open(n) != kErrorSuccess) continue;
        port.purge(true, true);
        port.close();
        found.push_back(n);
    }
    return found;
}

}  // namespace mv2::serial
