#pragma once

#include "mainapp/menus/course_page.h"
#include "mainapp/menus/equipment_page.h"
#include "mainapp/menus/live_racing_page.h"
#include "mainapp/menus/main_menu_page.h"
#include "mainapp/menus/menu_session.h"
#include "mainapp/menus/profile_page.h"
#include "mainapp/menus/rider_page.h"
#include "mainapp/menus/screen_movie.h"
#include "mainapp/menus/settings_page.h"
#include "mainapp/menus/sign_in_page.h"
#include "mainapp/menus/staging_page.h"

#include <string>
#include <string_view>

namespace mv2::menus {

// The main movie ("TestShell.swf"): the program's menu pages. It offers the
// function "sendToActionScript" (one string argument holding dataUpdates) and sends
// "bootComplete" from its first frame, once the host draws it.
class TestShellMovie final : public ScreenMovie {
public:
    TestShellMovie(menuhost::FlashCallSink sink, MenuLog log);

    std::string callFunction(std::string_view invokeXml) override;
    void draw(const menuhost::MovieFrame& frame) override;

    const MenuSession& session() const { return session_; }
    // The pages, for reading back what they show.
    MainMenuPage& mainMenu() { return mainMenu_; }
    LoadingPage& loading() { return loading_; }
    CoursePage& course() { return course_; }
    RiderPage& rider() { return rider_; }
    PacerPage& pacers() { return pacers_; }
    EquipmentPage& equipment() { return equipment_; }
    SettingsPage& settings() { return settings_; }
    ProfilePage& profiles() { return profiles_; }
    SignInPage& signIn() { return signIn_; }
    VoiceSettings& voice() { return voice_; }
    LiveRacingPage& liveRacing() { return liveRacing_; }
    StagingPage& staging() { return staging_; }

private:
    void drawPage(const menuhost::MovieFrame& frame);

    MenuLog log_;
    MenuSession session_;
    MenuDrawer drawer_;
    SplashPage splash_;
    MainMenuPage mainMenu_;
    LoadingPage loading_;
    CoursePage course_;
    RiderPage rider_;
    PacerPage pacers_;
    EquipmentPage equipment_;
    SettingsPage settings_;
    ProfilePage profiles_;
    SignInPage signIn_;
    VoiceSettings voice_;
    LiveRacingPage liveRacing_;
    StagingPage staging_;
};

}  // namespace mv2::menus
