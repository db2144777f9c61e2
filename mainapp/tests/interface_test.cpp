// The menus' message formats: the data-update writer, the in-game items' file and
// their placement.

#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/interface/in_game_ui_config.h"
#include "mainapp/src/interface/menu_messages.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

namespace mv2::mainapp {
namespace {

// Each value becomes one self-closing dataUpdate element, with the id given first and the value
// written as text whatever its type.
TEST(DataUpdates, SingleValues) {
    EXPECT_EQ(FormatBoolDataUpdate("metric", true), "<dataUpdate id=\"metric\" type=\"bool\" value=\"true\" />");
    EXPECT_EQ(FormatIntDataUpdate("laps", -3), "<dataUpdate id=\"laps\" type=\"int\" value=\"-3\" />");
    // The last argument is the number of decimals: 2.5 with 4 gives 2.5000, and 2.46 with 1 is
    // rounded to 2.5, not cut to 2.4.
    EXPECT_EQ(FormatFloatDataUpdate("miles", 2.5f, 4), "<dataUpdate id=\"miles\" type=\"float\" value=\"2.5000\" />");
    EXPECT_EQ(FormatFloatDataUpdate("miles", 2.46f, 1), "<dataUpdate id=\"miles\" type=\"float\" value=\"2.5\" />");
    EXPECT_EQ(FormatFloatDataUpdate("miles", 12.5f, 1), "<dataUpdate id=\"miles\" type=\"float\" value=\"12.5\" />")
        << "%3.1f widens for a longer number";
    // The name holds all five characters XML reserves. The double quotes matter most, because the
    // value itself stands between double quotes and a raw one would end it early.
    EXPECT_EQ(FormatStringDataUpdate("name", "Ann \"Quick\" <O'Neil> & co"),
              "<dataUpdate id=\"name\" type=\"string\" value=\"Ann &quot;Quick&quot; &lt;O&apos;Neil&gt; &amp; co\" />")
        << "a name from the network cannot break the element";
}

// In the plain form (Begin(false)) there is no outer dataUpdates element. BeginArray starts the
// text afresh, so the value added before it is lost, and the last line ends without a newline.
TEST(DataUpdates, APlainListAsTheSettingsPushBuildsIt) {
    DataUpdateWriter writer;
    writer.Begin(false);
    writer.AddArrayInt("left over", 1);
    writer.BeginArray("sampleRateList");
    // The first name is the element's tag and the first value goes to the attribute named by the
    // last argument; the other names pair with their values. Here that gives sampleRate with id
    // 1sec and label "1 second", closed at once because of the false.
    writer.AddItem({"sampleRate", "label"}, {"1sec", "1 second"}, false, "id");
    writer.AddItem({"sampleRate", "label"}, {"5sec", "5 seconds"}, false, "id");
    writer.EndArray();
    writer.End();
    EXPECT_EQ(writer.text(),
              "<dataUpdate id=\"sampleRateList\" type=\"array\" >\n"
              "\t<sampleRate id=\"1sec\" label=\"1 second\" />\n"
              "\t<sampleRate id=\"5sec\" label=\"5 seconds\" />\n"
              "</dataUpdate>")
        << "the plain form's array starts the message";
}

// Begin(true) puts everything inside a dataUpdates element, one tab deeper than the plain form.
TEST(DataUpdates, AWrappedItemWithParameters) {
    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("equipmentList");
    // With true the element stays open for its parameters. EndParams writes the closing tag from
    // the name it is given, so that name has to match the "equipment" given here.
    writer.AddItem({"equipment", "label"}, {"7", "Computrainer"}, true, "id");
    writer.BeginParams();
    // This param also stays open, until EndParam, so that the port elements can lie inside it.
    writer.BeginParamWithAttribute("portList", "selectedIndex", 1);
    writer.AddElement("port", "1", "label", "COM1");
    writer.EndParam();
    // A string parameter carries no type attribute, while bool and float ones do. The float has
    // four decimals, so 154.322 is written as 154.3220.
    writer.AddParamString("grade", "5%");
    writer.AddParamBool("steering", false);
    writer.AddParamFloat("weight", 154.322f);
    writer.EndParams("equipment");
    // Added while the array is still open, the value lands before the array's closing tag, but
    // with the indentation of a top-level update. In this form nothing already written is dropped.
    writer.AddArrayString("status", "ok");
    writer.EndArray();
    writer.End();
    EXPECT_EQ(writer.text(),
              "<dataUpdates>\n"
              "\t<dataUpdate id=\"equipmentList\" type=\"array\" >\n"
              "\t\t<equipment id=\"7\" label=\"Computrainer\">\n"
              "\t\t\t<params>\n"
              "\t\t\t\t<param id=\"portList\" selectedIndex=\"1\">\n"
              "\t\t\t\t\t<port id=\"1\" label=\"COM1\" />\n"
              "\t\t\t\t</param>\n"
              "\t\t\t\t<param id=\"grade\" value=\"5%\" />\n"
              "\t\t\t\t<param id=\"steering\" type=\"bool\" value=\"false\" />\n"
              "\t\t\t\t<param id=\"weight\" type=\"float\" value=\"154.3220\" />\n"
              "\t\t\t</params>\n"
              "\t\t</equipment>\n"
              "\t<dataUpdate id=\"status\" type=\"string\" value=\"ok\" />\n"
              "\t</dataUpdate>\n"
              "</dataUpdates>");
}

// Item 1 sets clickable to false although it is a menu, item 2 has a visibleUponLoad that is
// neither true nor false, and the last three items are ones the reader has to drop: a repeated id,
// no settings, no id.
const char* kConfig = R"(<?xml version="1.0"?>
<InGameUI>
  <items>
    <item id="1">
      <setting name="name" value="RideMenu"/>
      <setting name="file" value="RideMenu.swf"/>
      <setting name="isMenu" value="true"/>
      <setting name="clickable" value="false"/>
      <setting name="x" value="480"/>
      <setting name="y" value="300"/>
      <setting name="width" value="480"/>
      <setting name="height" value="150"/>
    </item>
    <item id="2">
      <setting name="name" value="Stats"/>
      <setting name="yRelativeToTop" value="false"/>
      <setting name="y" value="10"/>
      <setting name="height" value="60"/>
      <setting name="visibleUponLoad" value="no"/>
      <setting name="relativeTo3DViewport" value="false"/>
    </item>
    <item id="1"><setting name="name" value="Second one"/></item>
    <item id="3"/>
    <item><setting name="name" value="no id"/></item>
  </items>
</InGameUI>
)";

TEST(InGameItems, AreReadAndPlacedOnTheWindow) {
    mv2::testing::TempDataRoot root;
    const std::filesystem::path file = root.writeFile("InGameUIConfig.xml", kConfig);
    InGameUIItems items;
    // Entry 0 is put in before loading, to show that the reader adds to the map it is given and
    // does not clear it first.
    items[0].name = "MainUI";
    ASSERT_TRUE(LoadInGameUIConfig(file, items));
    ASSERT_EQ(items.size(), 3u) << "the main item and 1 and 2; a repeated id, an empty item and one without id go";
    EXPECT_EQ(items[0].name, "MainUI") << "an id already known is kept";
    const InGameUIItem& menu = items[1];
    EXPECT_EQ(menu.name, "RideMenu") << "the first of two items with one id wins";
    EXPECT_TRUE(menu.isMenu);
    EXPECT_TRUE(menu.clickable) << "a menu is always clickable";
    const InGameUIItem& stats = items[2];
    EXPECT_FALSE(stats.yRelativeToTop);
    EXPECT_TRUE(stats.visibleUponLoad) << "only \"false\" hides an item at load";
    EXPECT_FALSE(stats.relativeTo3DViewport);
    EXPECT_FALSE(stats.clickable);

    // Positions and sizes in the file are meant for a 960 x 600 window. At 1920 x 1200 both
    // factors are 2, so x 480 becomes 960, y 300 becomes 600 and the height 150 becomes 300.
    const ItemPlacement m = PlaceItem(menu, 1920, 1200);
    EXPECT_EQ(m.x, 960);
    EXPECT_EQ(m.y, 600) << "y from the top, scaled by the height over 600";
    EXPECT_EQ(m.width, 960);
    EXPECT_EQ(m.height, 300);
    // The height is 60 * 500 / 600 = 50, and with yRelativeToTop false the item sits on the bottom
    // edge: 500 - 50 = 450. Its y of 10 plays no part.
    const ItemPlacement s = PlaceItem(stats, 800, 500);
    EXPECT_EQ(s.height, 50);
    EXPECT_EQ(s.y, 450) << "bottom aligned whatever its y";

    EXPECT_FALSE(LoadInGameUIConfig(root.writeFile("bad.xml", "<InGameUI><items>"), items));
    EXPECT_EQ(items.size(), 3u) << "a broken file changes nothing";
}

TEST(MenuMessages, AMessageBoxCarriesItsIconTitleAndEscapedText) {
    EXPECT_EQ(
        MessageBoxUpdate("The selected server is not responding; please try another server.", 16, "Movantris 2 KT"),
        "<dataUpdate id='messageBox' iconID=\"error\" title=\"Movantris 2 KT\" >\n<message>\n"
        "The selected server is not responding; please try another server.\n</message>\n</dataUpdate>");
    // The icon name follows from the number: 16 gives error, 48 warning and 64 info. Another
    // number, such as 32, still makes a message, with an empty iconID.
    EXPECT_NE(MessageBoxUpdate("x", 48, "t").find("iconID=\"warning\""), std::string::npos);
    EXPECT_NE(MessageBoxUpdate("x", 64, "t").find("iconID=\"info\""), std::string::npos);
    EXPECT_NE(MessageBoxUpdate("x", 32, "t").find("iconID=\"\""), std::string::npos);
    EXPECT_NE(MessageBoxUpdate("<Bob> left", 16, "A&B").find("title=\"A&amp;B\" >\n<message>\n&lt;Bob&gt; left\n"),
              std::string::npos);
}

// The relay remembers the last value it sent and answers two things for each progress: an update
// to send, if there is one, and whether the menus' time may go on.
TEST(MenuMessages, TheLoadingProgressGoesOutOnceEachUntilTheRideIsReady) {
    LoadingProgressRelay relay;
    auto step = relay.next(0);
    EXPECT_FALSE(step.update) << "nothing new to say";
    EXPECT_TRUE(step.menusAdvance);
    step = relay.next(40);
    EXPECT_EQ(step.update, FormatIntDataUpdate("loadingCourseProgress", 40));
    EXPECT_FALSE(relay.next(40).update) << "the same value goes out once";
    step = relay.next(100);
    EXPECT_TRUE(step.update);
    EXPECT_TRUE(step.menusAdvance) << "100 still lets the menus' time pass";
    step = relay.next(101);
    EXPECT_FALSE(step.update);
    EXPECT_FALSE(step.menusAdvance) << "once the ride is ready it has the time";

    // After a reset nothing counts as sent, so a first 101 does go out. Above, the same 101 was
    // held back because 40 and 100 had gone before it.
    relay.reset();
    step = relay.next(101);
    EXPECT_EQ(step.update, FormatIntDataUpdate("loadingCourseProgress", 101)) << "a ride ready at once is told so";
    step = relay.next(101);
    EXPECT_FALSE(step.update);
    EXPECT_FALSE(step.menusAdvance);
}

}  // namespace
}  // namespace mv2::mainapp
