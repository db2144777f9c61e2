#pragma once

#include <string>
#include <string_view>

namespace mv2::core {

// A small client of the local system log: each entry is one datagram in the
// traditional format "<PRI>Mmm dd hh:mm:ss ident[pid]: message" on the log socket.
// Unlike syslog(3) it reports whether the entry was taken, and its socket can be
// pointed elsewhere.
class SyslogClient {
public:
    static constexpr const char* kDefaultSocket = "/dev/log";
    // Severities of the system log.
    enum Severity { Error = 3, Warning = 4, Notice = 5, Info = 6 };

    explicit SyslogClient(std::string socketPath = kDefaultSocket) : socketPath_(std::move(socketPath)) {}

    // False with the reason in `error` when the entry could not be delivered.
    bool Send(Severity severity, std::string_view ident, std::string_view message, std::string& error) const;

    const std::string& socketPath() const { return socketPath_; }

private:
    std::string socketPath_;
};

}  // namespace mv2::core
