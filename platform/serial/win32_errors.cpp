/*
 * Collapses errno values into the few Windows error numbers the serial layer reports; several
 * causes share one number, so the errno cannot be recovered from the result.
 */
#include "platform/serial/win32_errors.h"

#include <cerrno>

namespace mv2::serial {

uint32_t win32ErrorFromErrno(int err) {
    switch (err) {
        case 0: return kErrorSuccess;
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR: return kErrorFileNotFound;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK: return kErrorAccessDenied;
        case EBADF: return kErrorInvalidHandle;
        case EINVAL: return kErrorInvalidParameter;
        default: return kErrorGenFailure;
    }
}

}  // namespace mv2::serial
