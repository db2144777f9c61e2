#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

namespace mv2::net::testing {

// A UDP relay on 127.0.0.1 between one client and one host whose answers to the
// client take a while: every datagram from the host side is held for the lag before
// it goes on, in order, as on a line whose round trip grows. The client's datagrams
// pass at once.
class LaggingRelay {
public:
    LaggingRelay(uint16_t hostPort, std::chrono::milliseconds lag);
    ~LaggingRelay();
    uint16_t port() const { return clientSidePort_; }  // where the client connects
    void setLag(std::chrono::milliseconds lag) { lagMs_ = static_cast<int>(lag.count()); }

private:
    struct Held {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> bytes;
    };
    void run();
    int clientSide_ = -1, hostSide_ = -1;
    uint16_t clientSidePort_ = 0, hostPort_;
    std::atomic<int> lagMs_;
    std::atomic<bool> stop_{false};
    std::deque<Held> held_;  // the relay thread's own
    std::thread thread_;
};

}  // namespace mv2::net::testing
