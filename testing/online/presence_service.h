#pragma once

#include "testing/online/tcp_server.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mv2::testing {

// The presence service from its own side: the connection manager (TCP 29900), which
// signs players in with a challenge and response over "\key\value ... \final\" text,
// answers profile requests, takes status updates, logouts and buddy messages and can
// push messages of its own; and the search manager (TCP 29901), which answers one
// profile search per connection in pages. It keeps its own accounts, computes the
// digests with OpenSSL, and runs when pumped, on the test's thread.
class PresenceService {
public:
    struct Account {
        std::string nick;
        std::string email;  // lower case
        std::string password;
        int profile = 0;
        int userId = 0;
        std::string uniqueNick;
        // Further keys of its profile information ("firstname", "lastname", "birthday", ...).
        std::map<std::string, std::string> info;
    };
    struct Refusal {
        int code;
        std::string text;
        bool fatal = true;
        int pid = 0;  // sent as "\pid\" when not 0
    };

    explicit PresenceService(uint16_t managerPort = 29900, uint16_t searchPort = 29901);
    bool ok() const { return manager_.ok() && search_.ok(); }
    uint16_t managerPort() const { return manager_.port(); }
    uint16_t searchPort() const { return search_.port(); }

    void addAccount(const Account& account) { accounts_.push_back(account); }

    // Accepts, reads and answers everything waiting on both servers.
    void pump();

    // Sends these bytes as they are to every signed-in or signing-in client.
    void send(const std::string& raw);
    void closeClients();

    // What the clients sent the connection manager, one message each (end marker
    // removed), and the search requests.
    const std::vector<std::string>& received() const { return received_; }
    const std::vector<std::string>& searches() const { return searches_; }
    int connectionsAccepted() const { return accepted_; }

    // Conduct. Empty challenge: 10 random capital letters.
    std::string challenge;
    bool wrongProof = false;
    std::optional<Refusal> refusal;
    bool answerProfiles = true;
    // Sent right after a login is confirmed (buddy list, statuses, messages).
    std::vector<std::string> afterLogin;
    int searchPageSize = 50;
    // Sent instead of the matches (with the end marker) when set.
    std::optional<std::string> searchReply;

    // Helpers for tests that check the client's digests.
    static std::string md5(const std::string& text);
    static std::string response(const std::string& password, const std::string& user, const std::string& first,
                                const std::string& second);

private:
    struct Client {
        TcpServer::Connection* connection;
        std::string serverChallenge;
        const Account* account = nullptr;
    };

    void handleManagerMessage(Client& client, const std::string& message);
    void login(Client& client, const std::string& message);
    void profileInfo(Client& client, const std::string& message);
    void answerSearch(TcpServer::Connection& connection, const std::string& message);
    const Account* byProfile(int profile) const;

    TcpServer manager_;
    TcpServer search_;
    std::deque<Account> accounts_;  // stays put as accounts are added: clients point into it
    std::vector<Client> clients_;
    std::vector<std::string> received_;
    std::vector<std::string> searches_;
    int accepted_ = 0;
    std::mt19937 random_{4711};
};

// Reading and writing "\key\value" messages as the service does.
std::string keyValue(const std::string& message, const std::string& key);
bool hasKey(const std::string& message, const std::string& key);
std::vector<std::pair<std::string, std::string>> keyValuePairs(const std::string& message);

}  // namespace mv2::testing
