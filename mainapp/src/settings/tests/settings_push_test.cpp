/*
 * Checks the first push of all settings when the menus start, and the start of a join to an online
 * server. The fixture adds a recording online service to the list tests, so both the messages to
 * the menus and the calls to the service can be read back. SendAllSettings works once: it sends
 * everything, marks the shell as ready, and sends nothing after that. JoinSelectedServer needs a
 * server address first and reports success only if the shell could start the host.
 */
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/tests/lists_fixture.h"

#include <algorithm>

namespace mv2::mainapp::testing {
namespace {

class PushTest : public ListsTest {
protected:
    // The body runs after online has been constructed, so the address is valid. The base class's
    // context outlives online, so nothing may use the pointer during teardown of the base.
    PushTest() { context.online = &online; }

    // Gives the position of the first message containing the text, or shell.sent.size() if there
    // is none. Comparing with the size therefore tests presence, and comparing two results tests
    // order.
    size_t indexOf(const std::string& text) const {
        auto found = std::find_if(shell.sent.begin(), shell.sent.end(),
                                  [&](const std::string& message) { return message.find(text) != std::string::npos; });
        return static_cast<size_t>(found - shell.sent.begin());
    }

    RecordingOnline online;
};

TEST_F(PushTest, TheBootPushSendsEverySettingOnceAndNeverTheStoredPassword) {
    _GlobalDataStruct& g = *game->GlobalData;
    g.OnlineEmailAddress = "anna@rides.example";
    g.GSPlayerName = "anna";
    g.GSPlayerPassword = "pedal-hard-42";
    g.OEM = 1;
    // The index sent is the position in this list and not the device id: the default Webcam has id
    // 5 but is at position 1.
    online.capture = {{3, "Headset", false}, {5, "Webcam", true}};
    online.signedIn = true;
    settings.SendAllSettings(0);

    EXPECT_TRUE(shell.ready);
    EXPECT_EQ(shell.waitCursor, 0);
    // Searches every message, because the password must not leak through any other setting either.
    // The menu gets a fixed mark in its place.
    EXPECT_EQ(shell.allSent().find("pedal-hard-42"), std::string::npos) << "the password stays in the program";
    EXPECT_EQ(shell.sent[0], FormatStringDataUpdate("emailAddress", "anna@rides.example"));
    EXPECT_EQ(shell.sent[1], FormatStringDataUpdate("password", MenuSettings::kStoredPasswordMark));
    EXPECT_EQ(shell.sent[3], tabbed(R"xml(<dataUpdate id="micDevices" type="array" >
    <device id="3" name="Headset" />
    <device id="5" name="Webcam" />
</dataUpdate>)xml"));
    EXPECT_EQ(shell.sent[5], FormatIntDataUpdate("currentMicDeviceIndex", 1)) << "the default device";
    EXPECT_NE(indexOf("images/ThirdPersonKayak.png"), shell.sent.size());
    EXPECT_EQ(shell.sent[indexOf("sampleRateList")], tabbed(R"xml(<dataUpdate id="sampleRateList" type="array" >
    <sampleRate id="1sec" label="1 second" />
    <sampleRate id="5sec" label="5 seconds" />
    <sampleRate id="15sec" label="15 seconds" />
    <sampleRate id="30sec" label="30 seconds" />
    <sampleRate id="1min" label="1 minute" />
    <sampleRate id="3min" label="3 minutes" />
    <sampleRate id="5min" label="5 minutes" />
</dataUpdate>)xml"));
    EXPECT_NE(indexOf(R"(<saveMethod id="ask" statusLabel="Ask whether to save" />)"), shell.sent.size());
    EXPECT_NE(indexOf(R"(<leaderBoardRideCount id="riders8" label="8" />)"), shell.sent.size());
    EXPECT_NE(indexOf(R"(<button id="b12" label="Button 12" />)"), shell.sent.size());
    // The menus need the choices before a selection among them, so the order of the pages is part
    // of the contract.
    EXPECT_LT(indexOf("upGearButtonList"), indexOf("downGearButtonList"));
    EXPECT_LT(indexOf("videoQualityList"), indexOf("courseList"));
    EXPECT_LT(indexOf("courseList"), indexOf("userProfileList"));
    EXPECT_LT(indexOf("userProfileList"), indexOf("genderOptionList"));
    EXPECT_LT(indexOf("currentCrashActionIndex"), indexOf("currentSampleRateIndex"));
    EXPECT_LT(indexOf("currentSampleRateIndex"), indexOf("equipmentList"));
    EXPECT_EQ(online.calls, (std::vector<std::string>{"profiles anna@rides.example", "enumerate capture",
                                                      "enumerate playback", "sign out", "sign in anna pedal-hard-42"}))
        << "a signed-in rider is signed in again with the stored name and password";

    shell.sent.clear();
    // The first push left shell.ready set, and that is what stops this one.
    settings.SendAllSettings(0);
    EXPECT_TRUE(shell.sent.empty()) << "once the menus are ready";
}

TEST_F(PushTest, OnlyTheBootPushOfAMainMenuSendsAnything) {
    // Neither a value other than 0 nor a shell without the main control may count as the boot
    // push. Both calls must leave ready unset, or the real push further down would be refused.
    settings.SendAllSettings(1);
    shell.mainControl = false;
    settings.SendAllSettings(0);
    EXPECT_TRUE(shell.sent.empty());
    EXPECT_FALSE(shell.ready);
    game->GlobalData->GSPlayerPassword.clear();
    shell.mainControl = true;
    settings.SendAllSettings(0);
    EXPECT_EQ(shell.sent[1], FormatStringDataUpdate("password", "")) << "no password stored, no mark";
}

// Goes through the three stages in turn: no address, an address with a host that fails to start,
// and a successful start.
TEST_F(PushTest, AJoinStartsOnceTheServersAddressIsKnown) {
    EXPECT_FALSE(settings.JoinSelectedServer());
    EXPECT_TRUE(shell.calls.empty()) << "nothing before the address";
    online.connectAddress = "10.0.0.7:27530";
    shell.startHostSucceeds = false;
    EXPECT_FALSE(settings.JoinSelectedServer());
    // A failed start must leave the join state at 0, so that the same call can be repeated and
    // succeed.
    EXPECT_EQ(shell.joinState, 0);
    shell.startHostSucceeds = true;
    EXPECT_TRUE(settings.JoinSelectedServer());
    // The address has been split at its colon and reaches the shell as a separate host and port.
    EXPECT_EQ(shell.calls.back(), "start host 0 1 10.0.0.7 27530 2");
    EXPECT_EQ(shell.joinState, 1);
    EXPECT_EQ(storedInt(kAnnaKey, "CourseID"), 0) << "the settings were saved first";
}

}  // namespace
}  // namespace mv2::mainapp::testing
