/*
 * One thread polls two loopback sockets: client datagrams leave through the host side at once,
 * while host datagrams queue until due. Answers go to whoever last sent to the client side.
 */
#include "platform/net/tests/lagging_relay.h"

#include "platform/net/tests/loopback_udp.h"

#include <poll.h>
#include <unistd.h>

namespace mv2::net::testing {

LaggingRelay::LaggingRelay(uint16_t hostPort, std::chrono::milliseconds lag)
    : hostPort_(hostPort), lagMs_(static_cast<int>(lag.count())) {
    clientSide_ = BindLoopback(&clientSidePort_);
    hostSide_ = BindLoopback(nullptr);
    // Started last, because run() uses both sockets right away.
    thread_ = std::thread([this] { run(); });
}

LaggingRelay::~LaggingRelay() {
    stop_ = true;
    // Joining before the closes keeps run() from using a closed descriptor.
    thread_.join();
    close(clientSide_);
    close(hostSide_);
}

void LaggingRelay::run() {
    using steady = std::chrono::steady_clock;
    sockaddr_in client{};
    bool haveClient = false;
    const sockaddr_in host = Loopback(hostPort_);
    uint8_t buf[2048];
    while (!stop_) {
        pollfd fds[2] = {{clientSide_, POLLIN, 0}, {hostSide_, POLLIN, 0}};
        // The 1 ms limit lets the loop notice stop_ and due datagrams without traffic.
        poll(fds, 2, 1);
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t n = recvfrom(clientSide_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n > 0) {
                client = from;
                haveClient = true;
                sendto(hostSide_, buf, size_t(n), 0, reinterpret_cast<const sockaddr*>(&host), sizeof host);
            }
        }
        if (fds[1].revents & POLLIN) {
            ssize_t n = recv(hostSide_, buf, sizeof buf, 0);
            if (n > 0) held_.push_back({steady::now() + std::chrono::milliseconds(lagMs_.load()), {buf, buf + n}});
        }
        // Only the front is tested, which keeps arrival order when the lag shrinks: received at 0
        // ms with lag 200, then at 50 ms with lag 20, both leave at about 200 ms.
        while (haveClient && !held_.empty() && held_.front().due <= steady::now()) {
            const auto& d = held_.front().bytes;
            sendto(clientSide_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
            held_.pop_front();
        }
    }
}

}  // namespace mv2::net::testing
