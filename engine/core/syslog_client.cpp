/*
 * Sends one entry to the local system log as a single datagram on a Unix socket. Send() checks the
 * path, opens a socket, has entryText() build the text and puts the reason for a failure in
 * `error`. The socket lives for one call, so no connection is kept between entries.
 */
#include "engine/core/syslog_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace mv2::core {

namespace {

constexpr int kFacilityUser = 1;

std::string entryText(SyslogClient::Severity severity, std::string_view ident, std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    // The number in brackets is the facility times 8 plus the severity: an Error (3) gives 1 * 8 +
    // 3, so "<11>".
    std::string entry = "<" + std::to_string(kFacilityUser * 8 + severity) + ">" + stamp + " ";
    entry.append(ident);
    entry += "[" + std::to_string(::getpid()) + "]: ";
    entry.append(message);
    return entry;
}

}  // namespace

bool SyslogClient::Send(Severity severity, std::string_view ident, std::string_view message, std::string& error) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, since its closing NUL would not fit.
    if (socketPath_.size() >= sizeof address.sun_path) {
        error = "log socket path too long";
        return false;
    }
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::string entry = entryText(severity, ident, message);
    // MSG_DONTWAIT makes a full log fail the call instead of stalling the caller.
    bool sent =
        ::sendto(fd, entry.data(), entry.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), sizeof address) == static_cast<ssize_t>(entry.size());
    // The reason is taken before close(), which may change errno.
    if (!sent) error = std::strerror(errno);
    ::close(fd);
    return sent;
}

}  // namespace mv2::core
