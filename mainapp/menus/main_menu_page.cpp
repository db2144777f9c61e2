/*
 * Turns choices on the splash page and the main menu into actions on the shared MenuSession, and
 * reads the credits and loading progress from its values. A choice either opens a page with
 * goTo(), which changes the page and tells the program, or sends a requestAction and leaves the
 * page as it is. Labels, credits and progress are worked out at each call, so they follow the
 * program's latest updates.
 */
#include "mainapp/menus/main_menu_page.h"

#include "mainapp/menus/page_ids.h"

#include <algorithm>

namespace mv2::menus {

// Tests the flag itself, so a call made before the program is ready does nothing.
void SplashPage::continueToMainMenu() {
    if (canContinue()) session_.goTo(kMainMenuPage);
}

const std::vector<MainMenuPage::Entry>& MainMenuPage::entries() {
    static const std::vector<Entry> kEntries = {
        {Choice::kRaceNow, "Race Now"},
        {Choice::kCourse, "Choose Course"},
        {Choice::kRider, "Rider"},
        {Choice::kPacers, "Pacers"},
        {Choice::kEquipment, "Equipment"},
        {Choice::kSettings, "Settings"},
        {Choice::kProfiles, "Manage Profiles"},
        {Choice::kLiveRacing, "Live Racing"},
        {Choice::kSignIn, "Trelvan Sign In"},
        {Choice::kHelp, "Help"},
        {Choice::kWebsite, "Visit Website"},
        {Choice::kUpdate, "Check for Updates"},
        {Choice::kQuit, "Quit"},
    };
    return kEntries;
}

// Changes just the shown text; entry.label stays the same whether or not the rider is signed in.
std::string MainMenuPage::label(const Entry& entry) const {
    if (entry.choice == Choice::kSignIn && signedIn()) return "Sign Out";
    return entry.label;
}

void MainMenuPage::choose(Choice choice) {
    switch (choice) {
        case Choice::kRaceNow: session_.send(MenuRequest::Action("raceNow")); break;
        case Choice::kCourse: session_.goTo(kCoursePage); break;
        case Choice::kRider: session_.goTo(kRiderPage); break;
        case Choice::kPacers: session_.goTo(kPacerPage); break;
        case Choice::kEquipment: session_.goTo(kEquipmentPage); break;
        case Choice::kSettings: session_.goTo(kSettingsPage); break;
        case Choice::kProfiles: session_.goTo(kProfilePage); break;
        case Choice::kLiveRacing:
            // The program starts browsing the servers of the kind chosen last.
            session_.goTo(kLiveRacingPage);
            // Sent after goTo(), so the program gets "navigate" before "liveRacing".
            session_.send(MenuRequest::Action("liveRacing"));
            break;
        case Choice::kSignIn:
            if (signedIn()) {
                session_.send(MenuRequest::Action("signOut"));
            } else {
                session_.goTo(kSignInPage);
            }
            break;
        case Choice::kHelp: session_.send(MenuRequest::Action("help")); break;
        case Choice::kWebsite: session_.send(MenuRequest::Action("visitWebsite")); break;
        case Choice::kUpdate: session_.send(MenuRequest::Action("updateSoftware")); break;
        case Choice::kQuit: session_.send(MenuRequest::Action("quit")); break;
    }
}

// The credits are the node's text, not its "value" attribute, so text() would not find them.
std::string MainMenuPage::creditsText() const {
    const UpdateNode* credits = session_.values().find("creditsText");
    return credits ? credits->text : std::string();
}

// Clamps before dividing: 40 gives 0.4 and -5 gives 0. A missing or unreadable value counts as 0.
float LoadingPage::progress() const {
    return static_cast<float>(std::clamp(session_.values().integer("loadingCourseProgress"), 0, 100)) / 100.0f;
}

}  // namespace mv2::menus
