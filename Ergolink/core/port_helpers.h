#pragma once

// The serial helpers every serial device module uses. They act on the record's
// open port (g_ComStuff.hPort, or hHidWrite for WriteHidPort) and, while g_bTesting
// is set, copy the bytes that moved into the capture buffers for diagnostics.

#include "Ergolink/core/live_record.h"
#include "platform/serial/serial_port.h"

#include <cstdint>

namespace ergolink {

// Opens COM port n (the MV2_COMPORT_<n> map of the serial layer) into `handle`;
// 0 or the Windows error of the failing call.
uint32_t OpenComPort(int comPort, Handle& handle);
// Closes a port opened with OpenComPort (or any other device handle) and makes the
// handle invalid; an invalid handle is left alone.
void CloseComPort(Handle& handle);

// The session's serial settings (g_nBaud, g_nDataBits, g_nParity, g_nStopBits) as a
// port's line settings.
mv2::serial::LineSettings SessionLineSettings();

// Purges the transmit and then the receive side of hPort (not for host-pushed codes).
void PurgePort();
// Bytes written to or read from hPort; 0 when the call fails or nothing came within
// the port's time-outs.
int WritePort(const void* buffer, int count);
int ReadPort(void* buffer, int count);
// As WritePort, on hHidWrite. A USB HID device takes the buffer as one output report.
int WriteHidPort(const void* buffer, int count);
// A read of hPort that waits at most timeoutMs for the count, whatever the port's own
// time-outs say; also serves device handles that are no serial port. A USB HID device
// gives one input report, report ID first; one longer than the count is refused (0).
int ReadPortOverlapped(void* buffer, int count, uint32_t timeoutMs);

// The capture rule: bytes are appended while the buffer stays below 7000 bytes;
// otherwise the buffer restarts with the new bytes. Exposed for the tests.
void AppendCapture(uint8_t* buffer, int& count, const void* bytes, int n);
inline constexpr int kCaptureRestartAt = 7000;

}  // namespace ergolink
