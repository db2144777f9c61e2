#include "Ergolink/core/text_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ergolink::TextLines;

void feed(TextLines& lines, const std::string& text) {
    lines.feed({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

using Lines = std::vector<std::string>;

TEST(TextLines, LinesEndAtTheirLfAndMayComeInPieces) {
    TextLines lines;
    feed(lines, "IDD14A01");
    EXPECT_TRUE(lines.take().empty());
    EXPECT_TRUE(lines.holdsPartialLine());
    feed(lines, "90\r\nSS\r");
    EXPECT_EQ(lines.take(), Lines{"IDD14A0190"});
    feed(lines, "\n\r\nA\rB");
    feed(lines, std::string("\0C\r\n", 4));
    EXPECT_EQ(lines.take(), (Lines{"SS", "A", "B", "C"})) << "CR and NUL end a line too; empty lines go";
    EXPECT_FALSE(lines.holdsPartialLine());
}

// The unfinished line never holds more than the buffer's 500 bytes; text that
// fills it without a line end goes up to its LF, and the next line is read.
TEST(TextLines, TextWithoutALineEndNeverOverrunsTheBuffer) {
    TextLines lines;
    const std::string garbage(TextLines::kCapacity + 300, 'x');
    EXPECT_FALSE(lines.feed({reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()}));
    feed(lines, "IDS1A08C\r\nIDS14250\r\n");
    EXPECT_EQ(lines.take(), Lines{"IDS14250"}) << "the overlong line's tail is no line";

    feed(lines, std::string(TextLines::kCapacity - 2, 'y') + "\r\n");
    EXPECT_EQ(lines.take().size(), 1u) << "498 characters and their CR LF fill the 500 bytes";
    feed(lines, std::string(TextLines::kCapacity - 1, 'y') + "\r\n");
    EXPECT_TRUE(lines.take().empty()) << "one more is too long";
}

}  // namespace
