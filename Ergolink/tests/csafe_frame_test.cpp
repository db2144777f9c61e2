/*
 * Checks the CSAFE byte layer from both sides: commands built into frames, and received bytes
 * turned back into replies. A frame is a start flag, contents, an XOR checksum and a stop flag,
 * with flag values inside it sent as pairs. On the way in, takeFrame cuts one frame from a buffer
 * and parseReply splits it into status and fields, while ReplyReader keeps unfinished bytes
 * between reads. Grade rounding and speed units are checked on their own.
 */
#include "Ergolink/devices/csafe/csafe_frame.h"
#include "Ergolink/devices/csafe/csafe_module.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using namespace ergolink::csafe;

TEST(CsafeFrame, CommandsAndChecksums) {
    EXPECT_EQ(shortCommand(0x80), (Bytes{0xF1, 0x80, 0x80, 0xF2}));
    EXPECT_EQ(buildFrame({}), (Bytes{0xF1, 0x00, 0xF2}));
    // The checksum is the XOR of everything between the flags: 28^03^00^4B^4C = 2C. The grade 0x4B
    // is 75 tenths, or 7.5 %.
    EXPECT_EQ(longCommand(kSetGrade, {0x00, 0x4B, 0x4C}), (Bytes{0xF1, 0x28, 0x03, 0x00, 0x4B, 0x4C, 0x2C, 0xF2}));
    EXPECT_EQ(longCommand(kSetGear, {10}), (Bytes{0xF1, 0x29, 0x01, 0x0A, 0x22, 0xF2}));
}

TEST(CsafeFrame, OutgoingFramesAreStuffed) {
    // 15 %: the checksum is F1 and travels as F3 01.
    EXPECT_EQ(longCommand(kSetGrade, {0x00, 0x96, 0x4C}),
              (Bytes{0xF1, 0x28, 0x03, 0x00, 0x96, 0x4C, 0xF3, 0x01, 0xF2}));
    // A weight of 241 lb is a data byte F1.
    const Bytes info = longCommand(kSetUserInfo, {0xF1, 0x00, 0x07, 35, 1});
    EXPECT_EQ(info[3], 0xF3);
    EXPECT_EQ(info[4], 0x01);
    // The loop leaves out the two real flags at the ends. F3 is allowed inside, since it opens a
    // stuffed pair.
    for (size_t i = 1; i + 1 < info.size(); ++i) EXPECT_FALSE(info[i] >= 0xF0 && info[i] <= 0xF2) << i;
}

TEST(CsafeFrame, UnstuffingIsBounded) {
    Bytes frame{0xF1, 0x05, 0xF3, 0x01, 0x02, 0xF2, 0x99};
    // Works in place and returns the new length: seven bytes become five, as the pair F3 01
    // shrinks to F1 and the 99 after the stop flag is not counted.
    EXPECT_EQ(CSAFEUnstuff(frame.data(), frame.size()), 5u);
    EXPECT_EQ(frame[2], 0xF1);
    EXPECT_EQ(frame[4], 0xF2);

    Bytes noStop{0xF1, 0x05, 0x06};
    EXPECT_EQ(CSAFEUnstuff(noStop.data(), noStop.size()), 0u);
    Bytes cutPair{0xF1, 0x05, 0xF3};
    EXPECT_EQ(CSAFEUnstuff(cutPair.data(), cutPair.size()), 0u);
    // Only a small offset may follow F3, so 09 makes the whole frame invalid and the length 0.
    Bytes badPair{0xF1, 0xF3, 0x09, 0xF2};
    EXPECT_EQ(CSAFEUnstuff(badPair.data(), badPair.size()), 0u);
}

TEST(CsafeFrame, TakeFrameSkipsGarbageAndChecksTheChecksum) {
    Bytes buffer{0x00, 0x13, 0xF1, 0x05, 0xA5, 0x03, 0xC8, 0x00, 0x11, 0xB0, 0x01, 0x8C, 0x47, 0xF2, 0xF1, 0x05};
    std::optional<Bytes> frame = takeFrame(buffer);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), 12u);
    EXPECT_EQ(buffer, (Bytes{0xF1, 0x05})) << "the unfinished frame stays";

    // The same frame with checksum 48 in place of 47. It is refused but still removed, so it
    // cannot block the frames behind it.
    Bytes corrupt{0xF1, 0x05, 0xA5, 0x03, 0xC8, 0x00, 0x11, 0xB0, 0x01, 0x8C, 0x48, 0xF2};
    EXPECT_FALSE(takeFrame(corrupt));
    EXPECT_TRUE(corrupt.empty());
}

TEST(CsafeFrame, RepliesAreWalkedByTheirStructure) {
    // The speed value is B0 00: a search for B0 would take it for the heart rate.
    const Bytes contents{0x05, 0xA5, 0x03, 0xB0, 0x00, 0x11, 0xB0, 0x01, 0x8C};
    Bytes frame = buildFrame(contents);
    std::optional<Bytes> taken = takeFrame(frame);
    ASSERT_TRUE(taken);
    std::optional<Reply> reply = parseReply(*taken);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->state(), kInUse);
    ASSERT_EQ(reply->fields.size(), 2u);
    // The low byte comes first, so B0 00 reads as 0x00B0.
    EXPECT_EQ(fieldValue16(*reply->find(kGetSpeed)), 0xB0);
    EXPECT_EQ(reply->find(kGetHeartRate)->data[0], 0x8C);

    // A count that runs past the checksum is no reply.
    Bytes overrun = buildFrame({0x05, 0xA5, 0x09, 0x01});
    std::optional<Bytes> overrunFrame = takeFrame(overrun);
    // The frame itself is sound, with a correct checksum, so the refusal below comes from the
    // field count alone.
    ASSERT_TRUE(overrunFrame);
    EXPECT_FALSE(parseReply(*overrunFrame));
}

TEST(CsafeGrade, TenthsInStepsOfFive) {
    struct Case {
        float grade;
        int tenths;
    };
    // 7.3 % is 73 tenths and goes to the nearer step, 75, while 72 goes to 70. Results are held
    // between 0 and 150.
    for (Case c : {Case{7.3f, 75}, Case{7.2f, 70}, Case{7.5f, 75}, Case{-3.0f, 0}, Case{20.0f, 150}, Case{0.0f, 0}}) {
        EXPECT_EQ(csafeGradeTenths(c.grade), c.tenths) << c.grade;
    }
}

TEST(CsafeSpeed, Units) {
    EXPECT_FLOAT_EQ(*csafeSpeedMph(200, 0x11), 20.0f);
    EXPECT_FLOAT_EQ(*csafeSpeedMph(12, 0x10), 12.0f);
    EXPECT_FLOAT_EQ(*csafeSpeedMph(1234, 0x12), 12.34f);
    // Kilometres are multiplied by 0.621: 30 gives 18.63. Unit 0x31 counts in tenths, so 300 gives
    // the same.
    EXPECT_NEAR(*csafeSpeedMph(30, 0x30), 18.63f, 1e-3f);
    EXPECT_NEAR(*csafeSpeedMph(300, 0x31), 18.63f, 1e-3f);
    EXPECT_FALSE(csafeSpeedMph(5, 0x52));
}

}  // namespace

namespace {

using namespace ergolink::csafe;

Bytes statusReply(uint8_t status, uint8_t heartRate) { return buildFrame({status, kGetHeartRate, 1, heartRate}); }

// A machine that sends ten short replies per read leaves nothing behind, and
// the reply handed over is the newest of the read, not one from reads ago.
TEST(CsafeReplyReader, HandsOverTheNewestReplyAndHoldsNoBacklog) {
    ReplyReader reader;
    for (int read = 0; read < 1000; ++read) {
        Bytes chunk;
        for (int i = 0; i < 10; ++i) {
            // Heart rates from 68 to 71 give checksums F0 to F3, so the run passes through stuffed
            // frames too.
            const Bytes reply = statusReply(0x05, static_cast<uint8_t>((read * 10 + i) % 200));
            chunk.insert(chunk.end(), reply.begin(), reply.end());
        }
        const std::optional<Reply> reply = reader.feed(chunk);
        ASSERT_TRUE(reply);
        ASSERT_TRUE(reply->find(kGetHeartRate));
        EXPECT_EQ(reply->find(kGetHeartRate)->data[0], (read * 10 + 9) % 200);
        EXPECT_EQ(reader.held(), 0u);
    }
}

TEST(CsafeReplyReader, DamagedFramesAreDroppedAndReadingGoesOn) {
    ReplyReader reader;
    Bytes damaged = statusReply(0x05, 90);
    // The byte before the stop flag. It changes from EE to EF, which is no flag, so the frame
    // keeps its bounds and fails only on the checksum.
    damaged[damaged.size() - 2] ^= 0x01;  // checksum
    const Bytes good = statusReply(0x05, 120);
    Bytes chunk = damaged;
    chunk.insert(chunk.end(), good.begin(), good.end());
    const std::optional<Reply> reply = reader.feed(chunk);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->find(kGetHeartRate)->data[0], 120);
    EXPECT_EQ(reader.damagedFrames(), 1);

    // A reply split over reads is joined; an unfinished frame that outgrows
    // any reply is let go.
    EXPECT_FALSE(reader.feed(std::span(good).first(3)));
    EXPECT_EQ(reader.feed(std::span(good).subspan(3))->find(kGetHeartRate)->data[0], 120);
    Bytes endless{kStartFlag};
    endless.resize(kMaxFrame * 4, 0x11);
    EXPECT_FALSE(reader.feed(endless));
    // The input is four times the largest frame and has no stop flag; at most two frames' worth
    // may be kept.
    EXPECT_LE(reader.held(), kMaxFrame * 2);
}

}  // namespace
