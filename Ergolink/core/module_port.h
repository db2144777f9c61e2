#pragma once

// The serial port of a device module that opens its own: COM port nComPort
// into hPort with the serial settings (g_nBaud, g_nParity, g_nDataBits,
// g_nStopBits) and the module's time-outs.

#include "platform/serial/comm_timeouts.h"

#include <cstdint>

namespace ergolink {

// 0, or the Windows error of the failing step (the port is then closed again).
uint32_t OpenModulePort(const mv2::serial::CommTimeouts& timeouts);
// The second half of OpenModulePort, for a module that tells a port that does
// not open from one that cannot be set up: the settings and time-outs on the
// open hPort, then a purge. 0, or the error (the port is then closed again).
uint32_t ConfigureModulePort(const mv2::serial::CommTimeouts& timeouts);

// Logs "Device in use is: <code> (sport: <sport>)" under a module's source unit:
// the first thing a module's open does.
void LogDeviceInUse(const char* unit);

// Reads and drops bytes one at a time until a read brings nothing (at most
// `limit` bytes, so a machine that keeps talking cannot hold the caller).
void DrainPort(int limit = 256);

}  // namespace ergolink
