#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace mv2::net::testing {

// A UDP relay on 127.0.0.1 between one client and one host that swaps every two
// large client datagrams, as a congested network would: the later one arrives
// first. Small datagrams (acknowledgements, pings) pass at once.
class ReorderRelay {
public:
    explicit ReorderRelay(uint16_t hostPort, size_t largeFrom = 60);
    ~ReorderRelay();
    uint16_t port() const { return clientSidePort_; }  // where the client connects
    int swapped() const { return swapped_.load(); }

private:
    void run();
    int clientSide_ = -1, hostSide_ = -1;
    uint16_t clientSidePort_ = 0, hostPort_;
    size_t largeFrom_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swapped_{0};
    std::thread thread_;
};

}  // namespace mv2::net::testing
