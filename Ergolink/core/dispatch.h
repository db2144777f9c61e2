#pragma once

// The five dispatchers: they pick the operation of the selected device's
// module (or of its inline machine) by nDeviceType. Open, test, start and
// close run on the host's thread; set load on the polling thread, from the
// loops.

namespace ergolink {

// 0 or the error code of the failing step.
int HLDXOpenPort();
// 0 when the machine answered.
int HLDXTestConnection();
// Non-zero on success.
int HLDXStart();
void HLDXSetLoad();
void HLDXClosePort();

// Purges and closes hPort when it is open; true when a port was closed.
bool closePortHandle();

}  // namespace ergolink
