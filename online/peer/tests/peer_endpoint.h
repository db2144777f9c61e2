/*
 * Wraps one transport socket for a test and records what its callbacks report, so that a test can
 * tick the endpoint and then compare plain vectors and strings. The callbacks are static functions
 * that reach their endpoint through the socket's user data, which the constructor sets before it
 * listens. The fixture puts the transport on a fake clock before the test body makes an endpoint
 * and takes it off after the body's endpoints are gone. Its runUntil() alternates ticks with small
 * clock steps until a condition holds.
 */
#pragma once

#include "online/core/online_clock.h"
#include "online/peer/peer_transport.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mv2::online::test {

// One program's side of the transport in a test: a socket on 127.0.0.1 and what its
// callbacks were told. The callbacks find their endpoint through the socket's user data.
struct PeerEndpoint {
    enum class Decision { Accept, Reject, Leave };

    GTI2Socket* socket = nullptr;
    GTI2Connection* connection = nullptr;  // the last one made, accepted or offered
    std::vector<std::string> received;
    // One entry for each text in received, at the same index.
    std::vector<int> receivedReliable;
    std::vector<int> connectedResults;
    std::string rejectMessage;
    std::vector<int> closedReasons;
    std::vector<int> pings;
    int attempts = 0;
    std::string attemptMessage;
    int attemptLatency = -1;
    int socketErrors = 0;
    Decision decision = Decision::Accept;
    std::string rejectWith = "full";
    std::function<void(GTI2Connection*, const std::string&)> onReceived;

    explicit PeerEndpoint(bool listen = true, int outgoingBufferSize = 0, int incomingBufferSize = 0) {
        EXPECT_EQ(PeerSocketCreate(&socket, "127.0.0.1:0", outgoingBufferSize, incomingBufferSize, &onSocketError),
                  PeerSuccess);
        PeerSetSocketUserData(socket, this);
        if (listen) PeerSocketListen(socket, &onConnectAttempt);
    }
    ~PeerEndpoint() { closeSocket(); }
    // The socket's user data holds this object's address, so a copy would leave the callbacks with
    // the original and close the same socket twice.
    PeerEndpoint(const PeerEndpoint&) = delete;
    PeerEndpoint& operator=(const PeerEndpoint&) = delete;

    // The handle is cleared so that a test may close early: the destructor and later ticks then do
    // nothing.
    void closeSocket() {
        if (socket) PeerSocketClose(socket);
        socket = nullptr;
    }
    // In host byte order. The system picks the port, because the constructor binds to port 0.
    uint16_t port() const { return PeerSocketLocalPort(socket); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
    void think() {
        if (socket) PeerSocketThink(socket);
    }

    int connect(const std::string& to, const std::string& initial = "hello", uint32_t timeoutMs = 0, int blocking = 0) {
        return PeerConnect(socket, &connection, to.c_str(), reinterpret_cast<const unsigned char*>(initial.data()),
                           static_cast<int>(initial.size()), timeoutMs, &callbacks, blocking);
    }
    int send(const std::string& text, int reliable = 1) {
        return PeerSend(connection, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                        reliable);
    }

    static const PeerConnectionCallbacks callbacks;

    // Goes from the connection to its socket and on to the user data, so an accepted connection
    // needs no set-up of its own.
    static PeerEndpoint& of(GTI2Connection* c) {
        return *static_cast<PeerEndpoint*>(PeerGetSocketUserData(PeerConnectionSocket(c)));
    }
    static void onConnected(GTI2Connection* c, int result, const unsigned char* message, int length) {
        PeerEndpoint& e = of(c);
        e.connectedResults.push_back(result);
        if (result != PeerSuccess) e.forget(c);
        if (message) e.rejectMessage.assign(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
    }
    static void onReceivedMessage(GTI2Connection* c, const unsigned char* message, int length, int reliable) {
        PeerEndpoint& e = of(c);
        const std::string text(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
        e.received.push_back(text);
        e.receivedReliable.push_back(reliable);
        // Comes last, when the message is already recorded, because a test may close the socket in
        // here.
        if (e.onReceived) e.onReceived(c, text);
    }
    static void onClosed(GTI2Connection* c, int reason) {
        of(c).closedReasons.push_back(reason);
        of(c).forget(c);
    }
    // A closed connection is freed by a later tick: its handle must be let go.
    void forget(GTI2Connection* c) {
        // Compared first, since an endpoint can have several connections and the end of another
        // one must not drop the current handle.
        if (connection == c) connection = nullptr;
    }
    static void onPing(GTI2Connection* c, int latency) { of(c).pings.push_back(latency); }
    static void onSocketError(GTI2Socket* s) { ++static_cast<PeerEndpoint*>(PeerGetSocketUserData(s))->socketErrors; }
    static void onConnectAttempt(GTI2Socket* s, GTI2Connection* c, uint32_t, uint16_t, int latency,
                                 const unsigned char* message, int length) {
        PeerEndpoint& e = *static_cast<PeerEndpoint*>(PeerGetSocketUserData(s));
        ++e.attempts;
        // Noted before the decision: with Leave neither call below is made, and the test needs the
        // handle to decide later.
        e.connection = c;
        e.attemptLatency = latency;
        e.attemptMessage.assign(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
        if (e.decision == Decision::Accept) {
            PeerAccept(c, &callbacks);
        } else if (e.decision == Decision::Reject) {
            PeerReject(c, reinterpret_cast<const unsigned char*>(e.rejectWith.data()),
                       static_cast<int>(e.rejectWith.size()));
        }
    }
};

// Defined after the class, where its functions are known, and inline so that several test
// programs' sources can include the header. The order is connected, received, closed, ping.
inline const PeerConnectionCallbacks PeerEndpoint::callbacks{
    &PeerEndpoint::onConnected, &PeerEndpoint::onReceivedMessage, &PeerEndpoint::onClosed, &PeerEndpoint::onPing};

// The transport's time runs on a fake clock, so resends and time-outs come when a
// test moves it.
class PeerTest : public ::testing::Test {
protected:
    void SetUp() override { OnlineSetClock(&clock); }
    // The clock is a member of the fixture, so the transport must not keep a pointer to it after
    // the test.
    void TearDown() override { OnlineSetClock(nullptr); }

    // Runs the endpoints (and anything else) in turns, moving the clock a step each turn,
    // until the condition holds or the turns run out. Loopback delivers at once.
    bool runUntil(const std::function<bool()>& done, const std::function<void()>& turn, int turns = 2000,
                  uint32_t stepMs = 10) {
        // The condition is checked before each turn, so one that already holds costs no time, and
        // once more after the last. The defaults cover 2000 * 10 ms = 20 s of fake time.
        for (int i = 0; i < turns; ++i) {
            if (done()) return true;
            turn();
            clock.advanceMs(stepMs);
        }
        return done();
    }

    testing::FakeClock clock{1000};
};

// Takes int so that hex values, characters and computed bytes can stand in one list without
// narrowing errors.
inline std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> v;
    for (int b : values) v.push_back(static_cast<uint8_t>(b));
    return v;
}

inline std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace mv2::online::test
