#include "Ergolink/devices/tacx/tacx_driver.h"

#include "platform/serial/win32_errors.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ergolink {

namespace {

// One request as the driver node takes it: the Windows control code's buffers
// side by side, the way the driver's own interface hands them over.
struct ControlRequest {
    const void* in;
    uint64_t inSize;
    void* out;
    uint64_t outSize;
};

// The driver of a Linux system that has one: its device node answers the three
// requests as ioctls carrying the code and both buffers. Where there is no node
// the open fails with error 2, which the module reports as a unit that is not
// plugged in.
class DeviceNodeDriver final : public TacxDriver {
public:
    intptr_t open(uint32_t& error) override {
        const int fd = ::open(tacxDeviceNodePath(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            error = mv2::serial::win32ErrorFromErrno(errno);
            return -1;
        }
        error = 0;
        return fd;
    }
    bool control(intptr_t device, uint32_t code, const void* in, size_t inSize, void* out, size_t outSize,
                 uint32_t& error) override {
        ControlRequest request{in, inSize, out, outSize};
        if (::ioctl(static_cast<int>(device), static_cast<unsigned long>(code), &request) < 0) {
            error = mv2::serial::win32ErrorFromErrno(errno);
            return false;
        }
        error = 0;
        return true;
    }
    void close(intptr_t device) override {
        if (device >= 0) ::close(static_cast<int>(device));
    }
};

DeviceNodeDriver g_deviceNode;
TacxDriver* g_driver = &g_deviceNode;

}  // namespace

TacxDriver& tacxDriver() { return *g_driver; }

void setTacxDriver(TacxDriver* driver) { g_driver = driver ? driver : &g_deviceNode; }

const char* tacxDeviceNodePath() {
    const char* path = std::getenv("MV2_EZUSB_0");
    return path && *path ? path : "/dev/ezusb-0";
}

}  // namespace ergolink
