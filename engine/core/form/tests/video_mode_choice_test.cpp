/*
 * A table of codes goes through ChooseVideoMode against two fixed mode lists, and each row checks
 * the returned choice as well as the two arguments changed in place. The row's adapter count
 * decides how many of the lists can be reached. A separate test hands FullScreenSize a text
 * without a size.
 */
#include "engine/core/form/video_mode_choice.h"

#include <gtest/gtest.h>

namespace mv2::core::testing {
namespace {

// The position in the list is the code's last two digits: code 2 picks the 1024 x 768 entry here,
// and 102 picks 1680 x 1050 in the next list.
const std::vector<std::string> kAdapter0 = {"* windowed *", "32bit:  800 x  600 (Fullscreen)",
                                            "32bit: 1024 x  768 (Fullscreen)"};
const std::vector<std::string> kAdapter1 = {"* windowed *", "16bit: 1280 x 1024 (Fullscreen)",
                                            "32bit: 1680 x 1050 (Fullscreen)"};

TEST(VideoModeChoice, CodesResolveAgainstTheAdaptersLists) {
    struct Case {
        const char* name;
        int screenRes;
        int adapters;  // usable adapters with lists
        bool sixteenBitWindowed;
        std::string text;
        int width, height;
        int screenResAfter, uiVideoModeAfter;
    } cases[] = {
        {"windowed on adapter 0", 0, 2, false, "* windowed *", 0, 0, 0, 7},
        {"full screen on adapter 0", 2, 2, false, "32bit: 1024 x  768 (Fullscreen)", 1024, 768, 2, 7},
        {"800 x 600 keeps its blanks", 1, 2, false, "32bit:  800 x  600 (Fullscreen)", 800, 600, 1, 7},
        {"full screen on adapter 1", 102, 2, false, "32bit: 1680 x 1050 (Fullscreen)", 1680, 1050, 102, 7},
        {"past the list: the adapter's window", 3, 2, false, "* windowed *", 0, 0, 0, 7},
        {"past adapter 1's list", 105, 2, false, "* windowed *", 0, 0, 100, 7},
        {"no adapter 1", 105, 1, false, "* windowed *", 0, 0, 0, 0},
        {"no usable adapter", 2, 0, false, "* windowed *", 0, 0, 0, 0},
        {"a 16-bit mode where it is asked for", 101, 2, false, "16bit: 1280 x 1024 (Fullscreen)", 1280, 1024, 101, 7},
        {"a 16-bit mode starts windowed on a switch", 101, 2, true, "* windowed *", 0, 0, 0, 0},
        {"a negative code", -3, 2, false, "* windowed *", 0, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ChooseVideoMode can only leave uiVideoMode alone or set it to 0, so starting at 7 tells
        // the two apart.
        int screenRes = c.screenRes, uiVideoMode = 7;
        auto lists = [&](int adapter) -> const std::vector<std::string>* {
            if (adapter >= c.adapters) return nullptr;
            return adapter == 0 ? &kAdapter0 : &kAdapter1;
        };
        VideoModeChoice choice = ChooseVideoMode(screenRes, uiVideoMode, c.adapters > 0, lists, c.sixteenBitWindowed);
        EXPECT_EQ(choice.text, c.text);
        EXPECT_EQ(choice.fullScreen, c.width > 0);
        EXPECT_EQ(choice.width, c.width);
        EXPECT_EQ(choice.height, c.height);
        EXPECT_EQ(screenRes, c.screenResAfter);
        EXPECT_EQ(uiVideoMode, c.uiVideoModeAfter);
    }
}

TEST(VideoModeChoice, ASizeTextTooShortGivesNoSize) {
    // Starting at -1 proves that both outputs are written. "32bit" has five characters and no "x",
    // so neither number is looked for.
    int width = -1, height = -1;
    FullScreenSize("32bit", width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

}  // namespace
}  // namespace mv2::core::testing
