/*
 * Checks the text form of calls between a menu movie and the program, then the tracking of a
 * control's dirty area. The first tests read and write invoke texts and single values, including
 * cut and malformed input. The later ones drive one DirtyArea through a sequence in which each
 * expectation depends on the earlier invalidations, and recover alpha from two backgrounds.
 */
#include "platform/menuhost/dirty_area.h"
#include "platform/menuhost/external_interface.h"

#include <gtest/gtest.h>

namespace mv2::menuhost {
namespace {

TEST(ExternalInterface, ReadsARequestWithEveryKindOfValue) {
    const auto request = ReadRequest(
        "<invoke name=\"sendToExternal\" returntype=\"xml\"><arguments><string>&lt;x/&gt;</string>"
        "<number>2.5</number><true/></arguments></invoke>");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->name, "sendToExternal");
    ASSERT_EQ(request->arguments.size(), 3u);
    // The entities are decoded on reading, so markup inside a string arrives as text and is not
    // parsed as elements.
    EXPECT_EQ(request->arguments[0], FlashValue("<x/>", FlashValue::kWideString));
    EXPECT_EQ(request->arguments[1], FlashValue(2.5f));
    EXPECT_EQ(request->arguments[2], FlashValue(true));
}

TEST(ExternalInterface, RequestsWithoutArgumentsOrBroken) {
    const auto bare = ReadRequest("<invoke name=\"bootComplete\" returntype=\"xml\"></invoke>");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "bootComplete");
    EXPECT_TRUE(bare->arguments.empty());
    EXPECT_FALSE(ReadRequest("<invoke name=\"sendToExternal returntype=xml>")) << "no closing quote";
    EXPECT_FALSE(ReadRequest("<call name=\"x\"/>"));
    EXPECT_FALSE(ReadRequest("<invoke name=")) << "cut before the name";
    // The string has no closing tag, so the unfinished argument is dropped rather than returned as
    // abc.
    const auto cut = ReadRequest("<invoke name=\"f\"><arguments><string>abc");
    ASSERT_TRUE(cut) << "a cut argument list gives what it holds";
    EXPECT_TRUE(cut->arguments.empty());
}

TEST(ExternalInterface, WritesCallsAndValues) {
    EXPECT_EQ(WriteInvoke("sendToActionScript", {FlashValue(std::string("<a b=\"1\">&'"))}),
              "<invoke name=\"sendToActionScript\" returntype=\"xml\"><arguments>"
              "<string>&lt;a b=&quot;1&quot;&gt;&amp;&apos;</string></arguments></invoke>");
    EXPECT_EQ(WriteInvoke("f", {}), "<invoke name=\"f\" returntype=\"xml\"></invoke>");
    EXPECT_EQ(WriteValue(FlashValue(1.0f / 3)), "<number>0.333333</number>") << "six significant digits";
    EXPECT_EQ(WriteValue(FlashValue(false)), "<false/>");
    EXPECT_EQ(WriteValue(FlashValue()), "<null/>");
    // Text that is no number reads as zero, not as null.
    EXPECT_EQ(ReadValue("<number>abc</number>"), FlashValue(0.0f));
    // Undoing the ampersand first would leave a complete less-than entity to be decoded a second
    // time.
    EXPECT_EQ(ReadValue("<string>&amp;lt;</string>"), FlashValue("&lt;", FlashValue::kWideString))
        << "the ampersand goes back last";
    EXPECT_TRUE(ReadValue("<array/>").isNull());
}

TEST(DirtyAreas, GrowToTheirUnionUntilTheyLeaveTheControl) {
    DirtyArea area(100, 50);
    EXPECT_TRUE(area.clean());
    area.invalidate({10, 10, 20, 20});
    area.invalidate({5, 15, 30, 18});
    // The union takes the smaller left and top and the larger right and bottom: min(10, 5),
    // min(10, 15), max(20, 30), max(20, 18).
    EXPECT_EQ(area.rect(), (DirtyArea::Rect{5, 10, 30, 20}));
    EXPECT_FALSE(area.totallyDirty());
    area.invalidate({90, 40, 101, 45});
    EXPECT_TRUE(area.totallyDirty()) << "past the right edge";
    EXPECT_EQ(area.rect(), (DirtyArea::Rect{0, 0, 100, 50}));
    area.invalidate({1, 1, 2, 2});
    EXPECT_EQ(area.rect(), (DirtyArea::Rect{0, 0, 100, 50})) << "nothing changes while wholly dirty";
    area.markClean();
    // Without markClean the area would still be wholly dirty, and the next check would pass
    // without testing the left edge.
    area.invalidate({-1, 0, 5, 5});
    EXPECT_TRUE(area.totallyDirty()) << "past the left edge";
}

TEST(DirtyAreas, AlphaFromTheTwoBackgrounds) {
    EXPECT_EQ(AlphaFromBlackAndWhite(120, 120), 255) << "the same on both: opaque";
    EXPECT_EQ(AlphaFromBlackAndWhite(0, 255), 0) << "black on black, white on white: see-through";
    // From black to white the result moves by 227 - 100 = 127, so alpha is 255 - 127 = 128.
    EXPECT_EQ(AlphaFromBlackAndWhite(100, 227), 128);
}

}  // namespace
}  // namespace mv2::menuhost
