/*
 * Turns a one-based port number into a device path; a non-empty environment variable wins,
 * otherwise 1 gives /dev/ttyS0.
 */
#include "platform/serial/com_port_path.h"

#include <cstdlib>

namespace mv2::serial {

std::string comPortPath(int n) {
    if (n < 1) return {};
    const std::string variable = "MV2_COMPORT_" + std::to_string(n);
    if (const char* mapped = std::getenv(variable.c_str()); mapped && *mapped) return mapped;
    return "/dev/ttyS" + std::to_string(n - 1);
}

}  // namespace mv2::serial
