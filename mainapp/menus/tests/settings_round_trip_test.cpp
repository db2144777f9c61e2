// The main movie on the program's own settings code: what the settings push sends
// is read by the pages, and what a click on them asks reaches the program's records
// and comes back to the pages. A request the program reads otherwise than the
// pages write it shows here.
#include "mainapp/menus/page_ids.h"
#include "mainapp/menus/test_shell_movie.h"
#include "mainapp/menus/tests/movie_driver.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/request_dispatcher.h"
#include "mainapp/src/settings/settings_updates.h"
#include "mainapp/src/settings/tests/lists_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mv2::menus {
namespace {

// Puts the movie and the program's request handling in one process. The driver plays the host,
// shell.sent holds what the program wants delivered, and the dispatcher takes what the pages ask.
// Names used without a declaration here, such as context, game and shell, come from the base
// fixture.
class MenusOnTheSettings : public mainapp::testing::ListsTest {
protected:
    // The boot request has to reach the dispatcher before the settings are pushed, hence the first
    // pump. The checks are EXPECT because gtest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    MenusOnTheSettings() {
        context.online = &online;
        driver.frames(2);
        pump();
        EXPECT_TRUE(shell.menuStartPending) << "the movie's boot reached the program";
        // Set before the push so that 187 travels in it; the first test looks for this number on
        // the profile page.
        game->PersonalData->MaxHR = 187;
        settings.SendAllSettings(0);
        lists.SendVideoAndSoundLists();
        pump();
        EXPECT_TRUE(shell.ready);
    }

    // Carries the messages both ways until neither side has anything more to say.
    void pump() {
        // Dispatching a request can append answers to shell.sent, and these go out in the next
        // round. A click with one request thus takes two rounds: one to dispatch it, one to
        // deliver the answers and find nothing new. The limit turns an endless exchange into a
        // failure.
        for (int round = 0; round < 20; ++round) {
            for (; delivered_ < shell.sent.size(); ++delivered_)
                EXPECT_EQ(driver.send(shell.sent[delivered_]), "<null/>")
                    << "the pages read " << shell.sent[delivered_];
            driver.frames();
            const auto requests = driver.takeRequests();
            if (requests.empty() && delivered_ == shell.sent.size()) return;
            for (const std::string& request : requests) dispatcher.DispatchFlashMessage(request);
        }
        ADD_FAILURE() << "the menus and the program never went quiet";
    }
    void clickAndPump(const std::string& widget) {
        // A missing widget ends only this helper, before the pump; the calling test runs on.
        ASSERT_TRUE(driver.click(widget)) << widget;
        pump();
    }
    TestShellMovie& movie() { return driver.as<TestShellMovie>(); }

    mainapp::testing::RecordingOnline online;
    // Members are built in declaration order, so updates must stay above the dispatcher that
    // receives it.
    mainapp::SettingsUpdates updates{context, lists};
    mainapp::RequestDispatcher dispatcher{context, lists, updates, settings};
    MovieDriver driver;

private:
    // Index of the first undelivered entry in shell.sent, kept between pumps so no message is sent
    // twice. Clearing shell.sent during a test would leave it past the end, and pump would never
    // see both sides quiet.
    size_t delivered_ = 0;
};

TEST_F(MenusOnTheSettings, ThePagesShowWhatTheSettingsPushSends) {
    EXPECT_TRUE(driver.log.empty()) << "every message of the push is read";
    const auto courses = movie().course().courses();
    ASSERT_EQ(courses.size(), 3u);
    EXPECT_EQ(courses[1].label, "River");
    EXPECT_EQ(courses[1].paths.entries.size(), 3u) << "the entire course and its two further paths";
    EXPECT_EQ(movie().profiles().heartRates()[0], 187);
    EXPECT_FALSE(movie().profiles().birthDate().empty());
    EXPECT_FALSE(movie().equipment().equipment().empty());
    const auto& all = SettingsPage::settings();
    const auto sampleRate = std::find_if(all.begin(), all.end(), [](const SettingsPage::Setting& s) {
        return std::string(s.updateId) == "setSampleRate";
    });
    ASSERT_NE(sampleRate, all.end());
    EXPECT_EQ(movie().settings().entries(*sampleRate).size(), 7u);
    EXPECT_FALSE(movie().settings().videoModes(movie().settings().currentAdapter()).empty());
}

TEST_F(MenusOnTheSettings, ClicksChangeTheProgramsRecordsAndThePagesShowTheChange) {
    // Goes straight to the driver, not through shell.sent, so the delivery index is unaffected.
    // The frame draws the main menu before its first click.
    driver.send(mainapp::FormatStringDataUpdate("navigate", kMainMenuPage));
    driver.frames();
    clickAndPump("Choose Course");
    clickAndPump("course#1");
    EXPECT_EQ(context.selectedCourse(), 1);
    EXPECT_EQ(movie().course().currentCourse(), 1) << "the program's answer shows the course chosen";
    clickAndPump("Reverse direction");
    EXPECT_TRUE(movie().course().courses()[1].reverseDirection) << "the program's course list shows the route";

    movie().course().done();
    pump();
    clickAndPump("Settings");
    // Read before the click, so the test checks for a flip whatever the starting value is.
    const bool steering = game->GameData->Steering;
    clickAndPump("Use steering");
    EXPECT_NE(game->GameData->Steering, steering);
    // Relies on steering being the first entry of the settings table.
    EXPECT_EQ(movie().settings().flag(SettingsPage::settings()[0]), !steering) << "the program echoes the setting";

    movie().settings().done();
    pump();
    clickAndPump("Manage Profiles");
    const bool metric = game->GameData->MetricUnits;
    clickAndPump("Metric units");
    EXPECT_NE(game->GameData->MetricUnits, metric);
    EXPECT_EQ(movie().profiles().metric(), !metric);

    movie().profiles().done();
    pump();
    clickAndPump("Race Now");
    EXPECT_EQ(shell.queuedEvent, 32) << "the ride starts";
}

}  // namespace
}  // namespace mv2::menus
