/*
 * Checks the byte layouts of the two voice messages by building each one, comparing it with bytes
 * written out by hand and parsing it back. A player list is 8 zero bytes, a 4-byte count, the
 * names joined by '|' and 8 closing zero bytes, so it is 20 bytes longer than its text. A voice
 * frame is an 8-byte head followed by its data. Refusal is tested mainly by altering one property
 * of a good message, so that a failure points at one rule of the parser.
 */
#include "online/voice/voice_messages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mv2::online::test {
namespace {

// Takes ints so that numbers and character literals can share one list; each is cut to its low 8
// bits.
std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> b;
    for (int v : values) b.push_back(static_cast<uint8_t>(v));
    return b;
}

TEST(VoiceMessages, ThreeOneLetterNamesMakeA25ByteListCounting15) {
    const std::vector<uint8_t> m = BuildPlayerListMessage({"a", "b", "c"});
    ASSERT_EQ(m.size(), 25u);
    // The count is stored low byte first and is the 5 bytes of text plus 10; the size is 12 + 5 +
    // 8 = 25.
    const std::vector<uint8_t> expected =
        bytes({0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 'a', '|', 'b', '|', 'c', 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(m, expected);
    const auto names = ParsePlayerListMessage(m.data(), m.size());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"a", "b", "c"}));
    // Read as a voice frame, bytes 4 to 7 give a data length of 0, which calls for 8 bytes in all,
    // not 25.
    EXPECT_FALSE(ParseVoiceFrame(m.data(), m.size())) << "a list is never taken for a voice frame";
}

TEST(VoiceMessages, PlayerListsWithoutTheirCountOrTerminatorAreRefused) {
    const std::vector<uint8_t> good = BuildPlayerListMessage({"ann", "ben"});
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
    };
    std::vector<Case> cases;
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"one byte long", good});
    cases.back().message.push_back(0);
    // "ann|ben" is 7 bytes, so the good count is 17 in a message of 27 bytes; 18 no longer agrees
    // with that size.
    cases.push_back({"count too big", good});
    cases.back().message[8] += 1;
    cases.push_back({"count below 10", good});
    std::memset(&cases.back().message[8], 0, 4);
    cases.push_back({"count far too big", good});
    std::memset(&cases.back().message[8], 0xFF, 4);
    cases.push_back({"no terminator", good});
    // The text starts at 12 and is 7 long, so this is the first byte after it.
    cases.back().message[12 + 7] = 'x';
    cases.push_back({"a NUL inside the text", good});
    cases.back().message[13] = 0;
    // These 11 bytes end inside the count field, so the size has to be checked before the count is
    // read.
    cases.push_back({"shorter than any list", bytes({0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParsePlayerListMessage(c.message.data(), c.message.size()));
    }
    // An empty list is valid: parsing succeeds and yields no names, which differs from a refusal.
    const auto empty = BuildPlayerListMessage({});
    ASSERT_EQ(empty.size(), 20u);
    const auto none = ParsePlayerListMessage(empty.data(), empty.size());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(VoiceMessages, AListThatDoesNotFitIsCutAfterAWholeName) {
    // 1996 bytes of text fit the 2016-byte message; 70 names of 29 letters take
    // 70 x 30 - 1 = 2099.
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i) names.push_back(std::string(28, 'a' + i % 26) + std::to_string(i % 10));
    const std::vector<uint8_t> m = BuildPlayerListMessage(names);
    EXPECT_LE(m.size(), kPlayerListMessageBytes);
    const auto parsed = ParsePlayerListMessage(m.data(), m.size());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 66u) << "66 names take 1979 bytes; a 67th would need 2009";
    for (size_t i = 0; i < parsed->size(); ++i) EXPECT_EQ((*parsed)[i], names[i]);

    // A text of exactly 1996 bytes still fits whole.
    const std::vector<std::string> exact{std::string(1000, 'x'), std::string(995, 'y')};
    // 1000 + 1 separator + 995 = 1996, the last length before names are cut.
    const std::vector<uint8_t> full = BuildPlayerListMessage(exact);
    EXPECT_EQ(full.size(), kPlayerListMessageBytes);
    EXPECT_EQ(ParsePlayerListMessage(full.data(), full.size())->size(), 2u);
}

TEST(VoiceMessages, AVoiceFrameIsItsDataLengthPlusEight) {
    const uint8_t voice[5] = {9, 8, 7, 6, 5};
    const std::vector<uint8_t> m = BuildVoiceFrame(0x1234, voice, sizeof voice);
    EXPECT_EQ(m, bytes({0x34, 0x12, 0, 0, 5, 0, 0, 0, 9, 8, 7, 6, 5}));
    const auto frame = ParseVoiceFrame(m.data(), m.size());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->frameStamp, 0x1234);
    EXPECT_EQ(frame->length, 5u);
    EXPECT_EQ(frame->data[0], 9);

    std::vector<uint8_t> longer = m;
    longer.push_back(0);
    EXPECT_FALSE(ParseVoiceFrame(longer.data(), longer.size()));
    std::vector<uint8_t> wrapping = m;
    std::memset(&wrapping[4], 0xFF, 4);  // n + 8 wraps a 32-bit length to 7
    // The size passed equals the wrapped sum, so a check that adds in 32 bits would accept it.
    EXPECT_FALSE(ParseVoiceFrame(wrapping.data(), 7));
    EXPECT_FALSE(ParseVoiceFrame(m.data(), 7));
}

}  // namespace
}  // namespace mv2::online::test
