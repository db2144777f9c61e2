#pragma once

#include <string>

namespace mv2::serial {

// Device path of COM port `n` (1 upward): the value of MV2_COMPORT_<n> when set,
// else /dev/ttyS<n-1>. Returns an empty path for n below 1.
std::string comPortPath(int n);

}  // namespace mv2::serial
