/*
 * Forwards UDP datagrams between one client and a host on loopback, and on a background thread
 * delivers the client's large datagrams in swapped pairs. The constructor opens both sockets and
 * then starts the loop in run, which keeps the client's address and the one held datagram as
 * locals. The stop flag and the swap counter cross threads while the loop runs, and both are
 * atomic. Datagrams from the host go back in the order they came, to whichever client spoke last.
 */
#include "platform/net/tests/reorder_relay.h"

#include "platform/net/tests/loopback_udp.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace mv2::net::testing {

ReorderRelay::ReorderRelay(uint16_t hostPort, size_t largeFrom) : hostPort_(hostPort), largeFrom_(largeFrom) {
    clientSide_ = BindLoopback(&clientSidePort_);
    hostSide_ = BindLoopback(nullptr);
    // Started last, because run uses both sockets from its first pass.
    thread_ = std::thread([this] { run(); });
}

ReorderRelay::~ReorderRelay() {
    stop_ = true;
    thread_.join();
    // Closed only after the join: until then the thread may still poll these descriptors.
    close(clientSide_);
    close(hostSide_);
}

void ReorderRelay::run() {
    sockaddr_in client{};
    bool haveClient = false;
    const sockaddr_in host = Loopback(hostPort_);
    std::vector<uint8_t> held;
    auto heldSince = std::chrono::steady_clock::now();
    uint8_t buf[2048];
    auto sendHost = [&](const uint8_t* d, size_t n) {
        sendto(hostSide_, d, n, 0, reinterpret_cast<const sockaddr*>(&host), sizeof host);
    };
    while (!stop_) {
        pollfd fds[2] = {{clientSide_, POLLIN, 0}, {hostSide_, POLLIN, 0}};
        // The 5 ms timeout lets the loop notice stop_ and the age of a held datagram even when
        // nothing arrives.
        poll(fds, 2, 5);
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t n = recvfrom(clientSide_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n > 0) {
                client = from;
                haveClient = true;
                // With largeFrom_ at 60, a 59-byte datagram goes straight on, even past one that
                // is held, while a 60-byte one takes part in the swapping.
                if (static_cast<size_t>(n) < largeFrom_) {
                    sendHost(buf, n);
                } else if (held.empty()) {
                    held.assign(buf, buf + n);
                    heldSince = std::chrono::steady_clock::now();
                } else {
                    // Large datagrams A, B, C, D that follow closely leave as B, A, D, C, and
                    // swapped_ rises by 2.
                    sendHost(buf, n);
                    sendHost(held.data(), held.size());
                    held.clear();
                    ++swapped_;
                }
            }
        }
        if (fds[1].revents & POLLIN) {
            ssize_t n = recv(hostSide_, buf, sizeof buf, 0);
            if (n > 0 && haveClient)
                sendto(clientSide_, buf, n, 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
        }
        // Never hold one for long: a lone datagram goes on after 30 ms.
        if (!held.empty() && std::chrono::steady_clock::now() - heldSince > std::chrono::milliseconds(30)) {
            // A datagram released by age keeps its place and does not count in swapped_.
            sendHost(held.data(), held.size());
            held.clear();
        }
    }
}

}  // namespace mv2::net::testing
