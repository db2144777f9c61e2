#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv2::testing {

// A listening TCP socket of a simulated server on loopback, and its connections. It
// never blocks: accept() and each connection's read() take what is there.
class TcpServer {
public:
    class Connection {
    public:
        explicit Connection(int fd) : fd_(fd) {}
        ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        // Appends what arrived to the input; false once the client has closed.
        bool read();
        // Queues the bytes and sends what the socket takes; flush() sends more later.
        void send(const std::string& bytes);
        void flush();
        void close();
        // Closes once everything queued is out.
        void closeWhenSent();
        bool open() const { return fd_ >= 0; }
        std::string& input() { return input_; }

    private:
        int fd_;
        std::string input_;
        std::string output_;
        bool closeWhenSent_ = false;
    };

    // Binds the dotted address and port (0: any free one); ok() tells whether it worked.
    TcpServer(const char* dotted, uint16_t port);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }
    // Takes every waiting connection, and sends on what each still has queued.
    void accept();
    std::vector<std::unique_ptr<Connection>>& connections() { return connections_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace mv2::testing
