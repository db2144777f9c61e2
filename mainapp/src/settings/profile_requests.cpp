// The profile requests: change, add, duplicate and delete a rider profile.
#include "mainapp/src/settings/request_dispatcher.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/settings_push.h"
#include "mainapp/src/settings/update_params.h"

#include <tinyxml2.h>

#include <algorithm>

namespace mv2::mainapp {

namespace {

// Counted in bytes, so characters that take several bytes use up the limit sooner.
constexpr size_t kProfileNameLimit = 100;
constexpr size_t kProfileTableSize = 500;

// The stored profiles, up to the first empty entry of the table.
std::vector<std::string> storedProfiles(const _GlobalDataStruct& g) {
    std::vector<std::string> names;
    for (const std::string& name : g.ProfileList) {
        // The size is tested before adding, so the result holds at most kProfileTableSize names.
        if (name.empty() || names.size() == kProfileTableSize) break;
        names.push_back(name);
    }
    return names;
}

}  // namespace

// A check with a side effect: a name that fails also brings up the message box, so callers simply
// return. A backslash is refused because it separates keys in a registry path, and the name is
// used as a key.
bool RequestDispatcher::usableProfileName(const std::string& name) {
    if (!name.empty() && name.size() <= kProfileNameLimit && name.find('\\') == std::string::npos) return true;
    showMessage("A profile name holds 1 to 100 characters and no backslash.");
    return false;
}

// Replaces the records in memory with those of the profile named in PersonalData->ProfileName,
// which the caller must set first. Unsaved changes to the other records are lost, so callers save
// them beforehand.
void RequestDispatcher::reloadProfile() {
    MenuEngine& engine = context_.engine;
    // Written before it is read back, so that changes to the global record survive the reload.
    engine.WriteRegistryGlobalData(true);
    engine.ReadRegistryGlobalData(-1);
    engine.ReadRegistryPersonalData(1);
    engine.ReadRegistryGameData();
    engine.ReadRegistryCourseData(nullptr);
    engine.ReadRegistryCharacterData();
    engine.ReadRegistryEquipmentData();
    // Comes last because it works on the records just read.
    settings_.ApplyCourseRecords();
}

// Another profile can change the values on every page, so all the lists go out again. Their
// results are ignored; a list whose records are missing sends nothing.
void RequestDispatcher::sendEveryList() {
    lists_.SendCourseList();
    lists_.SendProfileLists();
    lists_.SendRiderOptionLists();
    lists_.SendVideoAndSoundLists();
    lists_.SendControlOptionLists();
    lists_.SendDisplayOptionLists();
    lists_.SendPerformanceLists();
    lists_.SendEquipmentLists();
}

// Saves the old profile, renames, then reloads and refreshes the menus. The save must precede the
// new name, or the old profile's settings would be written under it.
void RequestDispatcher::changeProfile(const std::string& name, bool newProfile) {
    if (!usableProfileName(name)) return;
    WaitCursor wait(context_.shell);
    settings_.SaveAllSettings(false);
    MV2Game& game = *context_.engine.game();
    game.PersonalData->ProfileName = name;
    if (newProfile) game.GameData->Sport = context_.buildSport;
    reloadProfile();
    sendEveryList();
    context_.shell.HidePleaseWait();
}

// Loads the source if it is not the current profile, then saves the records in memory under the
// new name. The copy is the current profile afterwards.
void RequestDispatcher::duplicateUserProfile(const tinyxml2::XMLElement& action) {
    std::string source, copy;
    if (!ReadParamString(action, "sourceUserProfileName", source) ||
        !ReadParamString(action, "newUserProfileName", copy))
        return;
    // The empty tests come first, so an empty name ends the request quietly, without the message
    // usableProfileName would show.
    if (source.empty() || copy.empty() || !usableProfileName(source) || !usableProfileName(copy)) return;
    WaitCursor wait(context_.shell);
    // Keeps the current profile's unsaved changes under its own name before the source or the copy
    // takes its place.
    settings_.SaveAllSettings(false);
    MV2Game& game = *context_.engine.game();
    if (game.PersonalData->ProfileName != source) {
        game.PersonalData->ProfileName = source;
        reloadProfile();
    }
    // The source's settings, written under the new name.
    game.PersonalData->ProfileName = copy;
    game.GameData->Sport = context_.buildSport;
    context_.engine.WriteRegistryGlobalData(true);
    settings_.SaveAllSettings(false);
    // Read back so that SendProfileLists below works from the stored list of names.
    context_.engine.ReadRegistryGlobalData(-1);
    context_.engine.ReadRegistryPersonalData(1);
    lists_.SendCourseList();
    lists_.SendProfileLists();
    context_.shell.HidePleaseWait();
}

// Deletes a profile only if another remains, it is not in use and it is in the stored list. The
// first two refusals show a message, the last is silent.
void RequestDispatcher::deleteUserProfile(const tinyxml2::XMLElement& action) {
    std::string name;
    if (!ReadParamString(action, "userProfileName", name)) return;
    MV2Game& game = *context_.engine.game();
    std::vector<std::string> profiles = storedProfiles(*game.GlobalData);
    if (profiles.size() < 2) {
        showMessage("You cannot delete the one remaining User Profile!");
        return;
    }
    if (name == game.PersonalData->ProfileName) {
        showMessage(
            "You cannot delete the User Profile in use!  Select another profile and click Done.  Click on Manage "
            "Profiles again and select the profile to delete.");
        return;
    }
    // Only a stored profile's key goes: any other name would name another key of the settings.
    if (std::find(profiles.begin(), profiles.end(), name) == profiles.end()) return;
    context_.engine.DeleteUserProfile(name.c_str());
    // The list in memory still holds the deleted name until this read, so it has to come before
    // the list is sent.
    context_.engine.ReadRegistryGlobalData(-1);
    lists_.SendProfileLists();
}

}  // namespace mv2::mainapp
