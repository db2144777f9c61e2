#pragma once

#include <deque>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace mv2::mainapp {

class MenuSettings;
class SettingsLists;
class SettingsUpdates;
struct MenuSettingsContext;

// Every message the menus send the program: XML text of requestAction elements
// (commands: pages, races, profiles, online and voice actions) and dataUpdate
// elements (settings changes), run in order. A request that hands the program
// over to something else (quitting, a ride, a profile change) ends its message.
//
// A message that arrives while the menu frame still has an event queued is kept
// and runs, in order, once that event has been handled: the menus never learn of a
// refusal, so a dropped message would be a lost change.
class RequestDispatcher {
public:
    RequestDispatcher(MenuSettingsContext& context, SettingsLists& lists, SettingsUpdates& updates,
                      MenuSettings& settings)
        : context_(context), lists_(lists), updates_(updates), settings_(settings) {}

    // True when the message ran; false when it was kept for later.
    bool DispatchFlashMessage(const std::string& message);
    // Runs the kept messages while no event is queued; the menu frame calls it
    // after each queued event.
    void DispatchPendingMessages();
    size_t pendingMessages() const { return pending_.size(); }

    static constexpr const char* kTitle = "Movantris 2 KT";
    static constexpr int kErrorIcon = 16;
    // Kept messages beyond this many are refused: a page that floods the program
    // while it is busy cannot make it hold without bound.
    static constexpr size_t kMaxPendingMessages = 256;

private:
    void run(const std::string& message);
    // False when the request ends the message.
    bool request(const tinyxml2::XMLElement& action);
    bool eventQueued();

    // ---- requests ----
    void bootComplete();
    void liveRacing(const tinyxml2::XMLElement& action, const std::string& id);
    void useVoiceChat(const tinyxml2::XMLElement& action);
    void currentStagingPlayerIndex(const tinyxml2::XMLElement& action);
    void stagingInfo(const tinyxml2::XMLElement& action);
    void joinServer(const tinyxml2::XMLElement& action);
    void hostServer(const tinyxml2::XMLElement& action);
    // False when the page ends the message.
    bool navigate(const tinyxml2::XMLElement& action);
    void quit();
    void raceNow();
    void stagingRaceNow();
    void updateSoftware();
    void setGraphicsAdapter(const tinyxml2::XMLElement& action);
    void selectCourse(const tinyxml2::XMLElement& action);
    void changeProfile(const std::string& name, bool newProfile);
    void duplicateUserProfile(const tinyxml2::XMLElement& action);
    void deleteUserProfile(const tinyxml2::XMLElement& action);
    void refreshGameSpyProfiles(const tinyxml2::XMLElement& action);
    void signIn(const tinyxml2::XMLElement& action);
    void signOut();
    void customTextureFolder();
    void doSaveLocation();
    void visitWebsite();
    void help();
    void setLanguage(const tinyxml2::XMLElement& action);

    // ---- shared steps ----
    void saveAllSettings();
    // The records of the profile now named in the personal record, as a profile
    // change reads them, up to the menus' course copies.
    void reloadProfile();
    void sendEveryList();
    // The staging room's course, path and race length, distances "%<width>.<precision>f".
    void sendStagingInfo(int width, int precision);
    void showMessage(const std::string& text);
    // A profile name the menus give is a registry key name: it must be one key.
    bool usableProfileName(const std::string& name);
    void closeVoiceDevices();

    MenuSettingsContext& context_;
    SettingsLists& lists_;
    SettingsUpdates& updates_;
    MenuSettings& settings_;
    std::deque<std::string> pending_;
};

}  // namespace mv2::mainapp
