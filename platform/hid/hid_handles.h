#pragma once

// Open HID devices kept under plain handles, for code that stores "the open device"
// in a handle field the way the equipment record does. Several handles may refer to
// one device (a read handle, a write handle and a query handle); the device closes
// with its last handle. Handles are numbers from 0x40000000 up, never reused and never
// file descriptors, so one is not mistaken for a serial port or closed as a file.

#include "platform/hid/hid_device.h"

#include <cstdint>
#include <memory>

namespace mv2::hid {

using Handle = intptr_t;
inline constexpr Handle kInvalidHandle = -1;

Handle addHandle(std::shared_ptr<Device> device);
// The device behind a handle, or null when it is not an open handle of this table.
// The device stays alive while the caller holds it, even if the handle is closed.
std::shared_ptr<Device> deviceFromHandle(Handle handle);
bool isHidHandle(Handle handle);
// A handle that is not open here is ignored.
void closeHandle(Handle handle);

}  // namespace mv2::hid
