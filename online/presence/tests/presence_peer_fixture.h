/*
 * Puts a simulated buddy, profile 200, beside a signed-in session, so a test can drive both ends
 * of a direct connection. The buddy's think() hangs on a clock hook, so the passes made by run()
 * move it along with the session. A test first calls authenticate() and then exchanges messages
 * through the same client.
 */
#pragma once

#include "online/presence/tests/buddy_client.h"
#include "online/presence/tests/presence_fixture.h"

namespace mv2::online::test {

inline const std::string rightSignature = "fd12268d8221ca0a8e07eded0f28a2ac";  // MD5 of "secret", 100 and 200

// A signed-in session and a buddy's client beside it.
class PeersTest : public PresenceTest {
protected:
    void SetUp() override {
        PresenceTest::SetUp();
        clock.hooks.push_back([this] { buddy.think(); });
        createSession();
        ASSERT_EQ(login(), PresenceNoError);
    }
    void run(int passes = 20) { processFor(passes); }
    // The buddy connects and proves itself as profile 200.
    void authenticate(BuddyClient& client) {
        ASSERT_EQ(client.connectTo(UdpLayerLocalPort()), PeerSuccess);
        run();
        ASSERT_TRUE(client.connected());
        client.send(BuddyClient::auth(200, rightSignature));
        run();
        // Compares everything received so far, so the client must be a fresh one.
        ASSERT_EQ(client.received(), "\\aack\\\\final\\");
    }
    void authenticate() { authenticate(buddy); }
    int peers() const {
        int n = 0;
        for (const PresencePeer* p = session->peers; p; p = p->next) ++n;
        return n;
    }
    // back() needs a non-empty list; the login in SetUp has already put a message there.
    std::string lastServerMessage() const { return service.received().back(); }

    BuddyClient buddy;
};

}  // namespace mv2::online::test
