#pragma once

#include "online/peer/tests/peer_endpoint.h"

#include <string>
#include <vector>

namespace mv2::online::test {

// Another player's client as the session's direct peer: a socket of the peer transport
// that speaks the buddy messages of the message layer ("gamespygp" header, "\auth\",
// "\m\ type \len\ n \msg\", newline, payload, NUL), written out here by hand.
class BuddyClient {
public:
    static inline const std::string header = std::string("gamespygp") + std::string(7, '\0');

    explicit BuddyClient(bool listen = true) : endpoint(listen) {}

    int connectTo(uint16_t port) { return endpoint.connect("127.0.0.1:" + std::to_string(port), header, 0); }
    void send(const std::string& payload) { endpoint.send(header + payload); }
    void think() { endpoint.think(); }
    uint16_t port() const { return endpoint.port(); }
    bool connected() const { return endpoint.connection && PeerConnectionState(endpoint.connection) == PeerConnected; }

    // Everything that came, without the layer's header, as one text.
    std::string received() const {
        std::string all;
        for (const std::string& r : endpoint.received)
            if (r.size() >= header.size() && r.compare(0, header.size(), header) == 0) all += r.substr(header.size());
        return all;
    }

    static std::string auth(int profile, const std::string& signature) {
        return "\\auth\\\\pid\\" + std::to_string(profile) + "\\nick\\Buddy\\sig\\" + signature + "\\final\\";
    }
    static std::string message(int type, const std::string& text, const std::string& extra = "", char trailer = '\0') {
        return "\\m\\" + std::to_string(type) + extra + "\\len\\" + std::to_string(text.size()) + "\\msg\\\n" + text +
               std::string(1, trailer);
    }

    PeerEndpoint endpoint;
};

}  // namespace mv2::online::test
