#pragma once

#include <cstdint>

namespace mv2::serial {

// The equipment code reports port failures as Windows error numbers (its callers
// log them and turn them into session results), so the serial layer keeps them.
enum Win32Error : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,      // no device at the port's path
    kErrorAccessDenied = 5,      // no permission, or another handle has the port
    kErrorInvalidHandle = 6,     // the port is not open
    kErrorGenFailure = 31,       // the device refused an operation
    kErrorInvalidParameter = 87  // a setting the line cannot take
};

// Maps an errno value from open, ioctl or termios calls to the nearest Windows error.
uint32_t win32ErrorFromErrno(int err);

}  // namespace mv2::serial
