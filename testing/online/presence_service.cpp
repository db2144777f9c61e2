/*
 * Plays a presence server over two TCP listeners, one for sign-in and profiles, one for searches.
 * pump() accepts connections, cuts their input into messages at the end marker, stores each
 * message and then answers it; keyValuePairs() is the parser that all the answers rest on. A
 * manager connection is greeted with a challenge, which login() later needs to check the client's
 * response and to compute its own proof. Accounts are shared by sign-in, profile requests and
 * searches, and the public settings are read as each message is answered, so a test can change
 * them between pumps.
 */
#include "testing/online/presence_service.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace mv2::testing {

namespace {

const std::string endMarker = "\\final\\";

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Cuts every complete message from the input.
std::vector<std::string> messagesIn(std::string& input) {
    std::vector<std::string> messages;
    for (size_t end; (end = input.find(endMarker)) != std::string::npos;) {
        messages.push_back(input.substr(0, end));
        // Whatever follows the last marker stays in the connection's input, so a message split
        // over several reads is completed by a later pump. From "\a\1\final\\b\2\fi" this takes
        // "\a\1" and leaves "\b\2\fi".
        input.erase(0, end + endMarker.size());
    }
    return messages;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> keyValuePairs(const std::string& message) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 0;
    while (at < message.size() && message[at] == '\\') {
        const size_t keyEnd = message.find('\\', at + 1);
        if (keyEnd == std::string::npos) break;
        size_t valueEnd = message.find('\\', keyEnd + 1);
        if (valueEnd == std::string::npos) valueEnd = message.size();
        pairs.emplace_back(message.substr(at + 1, keyEnd - at - 1), message.substr(keyEnd + 1, valueEnd - keyEnd - 1));
        at = valueEnd;
    }
    return pairs;
}

// The first match wins. A missing key and an empty value both return an empty string; hasKey()
// tells them apart.
std::string keyValue(const std::string& message, const std::string& key) {
    for (const auto& [k, v] : keyValuePairs(message))
        if (k == key) return v;
    return {};
}

bool hasKey(const std::string& message, const std::string& key) {
    for (const auto& kv : keyValuePairs(message))
        if (kv.first == key) return true;
    return false;
}

// Gives 32 lower-case hex digits. The case matters, because the digests are compared as text and
// fed into further digests.
std::string PresenceService::md5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// Serves both directions of the sign-in. The client's response takes the client challenge first
// and the server's second; the server's proof swaps them, so neither can stand in for the other
// unless the challenges are equal.
std::string PresenceService::response(const std::string& password, const std::string& user, const std::string& first,
                                      const std::string& second) {
    const std::string digest = md5(password);
    return md5(digest + std::string(48, ' ') + user + first + second + digest);
}

PresenceService::PresenceService(uint16_t managerPort, uint16_t searchPort)
    : manager_("127.0.0.1", managerPort), search_("127.0.0.1", searchPort) {}

const PresenceService::Account* PresenceService::byProfile(int profile) const {
    for (const Account& a : accounts_)
        if (a.profile == profile) return &a;
    return nullptr;
}

void PresenceService::pump() {
    // New connections are added at the end of the list, so those from this index on are the ones
    // that still need a greeting.
    const size_t before = manager_.connections().size();
    manager_.accept();
    for (size_t i = before; i < manager_.connections().size(); ++i) {
        ++accepted_;
        // The client keeps a plain pointer, so the connection must stay in the server's list.
        // Closed ones are skipped further down, not removed.
        Client client{manager_.connections()[i].get(), challenge};
        if (client.serverChallenge.empty()) {
            // The generator has a fixed seed, so the challenges are the same in every run.
            for (int k = 0; k < 10; ++k) client.serverChallenge.push_back(static_cast<char>('A' + random_() % 26));
        }
        client.connection->send("\\lc\\1\\challenge\\" + client.serverChallenge + "\\id\\1" + endMarker);
        clients_.push_back(client);
    }
    for (Client& client : clients_) {
        if (!client.connection->open()) continue;
        client.connection->read();
        for (const std::string& message : messagesIn(client.connection->input())) {
            received_.push_back(message);
            handleManagerMessage(client, message);
        }
    }
    search_.accept();
    for (auto& connection : search_.connections()) {
        if (!connection->open()) continue;
        connection->read();
        for (const std::string& message : messagesIn(connection->input())) {
            searches_.push_back(message);
            answerSearch(*connection, message);
        }
    }
}

void PresenceService::send(const std::string& raw) {
    for (Client& client : clients_)
        if (client.connection->open()) client.connection->send(raw);
}

void PresenceService::closeClients() {
    for (Client& client : clients_) client.connection->close();
}

void PresenceService::handleManagerMessage(Client& client, const std::string& message) {
    const auto pairs = keyValuePairs(message);
    // The first key names the kind of message. Kinds not listed here get no answer, but pump() has
    // already recorded them for received().
    if (pairs.empty()) return;
    const std::string& kind = pairs.front().first;
    if (kind == "login") login(client, message);
    if (kind == "getprofile") profileInfo(client, message);
    if (kind == "logout") client.connection->close();
}

// Checks in a fixed order: a configured refusal, then the account, then the password response.
// Each failure sends an error and returns, so client.account is set only after a correct response.
void PresenceService::login(Client& client, const std::string& message) {
    const std::string id = "\\id\\1";
    if (refusal) {
        // "\fatal\" is a key with an empty value: the backslash of "\errmsg\" follows it directly
        // and ends that value.
        std::string error = "\\error\\\\err\\" + std::to_string(refusal->code) + (refusal->fatal ? "\\fatal\\" : "") +
                            "\\errmsg\\" + refusal->text;
        if (refusal->pid) error += "\\pid\\" + std::to_string(refusal->pid);
        client.connection->send(error + id + endMarker);
        return;
    }
    const std::string user = keyValue(message, "user");
    const std::string uniqueNick = keyValue(message, "uniquenick");
    const Account* account = nullptr;
    for (const Account& a : accounts_) {
        const size_t at = user.find('@');
        const bool byUser =
            at != std::string::npos && user.substr(0, at) == a.nick && lower(user.substr(at + 1)) == a.email;
        if (byUser || (!uniqueNick.empty() && uniqueNick == a.uniqueNick)) account = &a;
    }
    if (!account) {
        client.connection->send("\\error\\\\err\\265\\fatal\\\\errmsg\\The nick provided is incorrect." + id +
                                endMarker);
        return;
    }
    // The response is computed over the name the client signed in with, so the check has to use
    // the same one: the unique nick if it sent one, else the user text.
    const std::string userText = uniqueNick.empty() ? user : uniqueNick;
    const std::string clientChallenge = keyValue(message, "challenge");
    if (keyValue(message, "response") !=
        response(account->password, userText, clientChallenge, client.serverChallenge)) {
        client.connection->send("\\error\\\\err\\260\\fatal\\\\errmsg\\The password provided is incorrect." + id +
                                endMarker);
        return;
    }
    // A unique nick sent with the confirmation is the client's identity from then on,
    // the proof's too.
    const std::string proofUser = account->uniqueNick.empty() ? userText : account->uniqueNick;
    std::string proof = response(account->password, proofUser, client.serverChallenge, clientChallenge);
    // Changes one digit to another valid one, so the proof keeps its length and form and only its
    // value is wrong.
    if (wrongProof) proof[5] = proof[5] == '0' ? '1' : '0';
    client.account = account;
    std::string confirmation = "\\lc\\2\\sesskey\\" + std::to_string(10000 + account->profile) + "\\proof\\" + proof +
                               "\\userid\\" + std::to_string(account->userId) + "\\profileid\\" +
                               std::to_string(account->profile);
    if (!account->uniqueNick.empty()) confirmation += "\\uniquenick\\" + account->uniqueNick;
    client.connection->send(confirmation + "\\lt\\ticket" + std::to_string(account->profile) + id + endMarker);
    // Must follow the confirmation, since these messages are meant for a client that is already
    // signed in.
    for (const std::string& raw : afterLogin) client.connection->send(raw);
}

void PresenceService::profileInfo(Client& client, const std::string& message) {
    if (!answerProfiles) return;
    // Repeats the request's id in the answer or the error, so that the client can match it to its
    // question.
    const std::string id = "\\id\\" + keyValue(message, "id");
    const int profile = std::atoi(keyValue(message, "profileid").c_str());
    const Account* target = byProfile(profile);
    if (!target) {
        client.connection->send("\\error\\\\err\\2049\\errmsg\\Unable to get profile." + id + endMarker);
        return;
    }
    // The signature lets the asking player's client prove itself to the target's.
    const int asking = client.account ? client.account->profile : 0;
    const std::string sig = md5(target->password + std::to_string(target->profile) + std::to_string(asking));
    std::string reply = "\\pi\\\\profileid\\" + std::to_string(profile) + "\\nick\\" + target->nick + "\\uniquenick\\" +
                        target->uniqueNick + "\\email\\" + target->email;
    for (const auto& [key, value] : target->info) reply += "\\" + key + "\\" + value;
    client.connection->send(reply + "\\sig\\" + sig + id + endMarker);
}

void PresenceService::answerSearch(TcpServer::Connection& connection, const std::string& message) {
    if (searchReply) {
        // Replaces the whole search: neither the filters nor the paging below apply to this text.
        connection.send(*searchReply + endMarker);
        connection.closeWhenSent();
        return;
    }
    const std::string nick = keyValue(message, "nick");
    const std::string email = keyValue(message, "email");
    const int skip = std::atoi(keyValue(message, "skip").c_str());
    std::vector<const Account*> found;
    for (const Account& a : accounts_) {
        // An empty filter matches every account, and when both are given both must match. A search
        // with neither lists all accounts.
        if (!nick.empty() && nick != a.nick) continue;
        if (!email.empty() && lower(email) != a.email) continue;
        found.push_back(&a);
    }
    std::string reply;
    // With 120 matches and pages of 50, skip 50 gives 50 to 99 and more 1; skip 100 gives 100 to
    // 119 and more 0. A negative skip counts as 0, and one past the end gives an empty page.
    const size_t first = std::min(found.size(), static_cast<size_t>(std::max(skip, 0)));
    const size_t last = std::min(found.size(), first + static_cast<size_t>(searchPageSize));
    for (size_t i = first; i < last; ++i) {
        const Account& a = *found[i];
        reply += "\\bsr\\" + std::to_string(a.profile) + "\\nick\\" + a.nick + "\\uniquenick\\" + a.uniqueNick +
                 "\\namespaceid\\1\\firstname\\" + (a.info.count("firstname") ? a.info.at("firstname") : "") +
                 "\\lastname\\" + (a.info.count("lastname") ? a.info.at("lastname") : "") + "\\email\\" + a.email;
    }
    reply += "\\bsrdone\\\\more\\" + std::string(last < found.size() ? "1" : "0");
    connection.send(reply + endMarker);
    connection.closeWhenSent();
}

}  // namespace mv2::testing
