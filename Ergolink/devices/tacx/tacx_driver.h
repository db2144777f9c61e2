#pragma once

// The handlebar controller's USB driver as the i-Magic module uses it: a device
// opened by name ("\\.\Ezusb-0") and three control requests. The module talks
// only to this interface; the library's own implementation reaches a driver
// device node, and tests put a simulated handlebar behind it.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ergolink {

inline constexpr uint32_t kTacxReadReport = 0x22204E;    // input: int 1; output: a 64-byte report
inline constexpr uint32_t kTacxWriteCommand = 0x222051;  // input: int 2; output: the command bytes
inline constexpr uint32_t kTacxRecover = 0x222040;       // input: bytes 0, 1; after a failed read
inline constexpr size_t kTacxReportSize = 64;

class TacxDriver {
public:
    virtual ~TacxDriver() = default;
    // Opens the driver device: a descriptor (>= 0) that names the open device,
    // or -1 with the Windows error (2: the unit is not plugged in) in `error`.
    virtual intptr_t open(uint32_t& error) = 0;
    // One control request on an open device; false with the Windows error when
    // the driver refused it.
    virtual bool control(intptr_t device, uint32_t code, const void* in, size_t inSize, void* out, size_t outSize,
                         uint32_t& error) = 0;
    virtual void close(intptr_t device) = 0;
};

// The driver the module uses: the device node's unless a test installed its own.
TacxDriver& tacxDriver();
// Installs a driver (null restores the device node's). Only while no session runs.
void setTacxDriver(TacxDriver* driver);

// The device node that stands for "\\.\Ezusb-0": MV2_EZUSB_0 when set, else /dev/ezusb-0.
const char* tacxDeviceNodePath();

}  // namespace ergolink
