#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace mv2::net::testing {

// A UDP relay on 127.0.0.1 in front of one host. The host sees every client at the
// relay's one address, as it sees a client that restarts at its fixed port. On
// request the relay keeps copies of what the host sends and delivers them again
// later to whichever client is there then, as a slow network delivers datagrams
// of a connection that has already ended.
class ReplayRelay {
public:
    explicit ReplayRelay(uint16_t hostPort);
    ~ReplayRelay();
    uint16_t port() const { return clientSidePort_; }  // where clients connect

    // From now on keeps a copy of every datagram of at least minLength bytes that
    // the host sends (they are still passed on).
    void keepFromHost(size_t minLength);
    size_t kept();
    // Stops keeping and sends the copies to the client that spoke last.
    void replayToClient();

private:
    void run();
    int clientSide_ = -1, hostSide_ = -1;
    uint16_t clientSidePort_ = 0, hostPort_;
    std::mutex mutex_;  // the client's address and the copies
    bool haveClient_ = false;
    uint32_t clientAddress_ = 0;
    uint16_t clientPort_ = 0;
    size_t keepFrom_ = SIZE_MAX;
    std::vector<std::vector<uint8_t>> kept_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace mv2::net::testing
