#pragma once

#include <string>
#include <vector>

namespace mv2::net {

// The IPv4 addresses of this computer in dotted form: those of the network
// interfaces first, the loopback address last (so a machine without a network
// still has one).
std::vector<std::string> LocalIPv4Addresses();

}  // namespace mv2::net
