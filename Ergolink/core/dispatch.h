#pragma once

// The five dispatchers: they pick the operation of the selected device's
// module (or of its inline machine) by nDeviceType. Open, test, start and
// close run on the host's thread; set load on the polling thread, from the
// loops.

namespace ergolink {

// The open's result for a catalogue machine whose module is not built yet
// (ERROR_NOT_SUPPORTED).
inline constexpr int kErrorNotSupported = 50;

// 0, or the Windows error of the failing step (the port's open, lock or line
// settings), or kErrorNotSupported.
int HLDXOpenPort();
// 0 when the machine answered.
int HLDXTestConnection();
// Non-zero on success.
int HLDXStart();
void HLDXSetLoad();
void HLDXClosePort();

// For a machine whose module is not built yet: logs it, sets the status text
// that says so and returns true.
bool refuseAwaitedModule(int code);

// A module that knows why its machine did not connect says so here; the
// failed start's status text is then that reason instead of the generic
// "Could not connect using these settings". Cleared by every start.
void noteConnectFailure(const char* reason);

// Zeroes both capture buffers and their byte counts.
void clearCaptureBuffers();

// Purges and closes hPort when it is open; true when a port was closed.
bool closePortHandle();

}  // namespace ergolink
