#pragma once

#include <cstdint>
#include <vector>

namespace mv2::testing {

// A run of consecutive UDP ports on 127.0.0.1 held by sockets that answer nothing.
// A test that probes a range of ports (the LAN search) then hears only its own
// servers: no socket of another test running at the same time can sit in the run.
// A server takes a port of the run over: release() frees it, and the server binds it
// at once.
class UdpPortBlock {
public:
    explicit UdpPortBlock(int count);
    ~UdpPortBlock();
    UdpPortBlock(const UdpPortBlock&) = delete;
    UdpPortBlock& operator=(const UdpPortBlock&) = delete;

    bool ok() const { return !held_.empty(); }
    uint16_t port(int index) const { return static_cast<uint16_t>(first_ + index); }
    // Closes the socket that holds the port at the index.
    void release(int index);

private:
    uint16_t first_ = 0;
    std::vector<int> held_;  // one socket per port, -1 once released
};

}  // namespace mv2::testing
