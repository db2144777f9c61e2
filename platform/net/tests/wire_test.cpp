/*
 * Tests the parts of the network layer that turn values into bytes or text and back, or translate
 * times between two clocks. The message tests share one pattern: encode a value, decode it and
 * compare, then damage, cut or lengthen the bytes and expect the decoder to return nothing. The
 * clock tests feed in made-up times, so their results do not depend on the real clock. Each test
 * builds its own values and can run alone.
 */
#include "platform/net/byte_order.h"
#include "platform/net/clock_differential.h"
#include "platform/net/handshake.h"
#include "platform/net/message_ids.h"
#include "platform/net/offline_ping.h"
#include "platform/net/system_address.h"

#include <gtest/gtest.h>

namespace mv2::net {
namespace {

TEST(SystemAddressTest, TextFormAndParsing) {
    auto a = AddressFromDotted("127.0.0.1", 27520);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ToString(), "127.0.0.1:27520");
    EXPECT_EQ(a->ToString(false), "127.0.0.1");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&a->binaryAddress);
    EXPECT_EQ(bytes[0], 127);  // network order in memory
    EXPECT_EQ(bytes[3], 1);
    // Only numeric addresses are accepted here; the same name goes through ResolveHost below.
    EXPECT_FALSE(AddressFromDotted("localhost", 1));
    EXPECT_FALSE(AddressFromDotted(nullptr, 1));
    EXPECT_TRUE(UNASSIGNED_SYSTEM_ADDRESS.IsUnassigned());
    auto resolved = ResolveHost("localhost", 5);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->ToString(), "127.0.0.1:5");
    EXPECT_FALSE(ResolveHost("", 5));
}

TEST(ClockDifferentialTest, RoundTripMidpointFollowsASkewedRemote) {
    ClockDifferential c;
    EXPECT_FALSE(c.Known());
    // Remote runs 1,000,000 ms ahead; 20 ms round trip.
    c.AddExchange(5000, 1005010, 5020);
    EXPECT_TRUE(c.Known());
    // The local midpoint is (5000 + 5020) / 2 = 5010, and 1005010 - 5010 = 1000000.
    EXPECT_EQ(c.RemoteMinusLocal(), 1000000);
    EXPECT_EQ(c.ToLocal(1005100), 5100u);
    // A much slower exchange does not spoil the estimate...
    c.AddExchange(6000, 1006400, 6600);
    // That exchange took 600 ms. Its midpoint, 6300, would have given 1006400 - 6300 = 1000100, so
    // an unchanged value shows it was not used.
    EXPECT_EQ(c.RemoteMinusLocal(), 1000000);
    // ...a one-way stamp is ignored once a round trip is known...
    c.AddOneWay(1, 7000);
    // Taken at face value the stamp would have given 1 - 7000 = -6999.
    EXPECT_EQ(c.RemoteMinusLocal(), 1000000);
    // ...and a remote behind us gives a negative difference.
    ClockDifferential behind;
    behind.AddOneWay(100, 900);
    // With no round trip known the one-way stamp does count: 100 - 900 = -800. Going back to local
    // time, 150 + 800 = 950.
    EXPECT_EQ(behind.RemoteMinusLocal(), -800);
    EXPECT_EQ(behind.ToLocal(150), 950u);
}

TEST(ClockDifferentialTest, RewritesOnlyTimeStampedMessages) {
    ClockDifferential c;
    c.AddExchange(100, 10100, 100);  // remote 10,000 ms ahead
    Packet stamped;
    // Byte 0 is the id, bytes 1 to 8 hold the 64-bit time, and byte 9 starts the message that
    // follows, which must survive the rewrite.
    stamped.data = {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, 107};
    PutU64(stamped.data.data() + 1, 10500);
    RewriteTimeStamp(stamped, c);
    // 10500 on the remote clock, less the 10000 it is ahead, is 500 locally.
    EXPECT_EQ(GetU64(stamped.data.data() + 1), 500u);
    EXPECT_EQ(stamped.data[9], 107);

    Packet plain;
    // Nine bytes are long enough to hold a time, so the id alone must keep this packet from being
    // rewritten.
    plain.data = {ID_PONG, 1, 2, 3, 4, 5, 6, 7, 8};
    RewriteTimeStamp(plain, c);
    EXPECT_EQ(plain.data[1], 1);
    Packet shortStamp;
    // Three bytes have no room for the 8-byte time.
    shortStamp.data = {ID_TIMESTAMP, 1, 2};
    RewriteTimeStamp(shortStamp, c);
    EXPECT_EQ(shortStamp.data.size(), 3u);
}

TEST(OfflinePingTest, PingAndPongRoundTrip) {
    auto ping = EncodeOfflinePing(true, 0x0102030405060708ull);
    auto parsed = ParseOfflinePing(ping.data(), ping.size());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->onlyAcceptingHosts);
    EXPECT_EQ(parsed->time, 0x0102030405060708ull);
    EXPECT_FALSE(ParseOfflinePong(ping.data(), ping.size()));

    std::vector<uint8_t> block(103, 0x5A);
    auto pong = EncodeOfflinePong(77, block);
    auto delivered = ParseOfflinePong(pong.data(), pong.size());
    ASSERT_TRUE(delivered);
    // What is delivered is the id, the 8-byte time and the block, so the block starts at offset 9.
    ASSERT_EQ(delivered->size(), 1u + 8 + 103);
    EXPECT_EQ((*delivered)[0], ID_PONG);
    EXPECT_EQ(GetU64(delivered->data() + 1), 77u);
    EXPECT_EQ((*delivered)[9], 0x5A);

    // Foreign datagrams are left alone: wrong marker, cut short, too long.
    auto bad = ping;
    bad[12] ^= 1;
    EXPECT_FALSE(ParseOfflinePing(bad.data(), bad.size()));
    EXPECT_FALSE(ParseOfflinePing(ping.data(), ping.size() - 1));
    std::vector<uint8_t> huge(kMaxOfflinePingResponse + 1);
    // Encoding does not enforce the limit in this case; the parser refuses the pong for being one
    // byte over.
    auto hugePong = EncodeOfflinePong(1, huge);
    EXPECT_FALSE(ParseOfflinePong(hugePong.data(), hugePong.size()));
    const uint8_t query[] = {0xFE, 0xFD, 0, 1, 2, 3};
    EXPECT_FALSE(ParseOfflinePing(query, sizeof query));
    EXPECT_FALSE(ParseOfflinePong(query, sizeof query));
}

TEST(HandshakeTest, EveryMessageRoundTripsAndBadLengthsAreRefused) {
    std::vector<HandshakeMessage> all = {
        Hello{123, {'p', 'w', 0}},
        Accept{SystemAddress{0x0100007F, 4000}, 5, 6},
        TimeRequest{99},
        TimeReply{1, 2},
    };
    for (const auto& m : all) {
        auto bytes = EncodeHandshake(m);
        auto back = DecodeHandshake(bytes.data(), bytes.size());
        ASSERT_TRUE(back);
        // The index tells which alternative of the variant came back. Encoding it again and
        // comparing bytes then checks its contents without a comparison for each message type.
        EXPECT_EQ(back->index(), m.index());
        EXPECT_EQ(EncodeHandshake(*back), bytes);
        // One byte too few and one too many are both refused, so the length has to fit exactly.
        EXPECT_FALSE(DecodeHandshake(bytes.data(), bytes.size() - 1));
        bytes.push_back(0);
        EXPECT_FALSE(DecodeHandshake(bytes.data(), bytes.size()));
    }
    const uint8_t unknown[] = {9, 0, 0};
    EXPECT_FALSE(DecodeHandshake(unknown, sizeof unknown));
    EXPECT_FALSE(DecodeHandshake(unknown, 0));
    // A Hello that claims a longer password than it holds.
    auto hello = EncodeHandshake(Hello{1, {'a'}});
    // Offset 9 holds the password length; it now says 300 while the message carries a single
    // password byte.
    PutU16(hello.data() + 9, 300);
    EXPECT_FALSE(DecodeHandshake(hello.data(), hello.size()));
}

}  // namespace
}  // namespace mv2::net
