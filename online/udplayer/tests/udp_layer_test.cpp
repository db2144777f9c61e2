/*
 * Runs the UDP layer in the test process and lets simulated remote programs connect, send, refuse
 * and close, checking what the layer reports to the applications registered with it. An
 * application is known by a 16-byte header at the front of a message, which decides whether a
 * connection is accepted and who receives the payload. SetUp starts the layer and registers one
 * application whose callbacks write to log. Nothing arrives by itself, so a test uses runWith,
 * which lets the layer and the remote take turns until a condition holds.
 */
#include "online/udplayer/udp_layer.h"

#include "online/peer/tests/peer_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace mv2::online::test {
namespace {

const unsigned char presenceHeader[UdpLayerHeaderSize] = {'g', 'a', 'm', 'e', 's', 'p', 'y', 'g', 'p'};
const unsigned char otherHeader[UdpLayerHeaderSize] = {'v', 'o', 'i', 'c', 'e'};

// What the layer told the test application.
struct AppLog {
    std::vector<int> connected;
    std::vector<int> rejected;
    std::vector<int> closed;
    std::vector<std::string> received;
    std::vector<int> reliable;
};

class UdpLayer : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        // Port 0 leaves the choice of port open; layerAddress() asks for the result.
        ASSERT_EQ(UdpLayerStart(0, 0, 0, nullptr, nullptr), UdpLayerSuccess);
        ASSERT_EQ(UdpLayerRegisterApp(presenceHeader, presenceHeader, nullptr, &onConnected, &onClosed, nullptr,
                                      &onReceived, &log),
                  UdpLayerSuccess);
    }
    void TearDown() override {
        // After a test that shut the layer down itself, this only answers not started.
        UdpLayerShutdown();
        PeerTest::TearDown();
    }
    std::string layerAddress() const { return "127.0.0.1:" + std::to_string(UdpLayerLocalPort()); }
    static uint32_t loopback() { return htonl(INADDR_LOOPBACK); }
    void runWith(PeerEndpoint& other, const std::function<bool()>& done) {
        // A failed ASSERT here leaves only this helper, and the test carries on after the call.
        ASSERT_TRUE(runUntil(done, [&] {
            UdpLayerThink();
            other.think();
        }));
    }
    // A remote program connects with this first message and is accepted or refused.
    void connectFrom(PeerEndpoint& remote, const std::string& first) {
        // The header must lead the first message, because the layer looks at it to decide whether
        // to accept.
        ASSERT_EQ(remote.connect(layerAddress(), first), PeerSuccess);
        runWith(remote, [&] { return !remote.connectedResults.empty(); });
        // A refused peer has no entry whose free space could be waited for.
        if (remote.connectedResults[0] != PeerSuccess) return;
        // Until the accept is acknowledged it takes room in the layer's outgoing buffer.
        runWith(remote, [&] { return UdpLayerPeerFreeSpace(loopback(), remote.port()) == 1460; });
    }

    static void onConnected(uint32_t, uint16_t, int result, int rejected, void* user) {
        static_cast<AppLog*>(user)->connected.push_back(result);
        static_cast<AppLog*>(user)->rejected.push_back(rejected);
    }
    static void onClosed(uint32_t, uint16_t, int reason, void* user) {
        static_cast<AppLog*>(user)->closed.push_back(reason);
    }
    static void onReceived(uint32_t, uint16_t, const unsigned char* payload, int length, int reliable, void* user) {
        static_cast<AppLog*>(user)->received.emplace_back(reinterpret_cast<const char*>(payload),
                                                          static_cast<size_t>(length));
        static_cast<AppLog*>(user)->reliable.push_back(reliable);
    }

    AppLog log;
};

// The size is given because the header ends in zero bytes, where a C string would stop short.
std::string header(const unsigned char* h) { return std::string(reinterpret_cast<const char*>(h), UdpLayerHeaderSize); }

// The first 16 bytes of the connecting message decide: extra text after them does no harm, 15
// bytes are too few, and an unregistered header is refused.
TEST_F(UdpLayer, AnIncomingConnectionIsAcceptedOnlyForARegisteredHeader) {
    const struct {
        const char* name;
        std::string first;
        int result;
    } cases[] = {
        {"the presence header", header(presenceHeader) + "and more", PeerSuccess},
        {"15 bytes", header(presenceHeader).substr(0, 15), PeerRejected},
        {"a header nobody registered", header(otherHeader), PeerRejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeerEndpoint remote(false);
        connectFrom(remote, c.first);
        EXPECT_EQ(remote.connectedResults, std::vector<int>{c.result});
        // Preset so that the states 1 for connected and 3 for no entry must come from the call.
        int state = -1;
        EXPECT_EQ(UdpLayerPeerState(loopback(), remote.port(), &state), UdpLayerSuccess);
        EXPECT_EQ(state, c.result == PeerSuccess ? 1 : 3) << "a refused peer leaves no entry";
    }
}

TEST_F(UdpLayer, ARemovedApplicationNoLongerAcceptsConnections) {
    ASSERT_EQ(UdpLayerRemoveApp(presenceHeader), UdpLayerSuccess);
    // The application registered by SetUp was the only one, so both checks now answer 1.
    EXPECT_EQ(UdpLayerHasNoApps(), 1);
    EXPECT_EQ(UdpLayerHasNoFallbacks(), 1);
    PeerEndpoint remote(false);
    connectFrom(remote, header(presenceHeader));
    EXPECT_EQ(remote.connectedResults, std::vector<int>{PeerRejected});
}

TEST_F(UdpLayer, MessagesReachTheApplicationWithoutTheirHeader) {
    PeerEndpoint remote(false);
    connectFrom(remote, header(presenceHeader));
    // A header with nothing after it is a complete message with an empty payload. send is reliable
    // unless told otherwise, hence the 1 and 0 expected below.
    remote.send(header(presenceHeader));
    remote.send(header(presenceHeader) + "hello", 0);
    remote.send(header(otherHeader) + "not for us");
    remote.send("short");
    runWith(remote, [&] { return log.received.size() >= 2; });
    EXPECT_EQ(log.received, (std::vector<std::string>{"", "hello"}));
    EXPECT_EQ(log.reliable, (std::vector<int>{1, 0}));
}

// While the first attempt is pending, a second open succeeds without sending another; once
// connected, it answers already connected. A zero address or port is refused.
TEST_F(UdpLayer, OpeningAPeerTwiceStartsOneConnection) {
    PeerEndpoint remote;
    ASSERT_EQ(UdpLayerOpenPeer(loopback(), remote.port(), presenceHeader, 10000), UdpLayerSuccess);
    ASSERT_EQ(UdpLayerOpenPeer(loopback(), remote.port(), presenceHeader, 10000), UdpLayerSuccess);
    runWith(remote, [&] { return !log.connected.empty(); });
    EXPECT_EQ(remote.attempts, 1);
    EXPECT_EQ(remote.attemptMessage, header(presenceHeader));
    EXPECT_EQ(log.connected, std::vector<int>{UdpLayerSuccess});
    EXPECT_EQ(UdpLayerOpenPeer(loopback(), remote.port(), presenceHeader, 10000), UdpLayerAlreadyConnected);
    EXPECT_EQ(UdpLayerOpenPeer(0, remote.port(), presenceHeader, 10000), UdpLayerBadParameter);
    EXPECT_EQ(UdpLayerOpenPeer(loopback(), 0, presenceHeader, 10000), UdpLayerBadParameter);
}

TEST_F(UdpLayer, ResultsOfOpeningReachTheApplicationThatAsked) {
    PeerEndpoint refusing;
    refusing.decision = PeerEndpoint::Decision::Reject;
    PeerEndpoint silent(false);
    ASSERT_EQ(UdpLayerOpenPeer(loopback(), refusing.port(), presenceHeader, 10000), UdpLayerSuccess);
    ASSERT_EQ(UdpLayerOpenPeer(loopback(), silent.port(), presenceHeader, 2000), UdpLayerSuccess);
    // runWith drives the layer and the refusing peer only, so the silent one is given its turn
    // inside the condition.
    runWith(refusing, [&] {
        silent.think();
        return log.connected.size() == 2;
    });
    // The refusal comes back long before the silent peer's timeout of 2000 runs out, which fixes
    // the order.
    EXPECT_EQ(log.connected, (std::vector<int>{UdpLayerRejected, UdpLayerTimedOut}));
    // 1 only for the refusal; a timeout gives 0.
    EXPECT_EQ(log.rejected, (std::vector<int>{1, 0}));
    for (uint16_t port : {refusing.port(), silent.port()}) {
        int state = -1;
        UdpLayerPeerState(loopback(), port, &state);
        EXPECT_EQ(state, 3) << "a failed connection leaves no entry behind";
        EXPECT_EQ(UdpLayerSend(loopback(), port, presenceHeader, nullptr, 0, 1), UdpLayerNoPeer);
    }
}

TEST_F(UdpLayer, AReliableMessageMustFitTheOutgoingBuffer) {
    PeerEndpoint remote(false);
    connectFrom(remote, header(presenceHeader));
    const std::string body(1445, 'x');
    const auto* data = reinterpret_cast<const unsigned char*>(body.data());
    // 1445 bytes plus the 16 of the header and 7 of the transport make 1468, more than the
    // 1460-byte buffer. Sent unreliably, the same message does not have to fit there, so it goes
    // out.
    EXPECT_EQ(UdpLayerSend(loopback(), remote.port(), presenceHeader, data, 1445, 1), UdpLayerTooLarge);
    EXPECT_EQ(UdpLayerSend(loopback(), remote.port(), presenceHeader, data, 1445, 0), UdpLayerSuccess);
    // With the transport's 7 bytes, 1437 is the most that fits; 1438 would end the connection.
    EXPECT_EQ(UdpLayerSend(loopback(), remote.port(), presenceHeader, data, 1438, 1), UdpLayerTooLarge);
    // 1437 + 16 + 7 = 1460 fills the buffer to the last byte.
    EXPECT_EQ(UdpLayerSend(loopback(), remote.port(), presenceHeader, data, 1437, 1), UdpLayerSuccess);
    EXPECT_EQ(UdpLayerPeerFreeSpace(loopback(), remote.port()), 0) << "until the peer acknowledges it";
    runWith(remote, [&] { return remote.received.size() == 2; });
    ASSERT_EQ(remote.received.size(), 2u);
    EXPECT_EQ(remote.received[0], header(presenceHeader) + body);
    // 1445 less 8 is the 1437 bytes of the second message.
    EXPECT_EQ(remote.received[1], header(presenceHeader) + body.substr(8));
    runWith(remote, [&] { return UdpLayerPeerFreeSpace(loopback(), remote.port()) == 1460; });
}

TEST_F(UdpLayer, ClosingReportsTheReasonToEveryApplication) {
    AppLog second;
    // Registered with a close callback alone; the others may be null.
    ASSERT_EQ(UdpLayerRegisterApp(otherHeader, otherHeader, nullptr, nullptr, &onClosed, nullptr, nullptr, &second),
              UdpLayerSuccess);
    PeerEndpoint remote(false);
    // The connection is opened under the second application's header, and yet both applications
    // hear of its end.
    connectFrom(remote, header(otherHeader));
    PeerCloseNow(remote.connection);
    runWith(remote, [&] { return !log.closed.empty(); });
    EXPECT_EQ(log.closed, std::vector<int>{UdpLayerClosedRemotely});
    EXPECT_EQ(second.closed, std::vector<int>{UdpLayerClosedRemotely});
}

TEST_F(UdpLayer, EverythingButStartAnswers3OnceShutDown) {
    ASSERT_EQ(UdpLayerShutdown(), UdpLayerSuccess);
    int state = -1;
    EXPECT_EQ(UdpLayerIsStarted(), 0);
    EXPECT_EQ(UdpLayerLocalPort(), 0);
    // The state query has its own not-started code, and still writes 3 to state.
    EXPECT_EQ(UdpLayerPeerState(loopback(), 1, &state), UdpLayerStateNotStarted);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(UdpLayerOpenPeer(loopback(), 1, presenceHeader, 0), UdpLayerNotStarted);
    EXPECT_EQ(UdpLayerSend(loopback(), 1, presenceHeader, nullptr, 0, 1), UdpLayerNotStarted);
    EXPECT_EQ(UdpLayerRemoveApp(presenceHeader), UdpLayerNotStarted);
    EXPECT_EQ(UdpLayerThink(), UdpLayerNotStarted);
    EXPECT_EQ(UdpLayerShutdown(), UdpLayerNotStarted);
    EXPECT_EQ(UdpLayerHasNoApps(), 1);
}

TEST_F(UdpLayer, ATakenPortCannotBeStarted) {
    const uint16_t taken = UdpLayerLocalPort();
    // The layer has to let go of its port before another socket can take it.
    ASSERT_EQ(UdpLayerShutdown(), UdpLayerSuccess);
    PeerEndpoint holder(false);
    GTI2Socket* other = nullptr;
    ASSERT_EQ(PeerSocketCreate(&other, (":" + std::to_string(taken)).c_str(), 0, 0, nullptr), PeerSuccess);
    EXPECT_EQ(UdpLayerStart(taken, 0, 0, nullptr, nullptr), UdpLayerNotStarted);
    EXPECT_EQ(UdpLayerIsStarted(), 0);
    PeerSocketClose(other);
}

TEST_F(UdpLayer, EmptyHeadersAreRefused) {
    // All zeros does not count as a header, in either of the two header arguments or when removing
    // an application.
    const unsigned char empty[UdpLayerHeaderSize] = {};
    EXPECT_EQ(UdpLayerRegisterApp(empty, presenceHeader, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              UdpLayerBadParameter);
    EXPECT_EQ(UdpLayerRegisterApp(presenceHeader, empty, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              UdpLayerBadParameter);
    EXPECT_EQ(UdpLayerRemoveApp(empty), UdpLayerBadParameter);
}

}  // namespace
}  // namespace mv2::online::test
