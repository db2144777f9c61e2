/*
 * Carries UDP datagrams over loopback between a front client and a back port, with seeded drops,
 * duplicates and reordering. A pump receives, applies the faults into a held pool and releases
 * from it at random; a test can instead call receive and forward itself. The front client's port
 * is learnt from its datagrams, so nothing reaches it before it has been heard.
 */
#include "testing/online/datagram_relay.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::testing {

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

int openSocket(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("relay socket");
    // Binding to port 0 let the kernel choose; the chosen port is read back here.
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return fd;
}

void sendTo(int fd, uint16_t port, const std::vector<uint8_t>& bytes) {
    // Port 0 is a front client not heard yet, a negative socket a closed front; the datagram is
    // dropped.
    if (fd < 0 || port == 0) return;
    const sockaddr_in to = loopback(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace

DatagramRelay::DatagramRelay(uint16_t backPort, uint32_t seed) : backPort_(backPort), random_(seed) {
    frontSocket_ = openSocket(&frontPort_);
    backSocket_ = openSocket(&backSidePort_);
}

DatagramRelay::~DatagramRelay() {
    if (frontSocket_ >= 0) close(frontSocket_);
    close(backSocket_);
}

std::vector<DatagramRelay::Datagram> DatagramRelay::receive() {
    std::vector<Datagram> got;
    uint8_t buffer[65536];
    for (const auto& [fd, direction] :
         {std::pair{frontSocket_, Direction::FromFront}, std::pair{backSocket_, Direction::FromBack}}) {
        if (fd < 0) continue;
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // The sockets don't block, so an empty queue ends the loop here; an empty datagram
            // gives 0 and is kept.
            if (n < 0) break;
            if (direction == Direction::FromFront) frontClientPort_ = ntohs(from.sin_port);
            got.push_back({direction, std::vector<uint8_t>(buffer, buffer + n)});
        }
    }
    // Recorded before any fault, so dropped datagrams are included.
    seen_.insert(seen_.end(), got.begin(), got.end());
    return got;
}

void DatagramRelay::forward(const Datagram& datagram) {
    if (datagram.direction == Direction::FromFront) {
        sendTo(backSocket_, backPort_, datagram.bytes);
    } else {
        sendTo(frontSocket_, frontClientPort_, datagram.bytes);
    }
}

void DatagramRelay::pump() {
    std::uniform_real_distribution<double> chance(0, 1);
    for (Datagram& d : receive()) {
        if (chance(random_) < faults_.drop) continue;
        // The copy must come before the move, which empties d.
        if (chance(random_) < faults_.duplicate) held_.push_back(d);
        held_.push_back(std::move(d));
    }
    // Release at random, keeping at most the window back.
    while (!held_.empty() && (static_cast<int>(held_.size()) > faults_.reorderWindow || chance(random_) < 0.5)) {
        // With a window of 2 and 5 held, three go out for certain, further ones only while a draw
        // stays below 0.5.
        const size_t i = std::uniform_int_distribution<size_t>(0, held_.size() - 1)(random_);
        forward(held_[i]);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void DatagramRelay::flush() {
    for (const Datagram& d : held_) forward(d);
    held_.clear();
}

void DatagramRelay::sendToFront(const std::vector<uint8_t>& bytes) { sendTo(frontSocket_, frontClientPort_, bytes); }

void DatagramRelay::sendToBack(const std::vector<uint8_t>& bytes) { sendTo(backSocket_, backPort_, bytes); }

void DatagramRelay::closeFront() {
    if (frontSocket_ >= 0) close(frontSocket_);
    // The -1 makes receiving, sending and the destructor skip the front, so the descriptor isn't
    // closed twice.
    frontSocket_ = -1;
}

}  // namespace mv2::testing
