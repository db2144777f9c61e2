#pragma once

#include "platform/serial/serial_port.h"

#include <cstdint>
#include <string>

namespace mv2::serial {

// Ports kept under plain handles, for code that stores "the open port" in a handle
// field the way the equipment record does. A handle is the port's file descriptor;
// the port object behind it (its time-outs, settings and modem lines) lives in a
// process-wide table until ClosePortHandle.
using PortHandle = intptr_t;
inline constexpr PortHandle kInvalidPortHandle = -1;

// Opens COM port n; on failure returns kInvalidPortHandle with the Windows error
// (see SerialPort::open) and, when asked for, the text of the failure.
PortHandle OpenPortHandle(int comPort, uint32_t& error, std::string* errorText = nullptr);
// The port behind a handle, or null when the handle is not an open port of this table
// (a closed one, or another kind of device). Valid until the handle is closed.
SerialPort* PortFromHandle(PortHandle handle);
// Closes the port; a handle that is not an open port is ignored.
void ClosePortHandle(PortHandle handle);

}  // namespace mv2::serial
