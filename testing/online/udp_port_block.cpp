#include "testing/online/udp_port_block.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::testing {

namespace {

// A socket bound to the loopback port (0: any free one), or -1.
int bindLoopback(uint16_t port, uint16_t* bound = nullptr) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t length = sizeof a;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        close(fd);
        return -1;
    }
    if (bound) *bound = ntohs(a.sin_port);
    return fd;
}

void closeAll(std::vector<int>& fds) {
    for (int fd : fds)
        if (fd >= 0) close(fd);
    fds.clear();
}

}  // namespace

UdpPortBlock::UdpPortBlock(int count) {
    // The system picks the first port; the run goes on from it while every port
    // above is free, else it starts again elsewhere.
    for (int attempt = 0; attempt < 200 && held_.empty() && count > 0; ++attempt) {
        uint16_t first = 0;
        const int fd = bindLoopback(0, &first);
        if (fd < 0) return;
        std::vector<int> run{fd};
        if (first + count - 1 <= 65535) {
            while (static_cast<int>(run.size()) < count) {
                const int next = bindLoopback(static_cast<uint16_t>(first + run.size()));
                if (next < 0) break;
                run.push_back(next);
            }
        }
        if (static_cast<int>(run.size()) == count) {
            first_ = first;
            held_ = std::move(run);
        } else {
            closeAll(run);
        }
    }
}

UdpPortBlock::~UdpPortBlock() { closeAll(held_); }

void UdpPortBlock::release(int index) {
    if (index < 0 || index >= static_cast<int>(held_.size()) || held_[size_t(index)] < 0) return;
    close(held_[size_t(index)]);
    held_[size_t(index)] = -1;
}

}  // namespace mv2::testing
