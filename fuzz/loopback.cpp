/*
 * Opens loopback sockets for fuzz targets. Both openers bind through one helper that leaves the
 * port to the system, so a caller learns the port from the socket's bound address afterwards.
 */
#include "fuzz/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::fuzz {

namespace {
int boundSocket(int type) {
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0) return -1;
    // Port 0 asks the system for a free port.
    const sockaddr_in address = loopbackAddress(0);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

int loopbackUdpSocket() {
    const int fd = boundSocket(SOCK_DGRAM);
    // The flags are read first so that setting O_NONBLOCK keeps the others.
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

int loopbackListener() {
    const int fd = boundSocket(SOCK_STREAM);
    if (fd >= 0 && listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

sockaddr_in boundAddress(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

void closeWithReset(int socket) {
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    const linger reset{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(socket);
}

}  // namespace mv2::fuzz
