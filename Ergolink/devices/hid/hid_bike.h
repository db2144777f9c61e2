#pragma once

// The USB HID bikes and treadmills (device types 49 and 117): HID devices that speak
// the reference protocol's text frames inside their reports (hid_bike_frames.h). The
// module identifies the machine, sends the rider's weight, polls it for speed, power,
// cadence, heart rate, steering and buttons, and sends it a grade (bike) or an
// incline (treadmill).

#include "Ergolink/core/device_module.h"

#include <cstdint>

namespace ergolink {

extern const DeviceModule kUsbHidBikeModule;  // codes 49 and 117

inline constexpr uint16_t kUsbHidBikeVendorId = 0x9938;
inline constexpr uint16_t kUsbHidBikeProductId = 0x4024;

int UsbHidBikeOpen();
int UsbHidBikeTest();
bool UsbHidBikeStart();
void UsbHidBikeSetLoad();
void UsbHidBikeClose();
void UsbHidBikeLoop();

}  // namespace ergolink
