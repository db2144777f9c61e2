/*
 * Checks the main movie alone, with the test playing the program: update messages go in as XML
 * strings, and the pages' requests come out as XML strings to be compared exactly. The boot and
 * splash tests create their own driver, while the others start from a fixture already on the main
 * menu. Taking the requests empties the driver's list, so each comparison covers only what was
 * emitted since the last take. A message that is read answers <null/>, a refused one
 * <string>failed</string>. Where a click follows an update, a frame is run first so the pages are
 * drawn in their new state.
 */
#include "mainapp/menus/page_ids.h"
#include "mainapp/menus/test_shell_movie.h"
#include "mainapp/menus/tests/movie_driver.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace mv2::menus {
namespace {

using Requests = std::vector<std::string>;

// The main movie on its main menu, booted, its boot request taken.
class MainMovie : public ::testing::Test {
protected:
    // The checks sit in SetUp because a fatal failure here keeps the test body from running. The
    // navigate update goes directly to the main menu, so these tests need not pass the splash
    // page.
    void SetUp() override {
        driver.frames(2);
        ASSERT_EQ(driver.takeRequests(), Requests{"<requestAction id=\"bootComplete\"/>"});
        ASSERT_EQ(driver.send("<dataUpdate id=\"navigate\" type=\"string\" value=\"mainMenuPage\" />"), "<null/>");
        driver.frames(2);
    }
    TestShellMovie& movie() { return driver.as<TestShellMovie>(); }
    const MenuSession& session() { return movie().session(); }

    MovieDriver driver;
};

TEST(MainMovieBoot, SendsBootCompleteOnceFromItsFirstFrame) {
    MovieDriver driver;
    EXPECT_TRUE(driver.requests.empty()) << "nothing before the host draws the movie";
    // Three frames, where one would do to get the request, show that later frames do not repeat
    // it.
    driver.frames(3);
    EXPECT_EQ(driver.takeRequests(), Requests{"<requestAction id=\"bootComplete\"/>"});
}

TEST(MainMovieBoot, SplashContinuesOnceTheProgramAllowsIt) {
    MovieDriver driver;
    driver.frames(2);
    // Drops the boot request, so the empty check below speaks for the Continue click alone.
    driver.takeRequests();
    ASSERT_EQ(driver.as<TestShellMovie>().session().page(), kSplashPage);
    // The click succeeds although the button is disabled: the result does not tell whether the
    // page acted on it, which is why the requests and the page are checked separately.
    ASSERT_TRUE(driver.click("Continue"));
    EXPECT_TRUE(driver.takeRequests().empty()) << "Continue is disabled before enableContinueFromSplash";
    EXPECT_EQ(driver.as<TestShellMovie>().session().page(), kSplashPage);

    driver.send("<dataUpdate id='enableContinueFromSplash' type='bool' value=\"true\" />");
    driver.frames();
    // The program presses Enter for an unattended peloton ride.
    driver.pressKey(ImGuiKey_Enter);
    // The page moves on along with its request; no navigate update is sent back to it here.
    EXPECT_EQ(
        driver.takeRequests(),
        Requests{"<requestAction id=\"navigate\"><param name=\"navID\" value=\"mainMenuPage\"/></requestAction>"});
    EXPECT_EQ(driver.as<TestShellMovie>().session().page(), kMainMenuPage);
}

TEST_F(MainMovie, ClicksEmitTheMainMenusRequests) {
    // Each row gives the widget, the exact requests in the order they are emitted, and the page
    // shown afterwards. Live Racing is the row with two requests, and its navigate must come
    // first.
    const struct {
        const char* widget;
        Requests sent;
        const char* page;
    } cases[] = {
        {"Race Now", {"<requestAction id=\"raceNow\"/>"}, kMainMenuPage},
        {"Quit", {"<requestAction id=\"quit\"/>"}, kMainMenuPage},
        {"Help", {"<requestAction id=\"help\"/>"}, kMainMenuPage},
        {"Visit Website", {"<requestAction id=\"visitWebsite\"/>"}, kMainMenuPage},
        {"Check for Updates", {"<requestAction id=\"updateSoftware\"/>"}, kMainMenuPage},
        {"Choose Course",
         {"<requestAction id=\"navigate\"><param name=\"navID\" value=\"coursePage\"/></requestAction>"},
         kCoursePage},
        {"Manage Profiles",
         {"<requestAction id=\"navigate\"><param name=\"navID\" value=\"profilePage\"/></requestAction>"},
         kProfilePage},
        {"Live Racing",
         {"<requestAction id=\"navigate\"><param name=\"navID\" value=\"liveRacingPage\"/></requestAction>",
          "<requestAction id=\"liveRacing\"/>"},
         kLiveRacingPage},
        {"Trelvan Sign In",
         {"<requestAction id=\"navigate\"><param name=\"navID\" value=\"trelvanSignInDialogBox\"/></requestAction>"},
         kSignInPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget);
        // An earlier row may have left the main menu, so each one starts by returning to it and
        // drawing it. A widget that is not found ends the whole loop, not just its row.
        driver.send("<dataUpdate id=\"navigate\" type=\"string\" value=\"mainMenuPage\" />");
        driver.frames();
        ASSERT_TRUE(driver.click(c.widget));
        EXPECT_EQ(driver.takeRequests(), c.sent);
        EXPECT_EQ(session().page(), c.page);
    }
}

TEST_F(MainMovie, PushedValuesChangeWhatThePagesShow) {
    // One message holding several updates, as the settings push wraps them.
    ASSERT_EQ(
        driver.send("<dataUpdates>\n\t<dataUpdate id=\"versionText\" type=\"string\" value=\"2.0 &lt;b&gt; %s ##x\" />"
                    "\n\t<dataUpdate id=\"signInStatus\" type=\"string\" value=\"signedIn\" />\n</dataUpdates>"
                    "<dataUpdate id=\"emailAddress\" type=\"string\" value=\"Ann &amp; Bo\" />\n"),
        "<null/>");
    driver.frames();
    // The entities are decoded to <b>, while %s and ## must come through untouched. ImGui gives
    // both a meaning: %s in format strings, and ## in labels, where it hides the text after it.
    EXPECT_EQ(movie().mainMenu().versionText(), "2.0 <b> %s ##x") << "shown as the text it is";
    // This update stood beside the dataUpdates wrapper rather than inside it, so one call may
    // carry several top-level elements.
    EXPECT_EQ(movie().mainMenu().onlineName(), "Ann & Bo");
    // A stringNode carries its value as element text instead of an attribute. Inside CDATA the <
    // and & need no escaping, and the line break is kept.
    driver.send(
        "<dataUpdate id=\"creditsText\" type=\"stringNode\"><![CDATA[Movantris 2 KT\nBuilt with <tinyxml2> & ImGui.]]>"
        "</dataUpdate>");
    EXPECT_EQ(movie().mainMenu().creditsText(), "Movantris 2 KT\nBuilt with <tinyxml2> & ImGui.");
    // The widget is still found by its signed-out name, and the same click that opens the sign-in
    // page in the table above now asks for signOut.
    ASSERT_TRUE(driver.click("Trelvan Sign In")) << "the sign-in entry reads Sign Out while signed in";
    EXPECT_EQ(driver.takeRequests(), Requests{"<requestAction id=\"signOut\"/>"});

    driver.send(
        "<dataUpdate id=\"loadingCourseStatusText\" type=\"string\" value=\"Loading Lake Loop\" />"
        "<dataUpdate id=\"loadingCourseProgress\" type=\"int\" value=\"40\" />"
        "<dataUpdate id=\"navigate\" type=\"string\" value=\"loadingCoursePage\" />");
    driver.frames();
    EXPECT_EQ(session().page(), kLoadingCoursePage);
    EXPECT_EQ(movie().loading().statusText(), "Loading Lake Loop");
    // The progress arrives as a percentage and is kept as a fraction: 40 becomes 0.4.
    EXPECT_FLOAT_EQ(movie().loading().progress(), 0.4f);
    driver.send("<dataUpdate id=\"loadingCourseProgress\" type=\"int\" value=\"101\" />");
    // Capped at the full bar, not 1.01. The new value can be read right after the send, without a
    // frame.
    EXPECT_FLOAT_EQ(movie().loading().progress(), 1.0f) << "101 is the program's loaded";
}

TEST_F(MainMovie, RefusesWhatItCannotReadAndChangesNothing) {
    // A known value that must survive every refusal below; the update rows that carry a value for
    // it try to replace it with "lost".
    driver.send("<dataUpdate id=\"versionText\" type=\"string\" value=\"kept\" />");
    // The last row shows that a message is taken whole or not at all: its first update is valid,
    // yet the missing id in the second keeps both from being applied.
    const struct {
        const char* name;
        std::string call;
    } cases[] = {
        {"not XML", "<dataUpdate id=\"versionText\" type=\"string\" value=\"lost\""},
        {"no element", "just text"},
        {"empty", ""},
        {"another element", "<requestAction id=\"raceNow\"/>"},
        {"no id", "<dataUpdate type=\"string\" value=\"lost\" />"},
        {"a good update beside a bad one",
         "<dataUpdate id=\"versionText\" type=\"string\" value=\"lost\" /><dataUpdate value=\"x\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row so that the count of one belongs to that row's message.
        driver.log.clear();
        EXPECT_EQ(driver.send(c.call), "<string>failed</string>");
        EXPECT_EQ(driver.log.size(), 1u) << "one log line names the refusal";
        EXPECT_EQ(movie().mainMenu().versionText(), "kept");
        EXPECT_EQ(session().page(), kMainMenuPage);
    }
    driver.log.clear();
    // These calls bypass the driver's send to test the envelope around a message: a function name
    // that is not accepted, a call without its argument, and XML cut off midway. Each adds one log
    // line, hence three.
    EXPECT_EQ(movie().callFunction("<invoke name=\"playMovie\" returntype=\"xml\"></invoke>"),
              "<string>failed</string>");
    EXPECT_EQ(movie().callFunction("<invoke name=\"sendToActionScript\" returntype=\"xml\"></invoke>"),
              "<string>failed</string>");
    EXPECT_EQ(movie().callFunction("<invoke name=\"sendToActionScript"), "<string>failed</string>");
    EXPECT_EQ(driver.log.size(), 3u);
}

TEST_F(MainMovie, AMessageBoxHoldsThePageUntilClosed) {
    driver.send(
        "<dataUpdate id='messageBox' iconID=\"error\" title=\"Movantris 2 KT\" >\n<message>\n"
        "Voice Chat is not supported for LAN sessions.\n</message>\n</dataUpdate>");
    driver.frames(2);
    const MenuMessageBox* box = session().messageBox();
    // Fatal, since the pointer is dereferenced next. It is not used again after OK, when the
    // session no longer has a box.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon, "error");
    EXPECT_EQ(box->title, "Movantris 2 KT");
    // The line breaks around the text inside the message element are trimmed off.
    EXPECT_EQ(box->message, "Voice Chat is not supported for LAN sessions.");

    ASSERT_TRUE(driver.click("Race Now"));
    EXPECT_TRUE(driver.takeRequests().empty()) << "the page under the box takes no click";
    ASSERT_TRUE(driver.click("OK"));
    EXPECT_EQ(session().messageBox(), nullptr);
    ASSERT_TRUE(driver.click("Race Now"));
    // The exact match also shows that closing the box with OK emitted no request of its own.
    EXPECT_EQ(driver.takeRequests(), Requests{"<requestAction id=\"raceNow\"/>"});
}

TEST_F(MainMovie, ThePointerIsOverTheMenusWhereTheyDraw) {
    // Both points share the same height, so only the horizontal position decides: 480 falls on the
    // drawn menus and 961 does not.
    EXPECT_TRUE(movie().isPointOver(480, 300));
    EXPECT_FALSE(movie().isPointOver(961, 300));
}

}  // namespace
}  // namespace mv2::menus
