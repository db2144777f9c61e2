/*
 * Checks the text frames of the reference protocol against fixed examples, with no port or
 * machine. A frame is STX, a body of hex digits that begins with a two-digit command, ETX and two
 * checksum digits. The tests go from the digit helpers to the frames the library sends, then to
 * the replies it reads, including those it must refuse. Some cases build their checksum with the
 * library's own ReferenceChecksum, so the literal checksums in the others are what pin the sum
 * itself.
 */
#include "Ergolink/devices/reference/reference_frames.h"

#include <gtest/gtest.h>

#include <cctype>

namespace ergolink {
namespace {

// Takes the checksum as given, so that a test can pass a wrong one, or an empty one to fill in
// later.
std::string frameText(std::string_view body, std::string_view checksum) {
    return std::string(1, kStx) + std::string(body) + std::string(1, kEtx) + std::string(checksum);
}

TEST(ReferenceFrames, HexDigitsAndPairs) {
    EXPECT_EQ(HexDigitChar(0), '0');
    EXPECT_EQ(HexDigitChar(9), '9');
    EXPECT_EQ(HexDigitChar(10), 'A');
    EXPECT_EQ(HexDigitChar(15), 'F');
    // A value above 15 has no digit and gives a null character.
    EXPECT_EQ(HexDigitChar(16), '\0');
    EXPECT_EQ(HexPairToByte("C8"), 0xC8);
    EXPECT_EQ(HexPairToByte("0F"), 0x0F);
    // Lower-case letters and other characters count 0.
    EXPECT_EQ(HexPairToByte("ab"), 0x00);
    // The two digits count separately: the 1 gives 0x10 and the lower-case b adds 0.
    EXPECT_EQ(HexPairToByte("1b"), 0x10);
    EXPECT_EQ(HexPairToByte("G1"), 0x01);

    std::string text;
    AppendHexByte(text, 0x5A);
    AppendHexWord(text, 0x006B);
    AppendHexByte(text, 256);  // no two-digit form: nothing appended
    AppendHexByte(text, -1);
    EXPECT_EQ(text, "5A006B");
}

TEST(ReferenceFrames, CommandsAsSent) {
    // The checksum is the low byte of the sum of all characters from STX to ETX: 0x02 + 0x30 +
    // 0x30 + 0x03 = 0x65.
    EXPECT_EQ(ReferenceIdentifyFrame(), std::string("\x02"
                                                    "00"
                                                    "\x03"
                                                    "65"));
    EXPECT_EQ(ReferenceRequestDataFrame(), frameText("03", "68"));
    EXPECT_EQ(ReferenceStopFrame(), frameText("02", "67"));
    struct Case {
        int tenths;
        // The data is a sign byte, 01 for downhill, then the size in tenths of a percent: -25
        // gives 01 and 0x19. The size stops at 255, so -300 becomes 01FF and 400 becomes 00FF.
        std::string data;
    } grades[] = {{-25, "0119"}, {35, "0023"}, {0, "0000"}, {255, "00FF"}, {-300, "01FF"}, {400, "00FF"}};
    for (const auto& c : grades) {
        std::string f = ReferenceSetGradeFrame(c.tenths);
        // STX, six body digits, ETX and two checksum digits make 10.
        ASSERT_EQ(f.size(), 10u) << c.tenths;  // steep grades are limited, never cut short
        EXPECT_EQ(f.substr(1, 6), "04" + c.data) << c.tenths;
        EXPECT_TRUE(HasValidReferenceChecksum(f));
    }
    // 75 kg in kilograms: 75 + 32 = 0x6B with unit 01; 150 lb: 170 = 0xAA with unit 00.
    EXPECT_EQ(ReferenceStartWeight(165, 75, true), 107);
    EXPECT_EQ(ReferenceStartFrame(107, true).substr(1, 8), "01006B01");
    EXPECT_EQ(ReferenceStartFrame(ReferenceStartWeight(150, 68, false), false).substr(1, 8), "0100AA00");
    EXPECT_EQ(ReferenceStartFrame(107, true).size(), 12u);
}

TEST(ReferenceFrames, DataReplyDecodes) {
    // After command 03 come speed and power with four digits each, then cadence 5A, heart rate 8C,
    // steering 7F and status 01 with two each. The characters add up to 0x3ED, and the low byte ED
    // is the checksum.
    const std::string reply = frameText("0300C800C85A8C7F01", "ED");
    ASSERT_TRUE(IsCompleteReferenceFrame(reply));
    auto d = ParseReferenceDataReply(reply);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->speedRaw, 200);
    EXPECT_EQ(d->power, 200);
    EXPECT_EQ(d->cadence, 90);
    EXPECT_EQ(d->heartRate, 140);
    EXPECT_EQ(d->steeringRaw, 127);
    EXPECT_EQ(d->status, 0x01);
}

TEST(ReferenceFrames, BadRepliesAreRefused) {
    // Wrong checksum, a frame too short for its fields, another command, a stray ETX.
    EXPECT_FALSE(ParseReferenceDataReply(frameText("0300C800C85A8C7F01", "EE")));
    EXPECT_FALSE(ParseReferenceDataReply(frameText("0300C8", "00")));
    // Command 04 raises the sum by one, so EE is its right checksum and the frame is refused for
    // the command alone.
    EXPECT_FALSE(ParseReferenceDataReply(frameText("0400C800C85A8C7F01", "EE")));
    EXPECT_FALSE(
        ParseReferenceDataReply(frameText("0300C800\x03"
                                          "C85A8C7F01",
                                          "ED")));
    // With neither ETX nor checksum the frame is still incomplete, which a reader must tell from a
    // finished one.
    EXPECT_FALSE(
        IsCompleteReferenceFrame(std::string("\x02"
                                             "03")));
    EXPECT_FALSE(HasValidReferenceChecksum(frameText("0300C800C85A8C7F01", "zz")));
}

TEST(ReferenceFrames, ChecksumDigitsCountInEitherCase) {
    std::string upper = frameText("0300C800C85A8C7F01", "");
    // The sum is taken over the text up to ETX, before its own digits are added.
    AppendHexByte(upper, ReferenceChecksum(upper));
    std::string lower = upper;
    // Changes just the two checksum digits. HexPairToByte counts lower-case letters 0, so the
    // checksum needs a comparison that does not rest on it alone.
    for (size_t i = lower.size() - 2; i < lower.size(); ++i) lower[i] = char(std::tolower(lower[i]));
    ASSERT_NE(upper, lower) << "the checksum needs a letter digit for this case";
    EXPECT_TRUE(ParseReferenceDataReply(upper));
    EXPECT_TRUE(ParseReferenceDataReply(lower));
}

TEST(ReferenceFrames, IdentifyReply) {
    // Capabilities 0x1E: power, cadence, heart rate, steering; speed unit 01 = km/h.
    std::string body = "001E0001";
    std::string f = std::string(1, kStx) + body + std::string(1, kEtx);
    std::string sum;
    AppendHexByte(sum, ReferenceChecksum(f));
    auto r = ParseReferenceIdentifyReply(f + sum);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->hasPower && r->hasCadence && r->hasHeartRate && r->hasSteering && r->metric);

    // Capability 0x02 is power alone, and unit 00 means the speeds are not metric.
    body = "00020000";
    f = std::string(1, kStx) + body + std::string(1, kEtx);
    sum.clear();
    AppendHexByte(sum, ReferenceChecksum(f));
    r = ParseReferenceIdentifyReply(f + sum);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->hasPower);
    EXPECT_FALSE(r->hasCadence || r->hasHeartRate || r->hasSteering || r->metric);
    EXPECT_FALSE(ParseReferenceIdentifyReply(f + "00"));
}

}  // namespace
}  // namespace ergolink
