#pragma once

#include <vector>

namespace mv2::serial {

// The COM port numbers from 1 to `last` that open now, in ascending order. Each port
// that opens is purged and closed again; a port in use by another handle is left out.
std::vector<int> probeComPorts(int last = 16);

}  // namespace mv2::serial
