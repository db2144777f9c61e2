/*
 * Checks the private-address test and the socket helpers against real UDP sockets. The fixture
 * binds a socket to the loopback address and records where it ended up, so a test can send a
 * datagram to itself and watch readiness change without another host. Descriptor -1 serves as the
 * failing case.
 */
#include "online/core/sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::online {
namespace {

TEST(IsPrivateAddress, RecognisesTheThreePrivateBlocks) {
    const struct {
        const char* address;
        // The 172 block covers second octets 16 to 31, so 15 and 32 are the nearest addresses
        // outside it.
        int privateAddress;
    } cases[] = {{"10.0.0.1", 1},       {"10.255.255.255", 1}, {"172.16.0.1", 1},  {"172.31.255.255", 1},
                 {"172.15.255.255", 0}, {"172.32.0.0", 0},     {"192.168.1.1", 1}, {"192.169.0.1", 0},
                 {"127.0.0.1", 0},      {"8.8.8.8", 0}};
    for (const auto& c : cases) {
        uint32_t a = inet_addr(c.address);
        EXPECT_EQ(IsPrivateAddress(&a), c.privateAddress) << c.address;
    }
    EXPECT_EQ(IsPrivateAddress(nullptr), 0);
}

class LoopbackSocket : public ::testing::Test {
protected:
    void SetUp() override {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        // The port stays zero, so the system picks a free one, and getsockname below is needed to
        // learn it.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof self;
        ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len), 0);
    }
    void TearDown() override { close(fd); }
    int fd = -1;
    sockaddr_in self{};
};

TEST_F(LoopbackSocket, BlockingModeFollowsTheFlag) {
    EXPECT_EQ(SetSockBlocking(fd, 0), 1);
    // The flag is read back from the descriptor, so the test sees the real mode and not just the
    // return value.
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(SetSockBlocking(fd, 1), 1);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(SetSockBlocking(-1, 0), 0);
    EXPECT_EQ(SetSocketReceiveBuffer(fd, 65536), 1);
    EXPECT_EQ(SetSocketReceiveBuffer(-1, 65536), 0);
}

TEST_F(LoopbackSocket, ReadinessTestsSeeAWaitingDatagram) {
    EXPECT_EQ(CanReceiveOnSocket(fd), 0);
    EXPECT_EQ(SocketReadyToSend(fd), 1);
    ASSERT_EQ(sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&self), sizeof self), 1);
    // Starting at -1 shows that each result was written, as the call stores 0 or 1.
    int readable = -1, writable = -1, failed = -1;
    EXPECT_EQ(PollSocketState(fd, &readable, &writable, &failed), 1);
    EXPECT_EQ(readable, 1);
    EXPECT_EQ(writable, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(CanReceiveOnSocket(fd), 1);
}

TEST(PollSocketState, FailureLeavesTheOutsUntouched) {
    int readable = 7;
    EXPECT_EQ(PollSocketState(-1, &readable, nullptr, nullptr), -1);
    EXPECT_EQ(readable, 7);
    // These two give 0 on a bad descriptor, the same answer as "not ready". Only PollSocketState
    // tells a failure apart with -1.
    EXPECT_EQ(CanReceiveOnSocket(-1), 0);
    EXPECT_EQ(SocketReadyToSend(-1), 0);
}

}  // namespace
}  // namespace mv2::online
