// The in-game items: their movies as the program's item list names them, and what
// their buttons ask of the program.
#include "mainapp/menus/in_game_items.h"
#include "mainapp/menus/menu_movies.h"
#include "mainapp/menus/tests/movie_driver.h"
#include "mainapp/src/interface/in_game_ui_config.h"

#include <gtest/gtest.h>

namespace mv2::menus {
namespace {

using Requests = std::vector<std::string>;

// Each case builds its own driver, so no click or request carries over to the next. The menu movie
// appears twice because it has two buttons with different requests.
TEST(InGameItems, ButtonsOpenAndCloseTheMenu) {
    const struct {
        const char* file;
        const char* button;
        const char* request;
    } cases[] = {
        {kInGameButtonFile, "Menu", "<requestAction id=\"expandInGameUI\"/>"},
        {kInGameMenuFile, "Male rider", "<requestAction id=\"switchToMale\"/>"},
        {kInGameMenuFile, "Female rider", "<requestAction id=\"switchToFemale\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        MovieDriver driver(c.file, 150, 45);
        // Two frames give a movie that sends something on its first draw the chance to do so
        // before the requests are checked.
        driver.frames(2);
        EXPECT_TRUE(driver.requests.empty()) << "only the main movie boots";
        ASSERT_TRUE(driver.click(c.button));
        EXPECT_EQ(driver.takeRequests(), Requests{c.request});
        EXPECT_TRUE(driver.movie().isPointOver(10, 10));
        // The movie is 150 wide, so x = 200 lies beyond its right edge while (10, 10) lies inside.
        EXPECT_FALSE(driver.movie().isPointOver(200, 10)) << "outside the item's frame";
        // The text breaks off inside the tag. The call has to answer with a failure and leave
        // exactly one line in the log.
        EXPECT_EQ(driver.send("<dataUpdate"), "<string>failed</string>");
        EXPECT_EQ(driver.log.size(), 1u);
    }
}

// Reads the real configuration, whose path the build supplies, and checks it against the movies
// the library registers. A file renamed on one side only fails here.
TEST(InGameItems, TheShippedItemListNamesTheShippedMovies) {
    mainapp::InGameUIItems items;
    ASSERT_TRUE(mainapp::LoadInGameUIConfig(MV2_IN_GAME_UI_CONFIG, items));
    menuhost::MovieLibrary library;
    AddMenuMovies(library);
    ASSERT_EQ(items.size(), 2u);
    for (const auto& [id, item] : items) {
        SCOPED_TRACE(item.name);
        EXPECT_TRUE(library.has(item.file)) << item.file;
        EXPECT_TRUE(item.clickable);
    }
    EXPECT_TRUE(items.at(1).visibleUponLoad) << "the first item shows when a ride starts";
    EXPECT_FALSE(items.at(1).isMenu);
    EXPECT_FALSE(items.at(2).visibleUponLoad);
    EXPECT_TRUE(items.at(2).isMenu) << "the open menu replaces the button";
    // On a screen 1200 high, an item 90 high that ends at the bottom edge starts at 1200 - 90 =
    // 1110.
    const mainapp::ItemPlacement button = mainapp::PlaceItem(items.at(1), 1920, 1200);
    EXPECT_EQ(button.height, 90);
    EXPECT_EQ(button.y, 1110) << "bottom aligned";
}

}  // namespace
}  // namespace mv2::menus
