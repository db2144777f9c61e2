#pragma once

#include <map>
#include <string>

namespace mv2::testing {

// Points COM ports 1 to 32 (MV2_COMPORT_<n>) at paths that do not exist for its
// lifetime, so a test never reaches the machine's real serial ports, and lets the test
// point single ports at simulated machines. The previous values are restored.
class ComPortMap {
public:
    ComPortMap();
    ~ComPortMap();
    ComPortMap(const ComPortMap&) = delete;
    ComPortMap& operator=(const ComPortMap&) = delete;

    void assign(int comPort, const std::string& path);
    // Back to a path that does not exist: the port is "missing".
    void unassign(int comPort);

    static constexpr int kPorts = 32;

private:
    std::map<int, std::string> saved_;  // ports that had a value before
};

}  // namespace mv2::testing
