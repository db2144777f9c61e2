#pragma once

#include "mainapp/menus/menu_session.h"

#include <string>
#include <vector>

namespace mv2::menus {

// The splash page: shown until the program has started its engine for the menus
// ("enableContinueFromSplash"); then Continue (or Enter) opens the main menu.
class SplashPage {
public:
    explicit SplashPage(MenuSession& session) : session_(session) {}
    bool canContinue() const { return session_.values().flag("enableContinueFromSplash"); }
    void continueToMainMenu();

private:
    MenuSession& session_;
};

// The main menu: the race, the pages of the ride's setup, live racing, the online
// sign-in and the program's own commands.
class MainMenuPage {
public:
    enum class Choice {
        kRaceNow,
        kCourse,
        kRider,
        kPacers,
        kEquipment,
        kSettings,
        kProfiles,
        kLiveRacing,
        kSignIn,
        kHelp,
        kWebsite,
        kUpdate,
        kQuit,
    };
    struct Entry {
        Choice choice;
        const char* label;
    };

    explicit MainMenuPage(MenuSession& session) : session_(session) {}

    static const std::vector<Entry>& entries();
    // The entry's label as shown now (the sign-in entry signs out while signed in).
    std::string label(const Entry& entry) const;
    void choose(Choice choice);

    const std::string& versionText() const { return session_.values().text("versionText"); }
    // The credits ("creditsText", its text in character data).
    std::string creditsText() const;
    bool signedIn() const { return session_.values().text("signInStatus") == "signedIn"; }
    // The online name in use while signed in.
    const std::string& onlineName() const { return session_.values().text("emailAddress"); }

private:
    MenuSession& session_;
};

// The loading page of a ride: the course's name and how far it has loaded.
class LoadingPage {
public:
    explicit LoadingPage(const MenuSession& session) : session_(session) {}
    const std::string& statusText() const { return session_.values().text("loadingCourseStatusText"); }
    // 0 to 1; the program's 101 (loaded) shows as full.
    float progress() const;

private:
    const MenuSession& session_;
};

}  // namespace mv2::menus
