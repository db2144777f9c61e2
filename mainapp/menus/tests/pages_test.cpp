// The main movie's pages: what the program's lists make them show, and what a
// click on them asks of the program. The lists are written with the program's own
// writer, so a misreading of its format shows here.
#include "mainapp/menus/page_ids.h"
#include "mainapp/menus/test_shell_movie.h"
#include "mainapp/menus/tests/movie_driver.h"
#include "mainapp/src/interface/data_update_writer.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace mv2::menus {
namespace {

using mainapp::DataUpdateWriter;
using mainapp::FormatBoolDataUpdate;
using mainapp::FormatIntDataUpdate;
using mainapp::FormatStringDataUpdate;
using Requests = std::vector<std::string>;

// The program's own way to change the page, so the tests need no menu clicks to reach it.
std::string navigate(const char* page) { return FormatStringDataUpdate("navigate", page); }

// Builds the exact text a movie should send, with the parameters in the order given, since the
// tests compare whole strings. Values are inserted unescaped: a name with "&" must be passed as
// "&amp;". Without parameters the element closes itself.
std::string action(const std::string& id, const std::vector<std::pair<std::string, std::string>>& params = {}) {
    if (params.empty()) return "<requestAction id=\"" + id + "\"/>";
    std::string text = "<requestAction id=\"" + id + "\">";
    for (const auto& [name, value] : params) text += "<param name=\"" + name + "\" value=\"" + value + "\"/>";
    return text + "</requestAction>";
}

// The same for a dataUpdate. It keeps separate opening and closing tags even without parameters,
// so an expected empty element has to be written out by hand.
std::string update(const std::string& id, const std::vector<std::pair<std::string, std::string>>& params) {
    std::string text = "<dataUpdate id=\"" + id + "\">";
    for (const auto& [name, value] : params) text += "<param name=\"" + name + "\" value=\"" + value + "\"/>";
    return text + "</dataUpdate>";
}

// The main movie booted and on `page`, with the requests so far taken.
class Pages : public ::testing::Test {
protected:
    void open(const char* page) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(driver.send(navigate(page)), "<null/>");
        // Draws the new page so its widgets can be found, then throws away what was sent so far,
        // including the message from the first frame. Later comparisons start from an empty list.
        driver.frames(2);
        driver.takeRequests();
    }
    // The frame after the text matters: click looks widgets up in the last frame drawn, so a new
    // list entry can be found only once it has been drawn.
    void push(const std::string& text) {
        ASSERT_EQ(driver.send(text), "<null/>") << text;
        driver.frames();
    }
    // Opens the combo `label` and picks its entry `index`.
    void pick(const std::string& label, int index) {
        // The entries of an open combo are found as "label#index", counted from 0. They exist only
        // while the combo is open, hence the frame between the two clicks.
        ASSERT_TRUE(driver.click(label)) << label;
        driver.frames();
        ASSERT_TRUE(driver.click(label + "#" + std::to_string(index))) << label << " has no entry " << index;
    }
    TestShellMovie& movie() { return driver.as<TestShellMovie>(); }

    // Built with the default file, the main movie. The test framework makes a new fixture for each
    // test, so each one starts with a freshly loaded movie.
    MovieDriver driver;
};

// No list is pushed here, so the pages must draw and react with nothing but empty values. The last
// case names a page the movie does not know and expects the main menu, recognised by its Race Now
// button.
TEST_F(Pages, EveryPageDrawsAndLeavesWithoutTheProgramsLists) {
    const struct {
        const char* page;
        const char* widget;
        std::string sent;
    } cases[] = {
        {kCoursePage, "Done", action("navigate", {{"navID", "mainMenuPage"}})},
        {kRiderPage, "Choose Folder", action("customTextureFolder")},
        {kRiderPage, "Done", action("navigate", {{"navID", "mainMenuPage"}})},
        {kPacerPage, "Done", action("navigate", {{"navID", "mainMenuPage"}})},
        {kEquipmentPage, "Done", action("navigate", {{"navID", "mainMenuPage"}})},
        {kSettingsPage, "Done", action("navigate", {{"navID", "mainMenuPage"}})},
        {kProfilePage, "Done", action("navigate", {{"navID", "mainMenuPage"}})},
        {kSignInPage, "Close", action("navigate", {{"navID", "mainMenuPage"}})},
        {kLiveRacingPage, "Refresh", action("refreshServerList")},
        {kLiveRacingPage, "Back", action("navigate", {{"navID", "mainMenuPage"}})},
        {kStagingPage, "Leave", action("navigate", {{"navID", "mainMenuPage"}})},
        {"aPageOfAnotherRelease", "Race Now", action("raceNow")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.widget);
        // Opened anew for each case, since the case before may have left the page.
        open(c.page);
        ASSERT_TRUE(driver.click(c.widget));
        EXPECT_EQ(driver.takeRequests(), Requests{c.sent});
    }
    open(kSettingsPage);
    ASSERT_TRUE(driver.click("Sound"));
    // The program has sent no value for this flag. It reads as false, so the click asks for true.
    // No extra frame is needed after choosing the section, because its rows are drawn in the same
    // frame as the click.
    ASSERT_TRUE(driver.click("Ambient sounds"));
    EXPECT_EQ(driver.takeRequests(), Requests{update("setEnableAmbientSounds", {{"enableAmbientSounds", "true"}})});
}

// Two courses as the course list builder writes them; the second course's name
// holds what ImGui would read as an id or a format.
std::string courseList() {
    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("courseList");
    const char* names[] = {"Lake Loop", "Hill ##2 100%s"};
    for (int i = 0; i < 2; ++i) {
        // Gives "RW2-001" and "RW2-002", and the path ids are built on them, so a path read from
        // the wrong course would show in its id.
        const std::string id = "RW2-00" + std::to_string(i + 1);
        // The second course differs from the first in distance and installed state. The true goes
        // with items that are filled by BeginParams and EndParams; items without parameters pass
        // false.
        writer.AddItem({"course", "imageLabel", "imageUrl", "listLabel", "distance", "isInstalled"},
                       {id, names[i], "images/" + id + ".png", names[i], i ? "3.10" : "12.40", i ? "false" : "true"},
                       true, "id");
        writer.BeginParams();
        // The selected path equals the course's position, so the second course has its second
        // path, the short one, selected.
        writer.BeginParamWithAttribute("pathList", "selectedIndex", i);
        writer.AddElement("path", id + "-EntireCourse", "label", "Entire Course");
        writer.AddElement("path", id + "-Short", "label", "Short");
        writer.EndParam();
        writer.AddParamBool("reverseDirection", i == 1);
        writer.AddParamBool("turnAroundAtEnd", false);
        // The list spells this parameter "3rdPerson", while the page sends it back as
        // "thirdPerson". Both spellings have to stay as they are.
        writer.AddParamBool("3rdPerson", true);
        writer.AddParamBool("showHandleBars", false);
        writer.AddParamBool("bikesCrashCars", false);
        writer.AddParamBool("useDrafting", true);
        writer.AddParamBool("onlyDraftLiveRiders", false);
        writer.AddParamBool("showMotocam", false);
        writer.AddParamFloat("startAtInMiles", 0.5f);
        writer.EndParams("course");
    }
    writer.EndArray();
    // Makes the second course the current one, so a page that ignored the index and used 0 would
    // fail.
    writer.AddArrayInt("currentCourseIndex", 1);
    writer.End();
    return writer.text();
}

// First checks what the page read from the list, then what three kinds of click send: choosing a
// course, changing an option of the ride, and changing one of the course parameters.
TEST_F(Pages, CoursePageShowsTheCourseListAndAsksForChoices) {
    open(kCoursePage);
    push(courseList());
    const auto courses = movie().course().courses();
    ASSERT_EQ(courses.size(), 2u);
    EXPECT_EQ(courses[1].label, "Hill ##2 100%s");
    EXPECT_FALSE(courses[1].installed);
    EXPECT_EQ(courses[1].paths.selected, 1);
    ASSERT_EQ(courses[1].paths.entries.size(), 2u);
    EXPECT_EQ(courses[1].paths.entries[1].id, "RW2-002-Short");
    EXPECT_TRUE(courses[1].reverseDirection);
    EXPECT_TRUE(courses[1].thirdPerson);
    EXPECT_FLOAT_EQ(courses[1].startAtInMiles, 0.5f);
    EXPECT_EQ(movie().course().currentCourse(), 1);

    ASSERT_TRUE(driver.click("course#0"));
    EXPECT_EQ(driver.takeRequests(), Requests{action("selectCourse", {{"courseIndex", "0"}})})
        << "a course alone goes as the two-parameter request";
    // The request still names course 1 although course 0 was just clicked, because the program has
    // not yet sent a new current course. The other fields repeat what the list gave for course 1,
    // and only turnAroundAtEnd is flipped from false to true.
    ASSERT_TRUE(driver.click("Turn around at the end"));
    EXPECT_EQ(driver.takeRequests(), Requests{update("selectCourse", {{"courseIndex", "1"},
                                                                      {"pathIndex", "1"},
                                                                      {"reverseDirection", "true"},
                                                                      {"turnAroundAtEnd", "true"},
                                                                      {"showHandleBars", "false"},
                                                                      {"thirdPerson", "true"}})});
    // This group travels under its own id. Drafting was true in the list and goes out as false,
    // and the start of 0.5 is written with four decimals.
    ASSERT_TRUE(driver.click("Drafting"));
    EXPECT_EQ(driver.takeRequests(), Requests{update("setCourseParams", {{"bikesCrashCars", "false"},
                                                                         {"useDrafting", "false"},
                                                                         {"onlyDraftLiveRiders", "false"},
                                                                         {"showMotocam", "false"},
                                                                         {"startAtInMiles", "0.5000"}})});
    ASSERT_TRUE(driver.click("Race Now"));
    EXPECT_EQ(driver.takeRequests(), Requests{action("raceNow")});
}

// Follows one edit from the first click to Enter, with an update from the program arriving in
// between.
TEST_F(Pages, ATypedValueGoesOutWhenTheRiderLeavesTheField) {
    open(kCoursePage);
    push(FormatIntDataUpdate("lapCount", 3));
    ASSERT_TRUE(driver.click("Laps"));
    // The typed text replaces the 3 in the field: the value sent at the end is 12, not 312.
    for (char c : std::string("12")) ImGui::GetIO().AddInputCharacter(c);
    driver.frames();
    EXPECT_TRUE(driver.takeRequests().empty()) << "nothing while the rider types";
    // Draws a frame with the new value while the field is being edited. If the field took it over,
    // Enter would send something other than 12.
    push(FormatIntDataUpdate("lapCount", 4));
    // Enter ends the edit, and this is the moment the value is sent.
    driver.pressKey(ImGuiKey_Enter);
    EXPECT_EQ(driver.takeRequests(), Requests{update("setLapCount", {{"lapCount", "12"}})})
        << "the draft stands while the field is edited, whatever the program sends meanwhile";
}

// Goes through the sections one after another. For a flag, a choice, a statistic and the video
// mode it checks that the update id and parameter name belong to that setting, since a wrong row
// in the settings table would still draw well.
TEST_F(Pages, SettingsAreSentByTheirOwnIds) {
    open(kSettingsPage);
    // One call may carry several updates side by side.
    push(FormatBoolDataUpdate("useSteering", false) + FormatIntDataUpdate("currentCrashActionIndex", 0));
    DataUpdateWriter writer;
    writer.Begin(false);
    writer.BeginArray("crashActionList");
    writer.AddItem({"device", "label"}, {"crash", "Crash"}, false, "id");
    writer.AddItem({"device", "label"}, {"deflect", "Deflect"}, false, "id");
    writer.EndArray();
    push(writer.text());

    ASSERT_TRUE(driver.click("Use steering"));
    EXPECT_EQ(driver.takeRequests(), Requests{update("setUseSteering", {{"useSteering", "true"}})});
    // What goes out is the position in the list, 1, and not the entry's id "deflect".
    pick("Crash action", 1);
    EXPECT_EQ(driver.takeRequests(), Requests{update("setCrashAction", {{"crashActionIndex", "1"}})});

    ASSERT_TRUE(driver.click("Statistics"));
    driver.frames();
    // No value was sent for this statistic, so it counts as off and the click switches it on.
    ASSERT_TRUE(driver.click("Lap"));
    EXPECT_EQ(driver.takeRequests(), Requests{update("setincludeStatLapStats", {{"includeStat", "true"}})});
    ASSERT_TRUE(driver.click("Change Folder"));
    EXPECT_EQ(driver.takeRequests(), Requests{action("doSaveLocation")});

    ASSERT_TRUE(driver.click("Display"));
    driver.frames();
    // The modes are nested in the adapter's item, as the paths are in a course, so the page has to
    // look them up through the current adapter.
    writer.Begin(false);
    writer.BeginArray("graphicsAdapterList");
    writer.AddItem({"adapter", "label"}, {"primary", "Primary Adapter"}, true, "id");
    writer.BeginParams();
    writer.BeginParamWithAttribute("videoModeList", "selectedIndex", 0);
    writer.AddElement("videoMode", "windowed", "label", "windowed");
    writer.AddElement("videoMode", "1024 x 768", "label", "1024 x 768 (Fullscreen)");
    writer.EndParam();
    writer.EndParams("adapter");
    writer.EndArray();
    push(writer.text() + FormatIntDataUpdate("currentGraphicsAdapterIndex", 0));
    // Picks the full-screen mode. The adapter index goes along unchanged, because the two are set
    // by one request.
    pick("Video mode", 1);
    EXPECT_EQ(driver.takeRequests(),
              Requests{action("setGraphicsAdapter", {{"videoModeIndex", "1"}, {"graphicsAdapterIndex", "0"}})});
    ASSERT_TRUE(driver.click("Done"));
    EXPECT_EQ(driver.takeRequests(), Requests{action("navigate", {{"navID", "mainMenuPage"}})});
}

// Profiles are addressed by name in the requests, so the second name holds an ampersand: it must
// arrive readable and go out escaped.
TEST_F(Pages, ProfilesAreManagedByName) {
    open(kProfilePage);
    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("userProfileList");
    for (const char* name : {"Ann", "Bo & Co"}) writer.AddItem({"userProfile", "label"}, {name, name}, false, "id");
    writer.EndArray();
    writer.AddArrayInt("currentUserProfileIndex", 0);
    writer.BeginArray("targetHRZones");
    for (const char* rate : {"190", "170", "150", "130", "100"}) writer.AddItem({"targetHR"}, {rate}, false, "rate");
    writer.EndArray();
    writer.End();
    // The date comes with colons and is shown with slashes.
    push(writer.text() + FormatStringDataUpdate("birthDate", "03:01:2004"));

    EXPECT_EQ(movie().profiles().birthDate(), "03/01/2004");
    // Only highlights the profile. The request follows from the button, as the single entry in the
    // comparison shows.
    ASSERT_TRUE(driver.click("profile#1"));
    ASSERT_TRUE(driver.click("Use This Profile"));
    EXPECT_EQ(driver.takeRequests(), Requests{action("changeSelectedUserProfile", {{"profileName", "Bo &amp; Co"}})});
    ASSERT_TRUE(driver.click("profile#1"));
    ASSERT_TRUE(driver.click("New profile name"));
    for (char c : std::string("Cy")) ImGui::GetIO().AddInputCharacter(c);
    driver.frames();
    // Ends the edit but sends nothing: the name waits on the page for the buttons. Both requests
    // below use it, so the first button must not clear it.
    driver.pressKey(ImGuiKey_Enter);
    ASSERT_TRUE(driver.click("Duplicate Profile"));
    ASSERT_TRUE(driver.click("Add Profile"));
    EXPECT_EQ(driver.takeRequests(), (Requests{action("duplicateUserProfile", {{"sourceUserProfileName", "Bo &amp; Co"},
                                                                               {"newUserProfileName", "Cy"}}),
                                               action("addNewUserProfile", {{"newUserProfileName", "Cy"}})}));

    // Index 1 is the second zone, so 170 becomes 175. The other four go out unchanged with it,
    // because the update holds the whole set.
    movie().profiles().setHeartRate(1, 175);
    EXPECT_EQ(driver.takeRequests(),
              Requests{"<dataUpdate id=\"setTargetHRZones\"><targetHR rate=\"190\"/><targetHR rate=\"175\"/>"
                       "<targetHR rate=\"150\"/><targetHR rate=\"130\"/><targetHR rate=\"100\"/></dataUpdate>"});
}

// The two accepted forms have two digits, two digits and four digits, with separators at the third
// and sixth place. The rest each break one rule: missing leading zeros, month 13, day 0, a short
// year, letters for digits, and ten characters with the separator in the wrong place.
TEST_F(Pages, ABirthDateGoesOutOnlyInTheFormThePositionsAreReadFrom) {
    open(kProfilePage);
    const struct {
        const char* text;
        bool sent;
    } cases[] = {{"03/01/2004", true},  {"12-31-1999", true}, {"3/1/2004", false},   {"13/01/2004", false},
                 {"03/00/2004", false}, {"03/01/04", false},  {"ab/cd/efgh", false}, {"0301/2004x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(movie().profiles().setBirthDate(c.text), c.sent);
        // An accepted date is sent just as typed, so "12-31-1999" keeps its hyphens. A refused one
        // must send nothing, not merely return false.
        const Requests expected = c.sent ? Requests{update("setBirthdate", {{"mmddyyyyDate", c.text}})} : Requests{};
        EXPECT_EQ(driver.takeRequests(), expected);
    }
}

// Any change to one pacer sends the full list again. The quotes in the first name check the way in
// and the way out: plain in the page, escaped in the request.
TEST_F(Pages, PacersAreSentAsTheWholeList) {
    open(kPacerPage);
    DataUpdateWriter writer;
    writer.Begin(true);
    // Left empty on purpose: with no earlier ride to follow, the type "pastPerformance" has to be
    // refused further down.
    writer.BeginArray("pastPerformanceList");
    writer.EndArray();
    writer.BeginArray("pacerList");
    writer.AddItem({"pacer", "type", "gender", "power"}, {"Watt \"W\"", "constantPower", "female", "200"}, false,
                   "name");
    // Has no power attribute, and the list sent back must not add one.
    writer.AddItem({"pacer", "type", "gender"}, {"Rabbit", "ultraRabbit", "male"}, false, "name");
    writer.EndArray();
    writer.End();
    push(writer.text());
    ASSERT_EQ(movie().pacers().pacers().size(), 2u);
    EXPECT_EQ(movie().pacers().pacers()[0].name, "Watt \"W\"");

    EXPECT_FALSE(movie().pacers().setType(1, "pastPerformance")) << "no ride to follow";
    EXPECT_TRUE(driver.takeRequests().empty());
    // The new pacer is the third, hence its name "Pacer 3". The two from the program go out before
    // it with their attributes unchanged.
    ASSERT_TRUE(driver.click("Add Pacer"));
    EXPECT_EQ(driver.takeRequests(),
              Requests{"<dataUpdate id=\"pacerList\">"
                       "<pacer name=\"Watt &quot;W&quot;\" type=\"constantPower\" gender=\"female\" power=\"200\"/>"
                       "<pacer name=\"Rabbit\" type=\"ultraRabbit\" gender=\"male\"/>"
                       "<pacer name=\"Pacer 3\" type=\"constantSpeed\" gender=\"male\" speed=\"15.0\"/>"
                       "</dataUpdate>"});
    // Each call removes whatever is first at that moment, so three calls take the list from three
    // pacers to none.
    movie().pacers().remove(0);
    movie().pacers().remove(0);
    movie().pacers().remove(0);
    EXPECT_EQ(driver.takeRequests().back(), "<dataUpdate id=\"pacerList\"/>") << "no pacers clears them all";

    // The text is the same as in the first push. The page must therefore notice that a list
    // arrived, not that its content differs.
    push(writer.text());
    EXPECT_EQ(movie().pacers().pacers().size(), 2u) << "the program's new list replaces the page's copy";
}

// Describes one machine with nested lists for port, person and resistance, and checks that a
// change sends just the fields that belong to it.
TEST_F(Pages, EquipmentChoicesNameTheMachinesOwnEntries) {
    open(kEquipmentPage);
    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("equipmentList");
    writer.AddItem({"equipment", "label"}, {"Erg", "Rowing Erg"}, true, "id");
    writer.BeginParams();
    writer.BeginParamWithAttribute("portList", "selectedIndex", 0);
    writer.AddElement("port", "COM 1", "label", "COM 1");
    writer.AddElement("port", "COM 3", "label", "COM 3");
    writer.EndParam();
    writer.BeginParamWithAttribute("personList", "selectedIndex", 0);
    writer.AddElement("person", "na", "label", "- not applicable -");
    writer.EndParam();
    writer.BeginParamWithAttribute("resistanceList", "selectedIndex", 0);
    writer.AddElement("resistance", "selfSetGrade", "label", "Movantris sets the grade");
    writer.AddElement("resistance", "constantGrade", "label", "Constant Grade");
    writer.EndParam();
    writer.AddParamString("grade", "2.5");
    // Stands for a machine without a wheel; the last check relies on the page leaving the field
    // out for -1.
    writer.AddParamString("wheelCircumference", "-1");
    writer.EndParams("equipment");
    writer.EndArray();
    writer.AddArrayBool("autoClock", true);
    writer.AddArrayBool("pauseEnabled", false);
    writer.End();
    push(writer.text() + FormatIntDataUpdate("currentEquipmentIndex", 0));

    const auto machines = movie().equipment().equipment();
    ASSERT_EQ(machines.size(), 1u);
    EXPECT_EQ(machines[0].grade, "2.5");
    EXPECT_EQ(machines[0].wheelCircumference, -1);
    EXPECT_TRUE(movie().equipment().autoClock());
    // The port is named by its id alone, while the resistance below goes out with both index and
    // id.
    pick("Port", 1);
    EXPECT_EQ(driver.takeRequests(), Requests{update("setEquipment", {{"portID", "COM 3"}})});
    pick("Resistance", 1);
    EXPECT_EQ(driver.takeRequests(),
              Requests{update("setEquipment", {{"resistanceIndex", "1"}, {"resistanceID", "constantGrade"}})});
    ASSERT_TRUE(driver.click("Pause when idle"));
    EXPECT_EQ(driver.takeRequests(), Requests{update("setPauseEnabled", {{"pauseEnabled", "true"}})});
    // The screen map holds what the last frame drew, so a null result means the field was not
    // drawn at all.
    EXPECT_EQ(driver.as<TestShellMovie>().screen().find("Wheel circumference (mm)"), nullptr)
        << "no wheel to set on this machine";
}

// The server is remembered by its id, not by its row, which the last step proves with a changed
// list.
TEST_F(Pages, LiveRacingListsServersAndJoinsTheChosenOne) {
    open(kLiveRacingPage);
    DataUpdateWriter writer;
    writer.Begin(false);
    writer.BeginArray("serverList");
    // The name holds characters that are special in XML, so the page must show it decoded.
    writer.AddItem({"server", "name", "ping", "players", "course"}, {"4", "Ann's <race>", "35", "2/8", "Lake"}, false,
                   "gameSpyID");
    writer.AddItem({"server", "name", "ping", "players", "course"}, {"7", "(NO NAME)", "Unknown", "0/0", "(NO MAP)"},
                   false, "gameSpyID");
    writer.EndArray();
    push(writer.text() + FormatBoolDataUpdate("liveRacingIsInternet", true) +
         FormatIntDataUpdate("micSensitivity", 40));
    EXPECT_EQ(movie().liveRacing().servers()[0].name, "Ann's <race>") << "names from the network shown as they are";

    ASSERT_TRUE(driver.click("Join"));
    EXPECT_TRUE(driver.takeRequests().empty()) << "no server chosen";
    ASSERT_TRUE(driver.click("server#1"));
    EXPECT_EQ(driver.takeRequests(), Requests{action("selectServer", {{"gameSpyID", "7"}})});
    // Sends nothing by itself. The choice shows up as spectatorHost in the join request, and again
    // in the host request below.
    ASSERT_TRUE(driver.click("Host as a spectator"));
    ASSERT_TRUE(driver.click("Join"));
    // Fields the program has sent nothing for go out as 0 or false. The sensitivity of 40 comes
    // from the push above.
    EXPECT_EQ(driver.takeRequests(), Requests{action("joinServer", {{"currentGameSpyID", "7"},
                                                                    {"currentMicDeviceIndex", "0"},
                                                                    {"useVoiceChat", "false"},
                                                                    {"currentPlaybackDeviceIndex", "0"},
                                                                    {"spectatorHost", "true"},
                                                                    {"micSensitivity", "40"},
                                                                    {"hostUseStaticCams", "false"}})});
    // The column number counts from 0, so Ping, the column after the name, is 1.
    ASSERT_TRUE(driver.click("Ping"));
    ASSERT_TRUE(driver.click("Host"));
    // The button carries this label because the program reported an Internet session; the click
    // asks for the other network.
    ASSERT_TRUE(driver.click("Internet (switch to LAN)"));
    EXPECT_EQ(driver.takeRequests(),
              (Requests{action("serverColumnHeaderClicked", {{"columnIndex", "1"}}),
                        action("hostServer", {{"spectatorHost", "true"}, {"hostUseStaticCams", "false"}}),
                        action("liveRacingUseLan")}));

    // The list sent again in another order keeps the server chosen by its id.
    writer.Begin(false);
    writer.BeginArray("serverList");
    writer.AddItem({"server", "name", "ping", "players", "course"}, {"7", "(NO NAME)", "Unknown", "0/0", "(NO MAP)"},
                   false, "gameSpyID");
    writer.EndArray();
    push(writer.text());
    // Server 7 was row 1 and is now row 0. A remembered row would point past the end of the list.
    EXPECT_EQ(movie().liveRacing().chosenServer(), 0);
}

// Takes one session through hosting and then joining. The updates are written out by hand, with
// single quotes, blanks around the equals sign and line breaks, because the reader has to cope
// with that form as well.
TEST_F(Pages, TheStagingRoomKeepsTheRaceAcrossTheHostsShortUpdates) {
    open(kMainMenuPage);
    // This update changes the page and the mode together, so no separate navigation follows.
    push("<dataUpdate id='gotoStaging' mode='host' />");
    EXPECT_EQ(movie().session().page(), kStagingPage);
    EXPECT_TRUE(movie().staging().hosting());
    push(
        "<dataUpdate id = 'stagingInfo'\n\tselectedCourseIndex=\"1\"\n\tselectedPathIndex=\"0\"\n\tlapCount=\"3\"\n"
        "\traceDistanceInMiles=\"0.0\"\n\tstartAtInMiles=\"1.5\"\n\tdisplayVoiceChatMessage=\"true\"\n/>");
    // Carries the number of people and nothing else. The fields of the update before must survive
    // it: if it replaced them, the lap count below would read 0 and not 3.
    push("<dataUpdate id='stagingInfo'\n\tpeopleInSession=\"2\"\n/>");
    DataUpdateWriter writer;
    writer.Begin(false);
    writer.BeginArray("stagingPlayerList");
    writer.AddItem({"player"}, {"Ann (me)"}, false, "name");
    writer.AddItem({"player"}, {"Bo (at: 0.3) using: Erg"}, false, "name");
    writer.EndArray();
    push(writer.text() + "<dataUpdate id='currentStagingPlayerIndex' type='int' value=\"0\" />");

    const StagingRace race = movie().staging().race();
    EXPECT_EQ(race.courseIndex, 1);
    EXPECT_EQ(race.lapCount, 3);
    EXPECT_FLOAT_EQ(race.startAtInMiles, 1.5f);
    EXPECT_EQ(movie().staging().peopleInSession(), 2);
    EXPECT_TRUE(movie().staging().voiceChatOff());

    ASSERT_TRUE(driver.click("player#1"));
    EXPECT_EQ(driver.takeRequests(), Requests{action("currentStagingPlayerIndex", {{"selectedIndex", "1"}})});
    // The program's index is still 0, so the 1 can only come from the rider's own pick.
    EXPECT_EQ(movie().staging().currentPlayer(), 1);
    ASSERT_TRUE(driver.click("Start Race"));
    EXPECT_EQ(driver.takeRequests(), Requests{action("stagingRaceNow")});
    // Starts from the race just read and changes only the laps, yet the request carries all five
    // fields.
    StagingRace longer = race;
    longer.lapCount = 5;
    movie().staging().setRace(longer);
    EXPECT_EQ(driver.takeRequests(), Requests{action("stagingInfo", {{"selectedCourseIndex", "1"},
                                                                     {"selectedPathIndex", "0"},
                                                                     {"lapCount", "5"},
                                                                     {"raceDistanceInMiles", "0.0000"},
                                                                     {"startAtInMiles", "1.5000"}})});
    // The program's last value is still 3 laps; the 5 comes from the host's own copy.
    EXPECT_EQ(movie().staging().race().lapCount, 5) << "the host sees the race it set";

    // The push also draws a frame, so the search below looks at the page as a joined rider sees
    // it.
    push("<dataUpdate id='gotoStaging' mode='join' />");
    EXPECT_FALSE(movie().staging().hosting());
    ASSERT_EQ(driver.as<TestShellMovie>().screen().find("Start Race"), nullptr) << "only the host starts the race";
}

// Fills in what is missing step by step and checks that a request goes out only at the end.
TEST_F(Pages, SignInNeedsAddressPasswordAndProfile) {
    open(kSignInPage);
    push(FormatStringDataUpdate("emailAddress", "ann@example.org") + FormatStringDataUpdate("password", "********"));
    // Address and password are present, so the empty profile list alone causes the refusal. It
    // also sends nothing, which the next comparison confirms by expecting a single request.
    EXPECT_FALSE(movie().signIn().signIn()) << "no profile yet";
    ASSERT_TRUE(driver.click("E-mail address"));
    for (char c : std::string("bo@example.org")) ImGui::GetIO().AddInputCharacter(c);
    driver.frames();
    driver.pressKey(ImGuiKey_Enter);
    // A finished address asks for its profiles without a further click. The typed address also
    // replaces the one the program sent.
    EXPECT_EQ(driver.takeRequests(), Requests{action("refreshGameSpyProfiles", {{"emailAddress", "bo@example.org"}})});
    DataUpdateWriter writer;
    writer.Begin(false);
    writer.BeginArray("gameSpyProfileList");
    writer.AddItem({"gameSpyProfile", "label"}, {"profile00", "BoRides"}, false, "id");
    writer.EndArray();
    push(writer.text() + FormatIntDataUpdate("currentGameSpyProfileIndex", 0));
    // With the list and index 0 in place, the profile is sent by its label, not by its id or
    // position.
    ASSERT_TRUE(driver.click("Sign In"));
    EXPECT_EQ(driver.takeRequests(), Requests{action("signIn", {{"emailAddress", "bo@example.org"},
                                                                {"password", "********"},
                                                                {"gameSpyProfileLabel", "BoRides"}})})
        << "the stored password's mark goes back as it came";
}

}  // namespace
}  // namespace mv2::menus
