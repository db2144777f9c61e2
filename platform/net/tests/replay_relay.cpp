/*
 * Passes UDP datagrams between clients and one host on loopback, and can store copies of the
 * host's datagrams to deliver them a second time. A background thread forwards while the caller's
 * thread steers it: keepFromHost starts the copying, kept tells how many copies there are, and
 * replayToClient sends them. The client's address, the size limit and the copies are used by both
 * threads, so one mutex guards them.
 */
#include "platform/net/tests/replay_relay.h"

#include "platform/net/tests/loopback_udp.h"

#include <poll.h>
#include <unistd.h>

namespace mv2::net::testing {

ReplayRelay::ReplayRelay(uint16_t hostPort) : hostPort_(hostPort) {
    clientSide_ = BindLoopback(&clientSidePort_);
    hostSide_ = BindLoopback(nullptr);
    thread_ = std::thread([this] { run(); });
}

ReplayRelay::~ReplayRelay() {
    stop_ = true;
    thread_.join();
    close(clientSide_);
    close(hostSide_);
}

void ReplayRelay::keepFromHost(size_t minLength) {
    std::lock_guard g(mutex_);
    // Only the limit changes; copies stored under an earlier limit stay until the next replay.
    keepFrom_ = minLength;
}

size_t ReplayRelay::kept() {
    std::lock_guard g(mutex_);
    return kept_.size();
}

void ReplayRelay::replayToClient() {
    std::lock_guard g(mutex_);
    // No datagram is SIZE_MAX bytes long, so the size test in run stops storing. The lock is held
    // through the loop below, so run cannot grow kept_ while it is walked.
    keepFrom_ = SIZE_MAX;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Address and port were stored as recvfrom gave them, in network byte order, so they need no
    // conversion.
    to.sin_addr.s_addr = clientAddress_;
    to.sin_port = clientPort_;
    for (const auto& d : kept_)
        if (haveClient_) sendto(clientSide_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    kept_.clear();
}

void ReplayRelay::run() {
    const sockaddr_in host = Loopback(hostPort_);
    uint8_t buf[2048];
    while (!stop_) {
        pollfd fds[2] = {{clientSide_, POLLIN, 0}, {hostSide_, POLLIN, 0}};
        poll(fds, 2, 5);
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t n = recvfrom(clientSide_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n > 0) {
                {
                    std::lock_guard g(mutex_);
                    // The latest sender replaces the one before, so copies kept during one
                    // client's connection can reach its successor.
                    haveClient_ = true;
                    clientAddress_ = from.sin_addr.s_addr;
                    clientPort_ = from.sin_port;
                }
                sendto(hostSide_, buf, n, 0, reinterpret_cast<const sockaddr*>(&host), sizeof host);
            }
        }
        if (fds[1].revents & POLLIN) {
            ssize_t n = recv(hostSide_, buf, sizeof buf, 0);
            std::lock_guard g(mutex_);
            // Without a client there is no address to send to, so the datagram is dropped and not
            // kept either.
            if (n <= 0 || !haveClient_) continue;
            // After keepFromHost(100), a 100-byte datagram is copied and passed on, a 99-byte one
            // only passed on.
            if (static_cast<size_t>(n) >= keepFrom_) kept_.emplace_back(buf, buf + n);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = clientAddress_;
            to.sin_port = clientPort_;
            sendto(clientSide_, buf, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
}

}  // namespace mv2::net::testing
