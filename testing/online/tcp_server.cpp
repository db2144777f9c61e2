/*
 * Runs the listening socket and buffered connections of a simulated server without blocking.
 * accept() first pushes out what older connections still have queued, then adds the waiting
 * clients to connections_. On a connection, read() gathers bytes in input_ for the caller to
 * consume, while send() goes through output_, so a full socket delays bytes until a later flush()
 * or accept().
 */
#include "testing/online/tcp_server.h"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::testing {

TcpServer::Connection::~Connection() { close(); }

bool TcpServer::Connection::read() {
    if (fd_ < 0) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            input_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // Nothing more to take now, so the connection stays open. A result of 0 (the client
        // closed) or another error falls through to close(), and bytes read before it stay in
        // input_.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        close();
        return false;
    }
}

void TcpServer::Connection::send(const std::string& bytes) {
    output_ += bytes;
    flush();
}

void TcpServer::Connection::flush() {
    while (fd_ >= 0 && !output_.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process. The socket may take only part: of 10 bytes with 4 taken, 6 stay
        // queued.
        const ssize_t n = ::send(fd_, output_.data(), output_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;
        output_.erase(0, static_cast<size_t>(n));
    }
    if (closeWhenSent_ && output_.empty()) close();
}

void TcpServer::Connection::closeWhenSent() {
    closeWhenSent_ = true;
    flush();
}

void TcpServer::Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks it closed, so a second close(), such as the destructor's, can't close a descriptor
    // number that has been reused.
    fd_ = -1;
}

TcpServer::TcpServer(const char* dotted, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = inet_addr(dotted);
    self.sin_port = htons(port);
    socklen_t length = sizeof self;
    // getsockname() fills in the port the system chose when 0 was asked for.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &length) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(self.sin_port);
}

TcpServer::~TcpServer() {
    connections_.clear();
    if (fd_ >= 0) ::close(fd_);
}

void TcpServer::accept() {
    for (auto& connection : connections_) connection->flush();
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) return;
        // Each answer leaves at once: a test moves in fake time and does not wait out
        // the grouping of small writes.
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connections_.push_back(std::make_unique<Connection>(client));
    }
}

}  // namespace mv2::testing
