/*
 * Works through the process environment: the constructor saves and overwrites each port's
 * variable, and the destructor undoes this.
 */
#include "testing/com_port_map.h"

#include <cstdlib>

namespace mv2::testing {

namespace {
std::string variable(int n) { return "MV2_COMPORT_" + std::to_string(n); }
std::string missingPath(int n) { return "/nonexistent/mv2-missing-com" + std::to_string(n); }
}  // namespace

ComPortMap::ComPortMap() {
    for (int n = 1; n <= kPorts; ++n) {
        // Copied before unassign() overwrites it; an unset variable gets no entry.
        if (const char* old = std::getenv(variable(n).c_str())) saved_[n] = old;
        unassign(n);
    }
}

ComPortMap::~ComPortMap() {
    for (int n = 1; n <= kPorts; ++n) {
        auto it = saved_.find(n);
        // No entry means the variable was unset, so it is removed again.
        if (it != saved_.end())
            setenv(variable(n).c_str(), it->second.c_str(), 1);
        else
            unsetenv(variable(n).c_str());
    }
}

void ComPortMap::assign(int comPort, const std::string& path) { setenv(variable(comPort).c_str(), path.c_str(), 1); }

// Port 3 gets "/nonexistent/mv2-missing-com3"; the variable stays set.
void ComPortMap::unassign(int comPort) { assign(comPort, missingPath(comPort)); }

}  // namespace mv2::testing
