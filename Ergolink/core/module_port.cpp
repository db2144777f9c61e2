/*
 * Sets up the serial port behind g_ComStuff.hPort in two steps: OpenModulePort opens it, then
 * ConfigureModulePort applies line settings, time-outs and a purge. A step runs only when the one
 * before gave 0, so the caller gets the first error. The shared g_ComStuff and g_n settings must
 * be filled before the call.
 */
#include "Ergolink/core/module_port.h"

#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "platform/serial/port_handles.h"

#include <cstdio>

namespace ergolink {

namespace {

constexpr uint32_t kErrorInvalidHandle = 6;

mv2::serial::Parity parityOf(int setting) {
    if (setting == 1) return mv2::serial::Parity::Odd;
    if (setting == 2) return mv2::serial::Parity::Even;
    return mv2::serial::Parity::None;
}

}  // namespace

void LogDeviceInUse(const char* unit) {
    char line[64];
    std::snprintf(line, sizeof line, "Device in use is: %d (sport: %d)", g_ComStuff.nDeviceType, g_ComStuff.nSport);
    ERGOLINK_LOG(unit, line);
}

uint32_t OpenModulePort(const mv2::serial::CommTimeouts& timeouts) {
    const uint32_t error = OpenComPort(g_ComStuff.nComPort, g_ComStuff.hPort);
    return error != 0 ? error : ConfigureModulePort(timeouts);
}

uint32_t ConfigureModulePort(const mv2::serial::CommTimeouts& timeouts) {
    uint32_t error = 0;
    mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    if (!port) {
        error = kErrorInvalidHandle;
    } else {
        mv2::serial::LineSettings line;
        // Reading first keeps whatever else LineSettings holds as the port has it; only the four
        // fields below are replaced.
        error = port->getLineSettings(line);
        if (error == 0) {
            line.baud = g_nBaud;
            line.dataBits = g_nDataBits;
            line.parity = parityOf(g_nParity);
            line.stopBits = g_nStopBits == 2 ? 2 : 1;
            error = port->setLineSettings(line);
        }
        if (error == 0) error = port->setTimeouts(timeouts);
        if (error == 0) error = port->purge(true, true);
    }
    // CloseComPort also resets hPort to kInvalidHandle, so no half configured port stays behind.
    if (error != 0) CloseComPort(g_ComStuff.hPort);
    return error;
}

void DrainPort(int limit) {
    uint8_t byte = 0;
    // The limit is tested before the read, so 0 reads nothing. Without a port ReadPort returns 0
    // and the loop ends at once.
    for (int i = 0; i < limit && ReadPort(&byte, 1) == 1; ++i) {}
}

}  // namespace ergolink
