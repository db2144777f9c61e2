#pragma once

// The library's access to USB HID machines: finding a device by vendor and product
// ID and keeping it open under the live record's three HID handles, as the USB
// sensor set and the USB bikes and treadmills use them:
//   hPort     the device's reports are read here (and written, without a write handle);
//   hHidWrite the write handle, when one is asked for;
//   hHidRead  the query handle, for the device's attributes and capabilities.
// All three refer to one open device of platform/hid; it closes with the last.

#include "Ergolink/core/live_record.h"
#include "platform/hid/report_descriptor.h"

#include <cstdint>
#include <string>

namespace ergolink {

// 1 when a present device with these IDs opened: the handles are set and its input
// queue is flushed. 0, with the three handles invalid, when none is plugged in or none
// opened; *why then says which (the device's path and the system's reason, such as a
// missing permission).
int HidOpenDevice(uint16_t vendorId, uint16_t productId, bool separateWriteHandle, std::string* why = nullptr);

// False when hPort (or, when asked, hHidWrite) is not open; else the capabilities of
// the open device, true.
bool HidQueryCaps(mv2::hid::Caps& caps, bool writeHandleNeeded);

// Closes whichever of hPort, hHidRead and hHidWrite are open and makes them invalid.
void HidCloseDevice();

// Whether the device behind a handle has gone away (unplugged). A handle that is not
// open counts as gone.
bool HidDeviceGone(Handle handle);

// "0461:0020", for messages.
std::string HidIdText(uint16_t vendorId, uint16_t productId);

}  // namespace ergolink
