#pragma once

#include "testing/online/sim_rc4.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mv2::testing {

// The service's master list server, from the service's side, on TCP on loopback.
// It reads list requests, answers with the reply laid out in docs/online.md (a
// plain header with the query flags and a salt, then the rest enciphered: the
// asker's address, the key list, the shared values, one record per server, the
// end marker) and keeps the connection for pushed messages. It runs when pumped,
// on the test's thread.
class MasterListService {
public:
    enum KeyType : uint8_t { Text = 0, Byte = 1, Short = 2 };

    // A server as the master lists it. Flags follow the list record: 0x10 own port,
    // 0x02 private address, 0x20 private port, 0x08 ICMP address, 0x40 values of the
    // list's keys, 0x80 key/value pairs.
    struct Server {
        uint8_t flags = 0;
        uint32_t ip = 0;    // network order
        uint16_t port = 0;  // host order
        uint32_t privateIp = 0;
        uint16_t privatePort = 0;
        uint32_t icmpIp = 0;
        std::map<std::string, std::string> values;  // for the list's keys
        std::vector<std::pair<std::string, std::string>> pairs;
    };

    struct Request {
        uint32_t gameVersion = 0;
        std::string firstGameName, secondGameName, challenge, filter;
        std::vector<std::string> keys;
        uint32_t options = 0;
        std::vector<uint8_t> bytes;
    };

    // What a client sent after its request: record requests (1), forwards (2),
    // keep-alive echoes (3) and anything else, whole.
    struct Message {
        uint8_t type = 0;
        std::vector<uint8_t> bytes;
    };

    explicit MasterListService(std::string secretKey);
    ~MasterListService();
    bool ok() const { return listener_ >= 0; }
    uint16_t port() const { return port_; }

    void setQueryFlags(uint16_t flags) { queryFlags_ = flags; }
    void setDefaultPort(uint16_t port) { defaultPort_ = port; }
    void setKeyType(const std::string& key, KeyType type) { keyTypes_[key] = type; }
    void setSharedValues(std::vector<std::string> values) { sharedValues_ = std::move(values); }
    void addServer(const Server& server) { servers_.push_back(server); }
    // The reply says "error" (default port 0xFFFF) with this text.
    void setErrorText(std::string text) { errorText_ = std::move(text); }
    // The reply's bytes after the asker's address are these (plain; they are
    // enciphered like the rest), instead of the key list, values and records.
    void setBodyOverride(std::vector<uint8_t> body) {
        bodyOverride_ = std::move(body);
        hasBodyOverride_ = true;
    }
    // Sends only the first bytes of the reply, then closes the connection.
    void setCutAfter(size_t bytes) { cutAfter_ = bytes; }
    // Answers a request with this plain text and closes, as the master does when it
    // refuses a query.
    void setQueryErrorReply(std::string text) { queryErrorReply_ = std::move(text); }

    void pump();

    // To every open connection, enciphered: a message of the given type and body.
    void sendMessage(uint8_t type, const std::vector<uint8_t>& body);
    // The same with its length field as given (for malformed lengths).
    void sendRawMessage(const std::vector<uint8_t>& bytes);
    void pushServer(const Server& server);
    void removeServer(uint32_t ip, uint16_t port);
    void closeConnections();

    const std::vector<Request>& requests() const { return requests_; }
    const std::vector<Message>& messages() const { return messages_; }
    int connectionsAccepted() const { return accepted_; }
    int openConnections() const;

    // Encodings shared by the list and the pushes.
    static std::vector<uint8_t> serverRecord(const Server& server, const std::vector<std::string>& keys,
                                             const std::map<std::string, KeyType>& types,
                                             const std::vector<std::string>& shared, bool pushForm);

private:
    struct Connection {
        int fd = -1;
        uint32_t peerIp = 0;
        std::vector<uint8_t> in;
        bool ciphering = false;
        SimRc4 cipher;
        bool listSent = false;
        std::vector<std::string> keys;
    };

    void onRequest(Connection& c, const std::vector<uint8_t>& bytes);
    void sendEnciphered(Connection& c, std::vector<uint8_t> bytes);
    void drop(Connection& c);

    std::string secretKey_;
    int listener_ = -1;
    uint16_t port_ = 0;
    uint16_t queryFlags_ = 0;
    uint16_t defaultPort_ = 6500;
    std::map<std::string, KeyType> keyTypes_;
    std::vector<std::string> sharedValues_;
    std::vector<Server> servers_;
    std::string errorText_;
    std::vector<uint8_t> bodyOverride_;
    bool hasBodyOverride_ = false;
    size_t cutAfter_ = 0;
    std::string queryErrorReply_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Request> requests_;
    std::vector<Message> messages_;
    int accepted_ = 0;
};

}  // namespace mv2::testing
