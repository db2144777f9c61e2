/*
 * Opens one HID device and registers it under handles in the shared live record; the query, close
 * and unplug checks then find it through such handles. Opening comes first, and closing ends the
 * use of them all.
 */
#include "Ergolink/devices/hid/hid_access.h"

#include "Ergolink/core/port_helpers.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/hid_handles.h"

#include <cstdio>
#include <memory>

namespace ergolink {

int HidOpenDevice(uint16_t vendorId, uint16_t productId, bool separateWriteHandle, std::string* why) {
    ComStuff& c = g_ComStuff;
    // Overwritten without closing, so handles still open have to be closed before this call.
    c.hPort = c.hHidRead = c.hHidWrite = kInvalidHandle;
    std::shared_ptr<mv2::hid::Device> device = mv2::hid::openDevice(vendorId, productId, why);
    if (!device) return 0;
    c.hHidRead = mv2::hid::addHandle(device);
    c.hPort = mv2::hid::addHandle(device);
    if (separateWriteHandle) c.hHidWrite = mv2::hid::addHandle(device);
    // Reports queued before this point would otherwise be read as answers.
    device->flushInput();
    return 1;
}

bool HidQueryCaps(mv2::hid::Caps& caps, bool writeHandleNeeded) {
    const ComStuff& c = g_ComStuff;
    std::shared_ptr<mv2::hid::Device> device = mv2::hid::deviceFromHandle(c.hPort);
    if (!device) return false;
    if (writeHandleNeeded && !mv2::hid::isHidHandle(c.hHidWrite)) return false;
    caps = device->caps();
    return true;
}

void HidCloseDevice() {
    ComStuff& c = g_ComStuff;
    CloseComPort(c.hPort);
    CloseComPort(c.hHidRead);
    CloseComPort(c.hHidWrite);
}

bool HidDeviceGone(Handle handle) {
    std::shared_ptr<mv2::hid::Device> device = mv2::hid::deviceFromHandle(handle);
    return !device || device->gone();
}

std::string HidIdText(uint16_t vendorId, uint16_t productId) {
    // Four digits, a colon, four digits and the terminator take 10 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", vendorId, productId);
    return text;
}

}  // namespace ergolink
